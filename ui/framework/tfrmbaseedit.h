#pragma once

#include "framework/statement.h"
#include "tfrmbase.h"

#include <QList>
#include <QVariant>

class QFormLayout;
class QLineEdit;
class QLabel;
class QPushButton;
class QWidget;

namespace varelo {
class ListModel;
}

namespace varelo::ui {

// What a list hands to its edit dialog: its rows and current row (the record being changed),
// that row's ID, the caption (the list's title), the mode and the table written.
struct EditContext
{
    const ListModel *dataset = nullptr;
    int row = -1;
    qint64 recordId = 0;
    QString caption;
    int mode = 1; // 1 new, 2 modify
    QString tableName;
};

// Base of the modal dialogs that add or change one row for a list. A concrete dialog puts its
// controls into form() and provides the check, clear, load, statement and focus steps; the base
// saves in one transaction, reports, offers to go on adding and guards against closing with
// unsaved input.
// Shows a line edit as not to be typed in (grey) or back as normal.
void setGrey(QLineEdit *edit, bool grey);
// A number as the dialogs show it: no trailing zeros, no exponent for amounts.
QString numberText(double v);

class TfrmBaseEdit : public TfrmBase
{
    Q_OBJECT
public:
    enum Mode { New = 1, Modify = 2, Finished = 3 };

    TfrmBaseEdit(const EditContext &context, QWidget *parent = nullptr);

    // Enters the context's mode (clearing or loading the controls). Runs once; showing the
    // dialog runs it if the creator did not.
    void start();
    int editMode() const { return m_mode; }
    void setEditMode(int mode);
    void setCaption(const QString &caption);
    QString titleText() const;
    const EditContext &context() const { return m_ctx; }

    // "保存(&S)": check, save, report; true when a record was saved.
    bool save();
    void reject() override; // asks "确定要取消编辑吗？" unless finished

protected:
    // True when the input is incomplete; shows why and focuses the control first.
    virtual bool checkInput() = 0;
    // Runs the statements of buildSaveSql in one transaction; false on any error.
    virtual bool saveRecord();
    virtual void initNewRecord() {}
    virtual void loadRecord() {}
    // The statements that write the record, complete and with bound values; called inside the
    // saving transaction (so reading the next 排序 there is safe). May throw SqlError.
    virtual QList<Statement> buildSaveSql() = 0;
    // Where typing starts; the base focuses the first field that takes input.
    virtual void focusFirstField();

    // The fields that take input now, in reading order (Enter walks them; Enter in the last
    // presses the save button).
    QList<QWidget *> inputFields() const;
    // Tab runs through the fields in reading order, then the buttons; read-only fields are
    // skipped. Run again after controls change their read-only state.
    void applyFocusOrder();
    void moveOnFrom(QWidget *w) override;

    // A line edit for the form; a read-only one is grey and skipped by Tab.
    QLineEdit *lineField(const char *objectName, bool readOnly);
    // A field for quantities and prices: digits and one decimal point, so that negative
    // numbers cannot be typed.
    QLineEdit *numberField(const char *objectName);

    void showEvent(QShowEvent *event) override;

    // A saveRecord that fails with a message of its own (a business refusal) sets it here; the
    // save then shows it instead of "保存出现错误!".
    void setSaveError(const QString &message) { m_saveError = message; }

    // Where concrete dialogs put their controls.
    QFormLayout *form() const { return m_form; }
    // A value of the list's current row, by column name.
    QVariant currentValue(const QString &column) const;

private:
    EditContext m_ctx;
    int m_mode = 0;
    bool m_started = false;
    QLabel *m_lblTitle;
    QFormLayout *m_form;
    QPushButton *m_button1;
    QPushButton *m_button2;
    QString m_saveError;
    bool m_shown = false;
};

} // namespace varelo::ui
