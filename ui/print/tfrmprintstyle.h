#pragma once

#include "framework/tfrmbase.h"
#include "print/printstyles.h"

class QCheckBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace varelo {
class TDM;
}

namespace varelo::ui {

// The style manager ("打印样式") of one print category: add, change and delete the clerk's own
// styles; system styles are read-only here.
class TfrmPrintStyle : public TfrmBase
{
    Q_OBJECT
public:
    enum State { Adding = 0, Changing = 1, Browsing = 2 };

    TfrmPrintStyle(TDM &dm, const QString &category, QWidget *parent = nullptr);

    State state() const { return m_state; }
    const QList<print::PrintStyle> &styles() const { return m_styles; }
    void selectRow(int row);

    void addClicked();
    void editClicked();
    void deleteClicked();
    void saveClicked();
    void cancelClicked();
    void exitClicked();

protected:
    void reject() override;

private:
    void reload(qint64 selectId = 0);
    void setState(State state);
    void showCurrent();
    int currentIndex() const;
    bool confirmLeaveEdit(); // true: leave (the row is cancelled)

    TDM &m_dm;
    QString m_category;
    QList<print::PrintStyle> m_styles;
    State m_state = Browsing;
    bool m_closing = false;
    QTableWidget *dbgrd1;
    QFrame *pnl2;
    QLineEdit *dbedt1;
    QCheckBox *DBCheckBox1;
    QSpinBox *DBEdit1;
    QPushButton *btnAdd;
    QPushButton *btnEdit;
    QPushButton *btnDel;
    QPushButton *btnSave;
    QPushButton *btnCancel;
    QPushButton *btnExit;
};

} // namespace varelo::ui
