#pragma once

#include "startup/catalogue.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace varelo::ui {

// "帐套管理": the account sets of the server; choose one to work in, create, change, remove,
// make default, back up or restore.
class TfrmSelectAccount : public QDialog
{
    Q_OBJECT
public:
    TfrmSelectAccount(Connection &master, QWidget *parent = nullptr);

    // The chosen row after OK.
    QString accountSetName() const { return m_chosenName; }
    QString databaseName() const { return m_chosenDb; }

    // Re-reads the catalogue and selects the default row (or `dbName` when given).
    void fillList(const QString &dbName = {});
    // The row under the cursor; false with an empty list.
    bool currentRow(AccountSetRow *row) const;
    int rowCount() const;
    // Moves the cursor to the row of `dbName`.
    bool selectDatabase(const QString &dbName);

    // The buttons' operations, also driven by tests.
    void newAccountSet();
    void newAccountSet(const AccountSetRow &row);
    void editAccountSet();
    void deleteAccountSet();
    void makeDefault();
    void choose();

    QTableWidget *DBGrid1 = nullptr;
    QPushButton *btnNew = nullptr;
    QPushButton *btnEdit = nullptr;
    QPushButton *btnDel = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button4 = nullptr;
    QPushButton *Button5 = nullptr;
    QPushButton *Button1 = nullptr;

private:
    void backupRestore(int operation);

    Catalogue m_catalogue;
    QList<AccountSetRow> m_rows;
    QString m_chosenName;
    QString m_chosenDb;
};

// Shows the account-set dialog on the server's master connection; true with the chosen
// account set's name and database name.
bool SelectAccountSet(Connection &master, QString *accountSetName, QString *databaseName);

} // namespace varelo::ui
