/*
 * Builds the fixed list of import kinds (one per dictionary, from that dictionary's field
 * descriptors, plus three opening-figure kinds written out by hand), finds a kind by any of its
 * names, and maps a file's header row onto a kind's fields. Headers are compared only through
 * headerKey, and mapHeader ranks a clerk's overrides above field names and captions, which rank
 * above aliases. Overrides are stored per kind in QSettings by rememberMapping and read back by
 * rememberedMapping. importKind returns pointers into the static list that importKinds builds on
 * its first call, so those pointers stay valid for the life of the program.
 */
#include "importkinds.h"

#include "masterdata/dictionaries.h"
#include "money/accounts.h"

#include <QSettings>

namespace varelo {

namespace {

using Type = DictionaryField::Type;

// Strips every trailing colon, full-width or ASCII: "货品编号：" becomes "货品编号" and "a::" becomes "a".
QString withoutColon(QString label)
{
    while (label.endsWith(QStringLiteral("：")) || label.endsWith(QLatin1Char(':')))
        label.chop(1);
    return label;
}

ImportField field(const QString &name, const QString &caption, bool required,
                  const QStringList &aliases = {})
{
    return ImportField{name, caption, aliases, required};
}

ImportKind dictionaryKind(const QString &name, const QString &caption,
                          const DictionaryDescriptor &d, const QString &keyField,
                          const QStringList &aliases = {})
{
    ImportKind k;
    k.name = name;
    k.table = d.table;
    k.caption = caption;
    k.aliases = aliases;
    k.dictionary = &d;
    k.keyField = keyField;
    for (const DictionaryField &f : d.fields) {
        // A field is required only when it has a required message and no requiredIfColumn
        // condition. Conditionally required fields stay optional here, so mapping never demands
        // their column.
        const bool required = !f.requiredMessage.isEmpty() && f.requiredIfColumn.isEmpty();
        switch (f.type) {
        // Password fields get no import field, so a file can never supply them.
        case Type::Password:
            break;
        // A key field is filled by the name of the referenced row. The import field takes nameKey
        // as its name and the label as its caption. Its aliases start with the list's name column,
        // and three referenced tables add further usual headers.
        case Type::Key: {
            QStringList aliases{f.nameColumn};
            const QString refName = withoutColon(f.label);
            if (f.refTable == QStringLiteral("货品类别表"))
                aliases << QStringLiteral("类别名称");
            else if (f.refTable == QStringLiteral("部门表"))
                aliases << QStringLiteral("部门名称") << QStringLiteral("部门");
            else if (f.refTable == QStringLiteral("币种表"))
                aliases << QStringLiteral("货币名称") << QStringLiteral("货币");
            k.fields << field(f.nameKey, refName, required, aliases);
            break;
        }
        default:
            k.fields << field(f.column, withoutColon(f.label), required);
            break;
        }
    }
    return k;
}

QList<ImportKind> buildKinds()
{
    QList<ImportKind> kinds;
    // Looks up a dictionary descriptor by key and dereferences it for dictionaryKind.
    const auto dict = [](const char *key) { return dictionary(QString::fromUtf8(key)); };
    kinds << dictionaryKind(QStringLiteral("货品"), QStringLiteral("货品资料"), *dict("Product"),
                            QStringLiteral("货品编号"));
    kinds << dictionaryKind(QStringLiteral("货品类别"), QStringLiteral("货品类别"),
                            *dict("ProductType"), QStringLiteral("类别名称"));
    kinds << dictionaryKind(QStringLiteral("往来单位"), QStringLiteral("往来单位"),
                            *dict("Company"), QStringLiteral("单位代码"));
    kinds << dictionaryKind(QStringLiteral("仓库"), QStringLiteral("仓库"), *dict("CK"),
                            QStringLiteral("仓库名称"));
    kinds << dictionaryKind(QStringLiteral("部门"), QStringLiteral("部门"), *dict("Depart"),
                            QStringLiteral("部门代码"));
    kinds << dictionaryKind(QStringLiteral("职员"), QStringLiteral("员工"), *dict("Employee"),
                            QStringLiteral("员工代码"), {QStringLiteral("职员资料")});
    kinds << dictionaryKind(QStringLiteral("帐户"), QStringLiteral("帐户"), accountDescriptor(),
                            QStringLiteral("帐户代码"), {QStringLiteral("账户")});

    // The opening kinds leave dictionary null and pick their writer through target. opening moves
    // their right to 导入期初.
    ImportKind stock;
    stock.name = QStringLiteral("期初库存");
    stock.table = QStringLiteral("期初库存表");
    stock.caption = QStringLiteral("期初库存");
    stock.target = ImportTarget::OpeningStock;
    stock.opening = true;
    stock.fields = {
        field(QStringLiteral("仓库"), QStringLiteral("仓库"), true, {QStringLiteral("仓库名称")}),
        field(QStringLiteral("货品编号"), QStringLiteral("货品编号"), false,
              {QStringLiteral("编号")}),
        field(QStringLiteral("货品名称"), QStringLiteral("货品名称"), false,
              {QStringLiteral("货品"), QStringLiteral("品名")}),
        field(QStringLiteral("数量"), QStringLiteral("数量"), false),
        field(QStringLiteral("成本价"), QStringLiteral("成本价"), false,
              {QStringLiteral("单价"), QStringLiteral("成本单价")}),
        field(QStringLiteral("金额"), QStringLiteral("金额"), false),
    };
    stock.keyField = QStringLiteral("货品编号");
    kinds << stock;

    ImportKind payables;
    payables.name = QStringLiteral("往来期初");
    payables.table = QStringLiteral("当前应收应付表");
    payables.caption = QStringLiteral("往来单位期初");
    payables.aliases = {QStringLiteral("应收应付期初"), QStringLiteral("往来单位期初余额")};
    payables.target = ImportTarget::CounterpartyBalance;
    payables.opening = true;
    payables.fields = {
        field(QStringLiteral("往来单位"), QStringLiteral("往来单位"), true,
              {QStringLiteral("单位名称"), QStringLiteral("单位代码"), QStringLiteral("单位")}),
        field(QStringLiteral("应收款"), QStringLiteral("应收款"), false,
              {QStringLiteral("应收")}),
        field(QStringLiteral("应付款"), QStringLiteral("应付款"), false,
              {QStringLiteral("应付")}),
    };
    payables.keyField = QStringLiteral("往来单位");
    kinds << payables;

    ImportKind accounts;
    accounts.name = QStringLiteral("帐户期初");
    accounts.table = QStringLiteral("当前帐户表");
    accounts.caption = QStringLiteral("帐户期初");
    accounts.aliases = {QStringLiteral("账户期初"), QStringLiteral("帐户期初余额")};
    accounts.target = ImportTarget::AccountBalance;
    accounts.opening = true;
    accounts.fields = {
        field(QStringLiteral("帐户"), QStringLiteral("帐户"), true,
              {QStringLiteral("帐户名称"), QStringLiteral("帐户代码"), QStringLiteral("账户")}),
        field(QStringLiteral("金额"), QStringLiteral("金额"), false,
              {QStringLiteral("余额"), QStringLiteral("期初余额")}),
    };
    accounts.keyField = QStringLiteral("帐户");
    kinds << accounts;
    return kinds;
}

} // namespace

// The right a user needs: opening kinds give 导入期初, dictionary kinds give 导入基础资料.
QString ImportKind::right() const
{
    return opening ? QStringLiteral("导入期初") : QStringLiteral("导入基础资料");
}

// Matches only the field's name, not its caption or aliases, and returns -1 when nothing matches.
int ImportKind::fieldIndex(const QString &n) const
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).name == n)
            return i;
    }
    return -1;
}

