#pragma once

#include "admin/backup.h"
#include "framework/tfrmbase.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace varelo {
class Connection;
}

namespace varelo::ui {

// "数据备份与恢复": the backup register of one database, in backup or restore mode. Works on a
// connection to the server's master database.
class TfrmListBFHF : public TfrmBase
{
    Q_OBJECT
public:
    TfrmListBFHF(const QString &database, Connection &master, int callerMode,
                 QWidget *parent = nullptr);

    void setOperation(int operation); // 0 backup, 1 restore
    void refreshList();
    void addRecord();     // "备份&B"
    void editRecord();    // opens the current row for a new backup to its path
    void restoreRecord(); // "恢复&R"
    void deleteRecord();  // "删除&D"

    QTableWidget *grid() const { return m_grid; }
    const QString &database() const { return m_database; }
    qint64 currentId() const;

    // What runs after a successful restore (the program ends); tests replace it.
    static std::function<void()> &afterRestore();

private:
    // On the server: names the workstations a restore ends and asks; false when refused.
    bool confirmEndingOthers();
    void logOnSet(const QString &module, const QString &action);

    QString m_database;
    Connection &m_master;
    BackupService m_service;
    int m_callerMode;
    QTableWidget *m_grid;
    QPushButton *m_btnBackup;
    QPushButton *m_btnRestore;
    QList<BackupRecord> m_rows;
};

// "数据备份": path (with the file button), remark and restore password.
class TfrmEditBF : public TfrmBase
{
    Q_OBJECT
public:
    // New backup of `database`, or (record given) a new backup to that record's path.
    TfrmEditBF(BackupService &service, const QString &database, const BackupRecord *record,
               QWidget *parent = nullptr);

    bool save(); // "确定(&O)"
    bool savedAny() const { return m_saved; }

    QLineEdit *edtNumber = nullptr; // 路径
    QLineEdit *edtName = nullptr;   // 备注
    QLineEdit *edtPWD = nullptr;    // 还原密码
    QPushButton *btnPath = nullptr;
    QPushButton *btnSave = nullptr;

signals:
    void backedUp(); // after each backup written

private:
    void initNewRecord();

    BackupService &m_service;
    QString m_database;
    qint64 m_recordId = 0;
    bool m_saved = false;
};

// "数据恢复": shows the backup and asks for its restore password.
class TfrmEditHF : public TfrmBase
{
    Q_OBJECT
public:
    // The password asked is the file's own (a copied or renamed file keeps it) or the row's.
    TfrmEditHF(BackupService &service, const BackupRecord &record, QWidget *parent = nullptr);

    // "确定(&O)": checks the password; true when the restore may run.
    bool confirm();

    QLineEdit *Edit1 = nullptr; // 备份日期
    QLineEdit *Edit2 = nullptr; // 备份路径
    QLineEdit *Edit3 = nullptr; // 备注
    QLineEdit *edtPWD = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

private:
    BackupService &m_service;
    BackupRecord m_record;
    bool m_needsPassword = false;
};

// Opens the register window (caller mode 1: child window; 2: modal).
void ShowBackupRestore(const QString &database, Connection &master, int callerMode, int operation);

} // namespace varelo::ui
