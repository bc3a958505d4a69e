#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace varelo {

struct DictionaryDescriptor;

// One field a kind of import fills: a column of the table, or the name (or code) of a row that
// is looked up (类别 for 类别ID).
struct ImportField
{
    QString name;        // 货品编号, 类别
    QString caption;     // the dialog's caption without its colon
    QStringList aliases; // other headers that mean it (the list's column names)
    bool required = false;
};

enum class ImportTarget {
    Dictionary,          // rows of a dictionary, saved as its dialog saves them
    OpeningStock,        // 期初库存表
    CounterpartyBalance, // 当前应收应付表
    AccountBalance,      // 当前帐户表
};

// What can be imported: the dictionaries and the opening figures.
struct ImportKind
{
    QString name;    // 货品: the table's name without 表, or the menu caption
    QString table;   // 货品表
    QString caption; // 货品资料
    QStringList aliases;
    ImportTarget target = ImportTarget::Dictionary;
    const DictionaryDescriptor *dictionary = nullptr;
    QList<ImportField> fields;
    // The field that names a row for 按编号更新 and for duplicates (货品编号; the name where a
    // table has no code).
    QString keyField;
    bool opening = false; // imported under 期初设置 (else 基础资料)

    QString right() const; // the menu item's right: 导入基础资料 or 导入期初
    int fieldIndex(const QString &name) const;
};

const QList<ImportKind> &importKinds();
// The kind by its name, its table (with or without 表) or its caption; null when none.
const ImportKind *importKind(const QString &name);

// The text a header is compared by: case, spaces of either width, a closing colon and
// full-width forms ignored.
QString headerKey(const QString &header);

// How the columns of a file map to fields: for each field of the kind the column that fills it
// (-1 when none). `overrides` maps a header (as written in the file) to a field name; an empty
// field name leaves the column out. The message names an override that matches no column or no
// field.
struct ImportMapping
{
    QList<int> columnOf;
    QString columnName(int field, const QStringList &header) const;
};
ImportMapping mapHeader(const ImportKind &kind, const QStringList &header,
                        const QHash<QString, QString> &overrides, QString *problem = nullptr);

// The mapping a clerk chose last time for a kind (header -> field), kept in the user's settings.
QHash<QString, QString> rememberedMapping(const QString &kind);
void rememberMapping(const QString &kind, const QHash<QString, QString> &overrides);

// "kind — caption: field(caption), ..." lines for import-kinds.
QStringList importKindLines();

} // namespace varelo
