#pragma once

#include "framework/tfrmbase.h"

class QListWidget;
class QPushButton;

namespace varelo::ui {

// "选择服务器": the servers this workstation has used before. Its result is one server name or
// empty.
class TfrmSQLList : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmSQLList(const QStringList &servers, QWidget *parent = nullptr);

    QString selectedServer() const { return m_result; }

    QListWidget *ListBox1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

private:
    void takeSelection();
    QString m_result;
};

} // namespace varelo::ui