const QList<ImportKind> &importKinds()
{
    // A function-local static, so the list is built once, on first use, and shared by every
    // caller.
    static const QList<ImportKind> kinds = buildKinds();
    return kinds;
}

const ImportKind *importKind(const QString &name)
{
    // The comparison is exact and case-sensitive after trimming. headerKey is not applied here.
    // The last test lets "期初库存" find the kind whose table is "期初库存表".
    const QString n = name.trimmed();
    for (const ImportKind &k : importKinds()) {
        if (k.name == n || k.table == n || k.caption == n || k.aliases.contains(n) ||
            k.table == n + QStringLiteral("表"))
            return &k;
    }
    return nullptr;
}

QString headerKey(const QString &header)
{
    // NFKC folds full-width letters and the full-width colon to ASCII before lower-casing. For
    // example "Ｑｔｙ：*" becomes "qty:*", and the loop below chops it to "qty".
    QString s = header.normalized(QString::NormalizationForm_KC).toLower();
    s.remove(QLatin1Char(' '));
    s.remove(QChar(0x3000));
    s.remove(QLatin1Char('\t'));
    while (s.endsWith(QLatin1Char(':')) || s.endsWith(QLatin1Char('*')))
        s.chop(1);
    return s;
}

QString ImportMapping::columnName(int f, const QStringList &header) const
{
    // A field outside columnOf yields -1, giving an empty name. A column past the header also
    // yields an empty string.
    const int c = columnOf.value(f, -1);
    return c < 0 ? QString() : header.value(c);
}

