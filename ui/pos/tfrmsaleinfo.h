#pragma once

#include <QDialog>
#include <functional>

class QLabel;

namespace varelo::ui {

// The change display after a payment: a borderless black window with the amount due, the
// amount paid and the change in large type. F2 prints the receipt again; any other key closes.
class TfrmSaleInfo : public QDialog
{
    Q_OBJECT
public:
    TfrmSaleInfo(const QString &due, const QString &paid, const QString &change,
                 std::function<void()> reprint, QWidget *parent = nullptr);

    QLabel *lblYS = nullptr;
    QLabel *lblSS = nullptr;
    QLabel *lblZL = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_reprint;
};

} // namespace varelo::ui
