#pragma once

#include "listservice.h"
#include "statement.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace varelo {

class TDM;

// One input of a dictionary dialog and the column it writes.
struct DictionaryField
{
    enum class Type {
        Text,   // line edit, saved as typed
        Number, // line edit for a decimal number (digits and "."), empty saves 0
        Choice, // radio buttons, one per text of `choices`; the first is a new record's
    };
    QString column;          // 仓库名称
    QString label;           // caption in the dialog
    QString control;         // object name of the editor, e.g. "edtName"
    Type type = Type::Text;
    QString requiredMessage; // when set, an empty (trimmed) value is refused with it
    bool clearForNew = true; // cleared for the next new record (else kept)
    QStringList choices;     // Choice: the stored texts, also the button captions
    int maxLength = 0;       // characters the column holds (0: no limit)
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

    QString source() const { return listSource.isEmpty() ? table : listSource; }
    // "select * from <source> where 1=1" and " order by 排序 ".
    QString selectPart() const;
    QString orderPart() const;
    const DictionaryField *field(const QString &column) const;
};

// The first required field whose value is empty, or null when the input is complete.
const DictionaryField *missingRequired(const DictionaryDescriptor &d, const QVariantMap &values);

// The statements that save one record: mode 1 inserts a row with the next 排序 (read from the
// table, so call inside the saving transaction, see runStatements); mode 2 updates row `id`.
// `values` maps column names to the dialog's values. Throws SqlError.
QList<Statement> dictionarySaveStatements(TDM &dm, const DictionaryDescriptor &d, int mode,
                                          qint64 id, const QVariantMap &values);

// Saves one record in one transaction ("保存出现错误!" on failure).
Result saveDictionaryRecord(TDM &dm, const DictionaryDescriptor &d, int mode, qint64 id,
                            const QVariantMap &values);

} // namespace varelo