ImportMapping mapHeader(const ImportKind &kind, const QStringList &header,
                        const QHash<QString, QString> &overrides, QString *problem)
{
    ImportMapping m;
    // Every field starts unmapped.
    m.columnOf = QList<int>(kind.fields.size(), -1);
    QHash<QString, int> fieldByKey;
    // Names and captions first, so that an alias never takes a column another field names.
    for (int i = 0; i < kind.fields.size(); ++i) {
        // Each caption is inserted after its name, and later fields overwrite earlier ones, so on
        // a shared key the last field inserted wins.
        fieldByKey.insert(headerKey(kind.fields.at(i).name), i);
        fieldByKey.insert(headerKey(kind.fields.at(i).caption), i);
    }
    for (int i = 0; i < kind.fields.size(); ++i) {
        for (const QString &a : kind.fields.at(i).aliases) {
            if (!fieldByKey.contains(headerKey(a)))
                fieldByKey.insert(headerKey(a), i);
        }
    }
    // Only overrides that pass both checks are kept, keyed by headerKey. Each check records just
    // the first problem, and the rejected override is dropped while the others still apply.
    QHash<QString, QString> byHeader;
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        bool found = false;
        for (const QString &h : header)
            found = found || headerKey(h) == headerKey(it.key());
        if (!found) {
            if (problem && problem->isEmpty())
                *problem = QStringLiteral("文件中没有“%1”列！").arg(it.key());
            continue;
        }
        // An override's field may be a field name, or any name, caption or alias that resolves to
        // a field. An empty field passes, because it means the column is left out.
        if (!it.value().isEmpty() && kind.fieldIndex(it.value()) < 0 &&
            !fieldByKey.contains(headerKey(it.value()))) {
            if (problem && problem->isEmpty())
                *problem = QStringLiteral("%1没有“%2”字段！").arg(kind.name, it.value());
            continue;
        }
        byHeader.insert(headerKey(it.key()), it.value());
    }
    // The first pass visits columns left to right. An overridden column goes to its field, or is
    // skipped when the override is empty. Any other column takes its field only while that field
    // is still unmapped. For stock with header ["编号","货品编号"], column 0 maps 货品编号 by alias and
    // column 1 is ignored.
    for (int c = 0; c < header.size(); ++c) {
        const QString key = headerKey(header.at(c));
        if (key.isEmpty())
            continue;
        int f = -1;
        const auto o = byHeader.constFind(key);
        if (o != byHeader.constEnd()) {
            if (o->isEmpty())
                continue;
            f = kind.fieldIndex(*o);
            if (f < 0)
                f = fieldByKey.value(headerKey(*o), -1);
            // A chosen column wins over one matched by its caption.
            if (f >= 0)
                m.columnOf[f] = c;
            continue;
        }
        f = fieldByKey.value(key, -1);
        if (f >= 0 && m.columnOf.at(f) < 0)
            m.columnOf[f] = c;
    }
    // A column chosen for a field takes it even when another column matched first.
    for (auto o = byHeader.begin(); o != byHeader.end(); ++o) {
        if (o->isEmpty())
            continue;
        for (int c = 0; c < header.size(); ++c) {
            if (headerKey(header.at(c)) == o.key()) {
                int f = kind.fieldIndex(*o);
                if (f < 0)
                    f = fieldByKey.value(headerKey(*o), -1);
                if (f >= 0)
                    m.columnOf[f] = c;
            }
        }
    }
    return m;
}

QHash<QString, QString> rememberedMapping(const QString &kind)
{
    // Settings layout: group "ImportMapping/<kind>", array "columns" of header/field pairs. A kind
    // never saved gives a count of 0 and an empty hash.
    QSettings s;
    s.beginGroup(QStringLiteral("ImportMapping/") + kind);
    QHash<QString, QString> out;
    const int n = s.beginReadArray(QStringLiteral("columns"));
    for (int i = 0; i < n; ++i) {
        s.setArrayIndex(i);
        out.insert(s.value(QStringLiteral("header")).toString(),
                   s.value(QStringLiteral("field")).toString());
    }
    s.endArray();
    return out;
}

void rememberMapping(const QString &kind, const QHash<QString, QString> &overrides)
{
    QSettings s;
    s.beginGroup(QStringLiteral("ImportMapping/") + kind);
    // Clears the kind's whole group first, so entries beyond the new count do not survive. Empty
    // overrides leave an empty array.
    s.remove(QString());
    s.beginWriteArray(QStringLiteral("columns"), int(overrides.size()));
    int i = 0;
    // Hash order is arbitrary, which is harmless because reading rebuilds a hash.
    for (auto it = overrides.begin(); it != overrides.end(); ++it, ++i) {
        s.setArrayIndex(i);
        s.setValue(QStringLiteral("header"), it.key());
        s.setValue(QStringLiteral("field"), it.value());
    }
    s.endArray();
}

// One line per kind, for example "期初库存 — 期初库存（期初库存表，权限：导入期初）：仓库*，货品编号，货品名称，数量，成本价，金额". The caption
// is added in brackets only when it differs from the name, and * marks a required field.
QStringList importKindLines()
{
    QStringList out;
    for (const ImportKind &k : importKinds()) {
        QStringList fields;
        for (const ImportField &f : k.fields) {
            QString t = f.name;
            if (f.caption != f.name)
                t += QStringLiteral("（") + f.caption + QStringLiteral("）");
            if (f.required)
                t += QLatin1Char('*');
            fields << t;
        }
        out << QStringLiteral("%1 — %2（%3，权限：%4）：%5")
                   .arg(k.name, k.caption, k.table, k.right(), fields.join(QStringLiteral("，")));
    }
    return out;
}

} // namespace varelo
