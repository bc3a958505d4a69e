#pragma once

#include "listservice.h"
#include "statement.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace varelo {

class TDM;

// One input of a dictionary dialog and the column it writes.
struct DictionaryField
{
    enum class Type {
        Text,     // line edit, saved as typed
        Number,   // line edit for a decimal number (digits and "."), empty saves 0
        Choice,   // radio buttons, one per text of `choices`; `defaultChoice` is a new record's
        Flag,     // check box, saved as 0 or 1
        Key,      // the ID of a row of `refTable`, typed by name (looked up) or picked
        Password, // saved as a salted hash; never loaded; empty on a change keeps the old one
    };
    // What a key field does when the typed text matches no row of its table.
    enum class OnMiss { Keep, Clear, Select };

    QString column;  // 仓库名称
    QString label;   // caption in the dialog
    QString control; // object name of the editor, e.g. "edtName"
    Type type = Type::Text;
    QString requiredMessage; // when set, an empty (trimmed) value is refused with it
    bool clearForNew = true; // cleared for the next new record (else kept)
    QStringList choices;     // Choice: the stored texts (captions too, unless choiceCaptions)
    int maxLength = 0;       // characters the column holds (0: no limit)
    // A non-empty value no other row may hold (compared ignoring case, as look-ups match);
    // the save is refused with `duplicateMessage` (%1 is the value).
    bool unique = false;
    QString duplicateMessage;

    QStringList choiceCaptions; // Choice: the button captions when they differ from the texts
    int defaultChoice = 0;      // Choice: checked in a fresh dialog
    // Required only while the column `requiredIfColumn` holds `requiredIfValue`.
    QString requiredIfColumn;
    QString requiredIfValue;
    // Key: the table looked up, the list column that shows the name, the name's key in batch
    // steps, the refusal when typed text matches no row, and what the field does then.
    QString refTable;
    QString nameColumn;
    QString nameKey;
    QString missMessage;
    OnMiss onMiss = OnMiss::Keep;

    QString caption(int choice) const
    {
        return choiceCaptions.value(choice, choices.value(choice));
    }
};

// Everything that makes one dictionary (a code table with ID and 排序): its table, the list's
// statement parts and look, the dialog's inputs and the reference checks before a delete. The
// generic list and dialog of the window layer are driven by it, so a new dictionary is a new
// descriptor, not new window code.
struct DictionaryDescriptor
{
    QString key;        // suffix of the window names: frmList<key>, frmEdit<key>
    QString table;      // the table the dialog writes and the list deletes from
    QString listSource; // table or view the list reads; empty = table
    QString title;      // "仓库": list title, dialog caption
    int minWidth = 635;
    int minHeight = 400;
    QString pickColumn; // name column returned by the picker; empty = not a picker
    QList<DictionaryField> fields;
    QList<ReferenceCheck> references;
    QString focusAfterAdd; // control focused when going on adding; empty = first field
    QString helpTopic;     // empty: the help file without a topic
    bool exportButton = false;
    bool filterButton = false;
    bool searchBar = false;

    QString searchTable;    // table or view the search bar searches; empty = the list source
    QStringList checkOrder; // columns in the order their input is checked; empty = field order
    int dialogColumns = 1;  // the dialog lays its fields out in this many columns
    // A built-in row: changing it and deleting it are refused with these messages.
    qint64 noEditId = -1;
    QString noEditMessage;
    qint64 noDeleteId = -1;
    QString noDeleteMessage;
    // Rows of other tables deleted together with a record (its column holds the record's ID).
    QList<ReferenceCheck> cascade;
    // The picker: its where part (" and 停用=0"), title and minimum size when they differ.
    QString pickWhere;
    QString pickTitle;
    int pickMinWidth = 0;
    int pickMinHeight = 0;
    QString batchOp; // name of the batch step that adds a row ("warehouse")

    QString source() const { return listSource.isEmpty() ? table : listSource; }
    // "select * from <source> where 1=1" and " order by 排序 ".
    QString selectPart() const;
    QString orderPart() const;
    const DictionaryField *field(const QString &column) const;
    int fieldIndex(const QString &column) const; // -1 when no field writes that column
};

// The values of one record in the order of the descriptor's fields (an invalid QVariant where
// none is given): the compact form of a record's values, for many records at once.
using FieldValues = QVariantList;
FieldValues fieldValues(const DictionaryDescriptor &d, const QVariantMap &values);

// The first required field whose value is empty, or null when the input is complete.
const DictionaryField *missingRequired(const DictionaryDescriptor &d, const QVariantMap &values);

// Why a record cannot be saved: the message for the user and the column to focus.
struct RecordProblem
{
    QString column;
    QString message;
};
// Checks the values in the dialog's order: required fields first (a key field counts as empty
// while its ID is 0), then numbers that do not convert. Nothing when the record can be saved.
std::optional<RecordProblem> checkRecord(const DictionaryDescriptor &d, const QVariantMap &values);
std::optional<RecordProblem> checkRecord(const DictionaryDescriptor &d, const FieldValues &values);

// The statements that save one record: mode 1 inserts a row with the next 排序 (read from the
// table, so call inside the saving transaction, see runStatements); mode 2 updates row `id`.
// `values` maps column names to the dialog's values. Throws SqlError (and Refusal when a
// password cannot be hashed).
QList<Statement> dictionarySaveStatements(TDM &dm, const DictionaryDescriptor &d, int mode,
                                          qint64 id, const QVariantMap &values);

// Adds new records one after another inside the caller's transaction, with the insert the
// dialog's save uses; the next 排序 is read once, so call it inside that transaction. The caller
// checks each record first (checkRecord, duplicates). The values are by field (FieldValues).
// Throws SqlError.
class DictionaryInserter
{
public:
    DictionaryInserter(TDM &dm, const DictionaryDescriptor &d);
    qint64 insert(const FieldValues &values);

private:
    TDM &m_dm;
    const DictionaryDescriptor &m_d;
    QString m_sql;
    int m_nextSort = 0;
};

// Saves one record in one transaction after checking it (checkRecord, the built-in row). The
// refusals carry their own message, any other failure "保存出现错误!". A new record's ID goes to
// *newId.
Result saveDictionaryRecord(TDM &dm, const DictionaryDescriptor &d, int mode, qint64 id,
                            const QVariantMap &values, qint64 *newId = nullptr);

// Deletes record `id` with the rows of its cascade in one transaction, refusing the built-in row
// and a referenced record ("记录已被引用,不能被删除!").
Result deleteDictionaryRecord(TDM &dm, const DictionaryDescriptor &d, qint64 id);

} // namespace varelo
