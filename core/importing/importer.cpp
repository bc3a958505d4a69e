/*
 * Imports the rows of a sheet into a dictionary table or into opening stock, counterparty balances
 * or account balances. run checks the opening state and the column mapping. Dictionary imports
 * (except dry runs and self-referencing dictionaries) then check and write each row in one
 * transaction. Every other import first checks all rows into a RowWork list and writes that list
 * in a second transaction. Problems go into the ImportReport with the row's line number in the
 * file. Look-ups and existing unique values are cached per run. A progress callback can cancel the
 * import, which throws Refusal(kCancelled), and an optional source can supply more rows while they
 * are read.
 */
#include "importer.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "export/exporter.h"
#include "framework/dictionary.h"
#include "inventory/openingstock.h"
#include "masterdata/references.h"
#include "money/accounts.h"
#include "util/booknumber.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace varelo {

namespace {

using Type = DictionaryField::Type;

// run recognises a cancellation by comparing a failure's message with this text, so every
// cancellation path must throw exactly this string.
const QString kCancelled = QStringLiteral("导入已取消，没有写入任何记录。");
const QString kReadFailed = QStringLiteral("读取资料出现错误！");
const QString kImporting = QStringLiteral("正在导入......");

// The normal form of keys in the look-up caches and the uniqueness maps, so "ABC " and "abc" count
// as the same value.
QString lowered(const QString &s)
{
    return s.trimmed().toLower();
}

// Tab, newline and carriage return are allowed; every other code below 0x20, and DEL, counts as a
// control character.
bool hasControlCharacter(const QString &s)
{
    for (const QChar c : s) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7f)
            return true;
    }
    return false;
}

// 是/否 and the usual spellings; false when the text is none of them.
bool readFlag(const QString &text, bool *value)
{
    // The empty string is in the "no" list, so a blank cell reads as false. Matching is done after
    // trimming and lower-casing, so "YES " reads as true.
    const QString t = text.trimmed().toLower();
    static const QStringList yes{QStringLiteral("是"), QStringLiteral("1"), QStringLiteral("true"),
                                 QStringLiteral("y"), QStringLiteral("yes"), QStringLiteral("√")};
    static const QStringList no{QString(),           QStringLiteral("否"), QStringLiteral("0"),
                                QStringLiteral("false"), QStringLiteral("n"), QStringLiteral("no")};
    if (yes.contains(t))
        *value = true;
    else if (no.contains(t))
        *value = false;
    else
        return false;
    return true;
}

// One checked row waiting to be written. `index` is the row's position in the sheet. `update` and
// `id` name an existing record to change. `stock` is filled only for opening stock. `first` and
// `second` hold the balances of a counterparty, or in `first`, of an account.
struct RowWork
{
    int index = 0;
    bool update = false;
    qint64 id = 0;
    OpeningStockRow stock;
    double first = 0;
    double second = 0;
};

} // namespace

// Keeps references to the data manager, the kind and the sheet, which must outlive it, and a copy
// of the mapping. Importer::run sets `options` and `report` anew on each call.
struct Importer::Impl
{
    TDM &dm;
    const ImportKind &kind;
    const SheetTable &sheet;
    const ImportMapping mapping;
    ImportOptions options;
    ImportReport *report = nullptr;

    // look-ups by table and typed text (lowered), so a repeated name costs one query
    QHash<QString, QHash<QString, qint64>> found;
    // codes and other unique values of the set: column -> lowered value -> ID
    QHash<QString, QHash<QString, qint64>> existing;

    // dictionaries, worked out once per run: the descriptor's field each import field fills,
    // and the fields whose values are unique (with their import field)
    QList<int> dictionaryField;
    struct UniqueField
    {
        int index = 0; // in the descriptor
        int field = 0; // import field, -1 when the kind has none for it
    };
    QList<UniqueField> uniqueFields;
    // The import field index of kind.keyField, or -1 when the kind has no such field.
    int keyIndex = -1;

    Impl(TDM &dm, const ImportKind &kind, const SheetTable &sheet, const ImportMapping &mapping)
        : dm(dm)
        , kind(kind)
        , sheet(sheet)
        , mapping(mapping)
    {
    }

    // An unmapped field, or a row shorter than the mapped column, gives an empty string.
    QString text(int row, int field) const
    {
        const int c = mapping.columnOf.value(field, -1);
        return c < 0 ? QString() : sheet.rows.at(row).value(c).trimmed();
    }
    bool mapped(int field) const { return mapping.columnOf.value(field, -1) >= 0; }
    QString columnName(int field) const
    {
        const QString h = mapping.columnName(field, sheet.header);
        return h.isEmpty() ? kind.fields.at(field).caption : h;
    }
    // Records the row's line number in the file rather than its index. A field of -1 leaves the
    // column and the cell text empty. `report` must already be set.
    void problem(int row, int field, const QString &message)
    {
        report->problems.append({sheet.rowNumbers.at(row), field >= 0 ? columnName(field) : QString(),
                                 field >= 0 ? text(row, field) : QString(), message});
    }

    // With no callback the import always continues; a callback that returns false asks for
    // cancellation.
    bool progress(int done, int total, const QString &what)
    {
        return !options.progress || options.progress(done, total, what);
    }

    // Caches misses as 0 as well, so an unknown name is queried only once per run. For products, a
    // case-insensitive match on 货品编号 is tried first (the lowest ID wins) and dm.findProduct only
    // after that. A result of 0 means not found.
    qint64 lookUp(const QString &table, const QString &t)
    {
        auto &cache = found[table];
        const QString key = lowered(t);
        const auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return *it;
        qint64 id = 0;
        if (table == QStringLiteral("货品表")) {
            // the product's own code first, then the look-up of the bill lines
            QSqlQuery &q = sql::exec(
                dm.conn(),
                QStringLiteral("select ID from 货品表 where lower(货品编号)=lower(?) order by ID"),
                {t});
            if (q.next())
                id = q.value(0).toLongLong();
            // Releases the result of this query before findProduct runs its own.
            q.finish();
            if (!id) {
                const ProductInfo p = dm.findProduct(t);
                id = p.found ? p.id : 0;
            }
        } else {
            const LookupResult r = findReference(dm, table, t, true);
            id = r.found ? r.id : 0;
        }
        cache.insert(key, id);
        return id;
    }

    // Values of a column of the table by lowered text, for codes and unique fields.
    const QHash<QString, qint64> &existingValues(const QString &column)
    {
        // Each column is read once per run. For each lowered value, the first ID the query returns
        // is kept, and empty values are left out. The returned reference points into `existing`,
        // so clearing `existing` makes it invalid.
        auto it = existing.find(column);
        if (it != existing.end())
            return *it;
        QHash<QString, qint64> values;
        // Table and column names come from the kinds, never from the file.
        QSqlQuery q = sql::select(dm.conn(), QStringLiteral("select ID,%1 from %2")
                                                 .arg(column, kind.dictionary->table));
        while (q.next()) {
            const QString v = lowered(q.value(1).toString());
            if (!v.isEmpty() && !values.contains(v))
                values.insert(v, q.value(0).toLongLong());
        }
        return *existing.insert(column, values);
    }

    bool checkText(int row, int field) { return checkText(row, field, text(row, field)); }
    bool checkText(int row, int field, const QString &t)
    {
        if (hasControlCharacter(t)) {
            problem(row, field, QStringLiteral("%1含有控制字符，请检查输入！")
                                    .arg(kind.fields.at(field).caption));
            return false;
        }
        return true;
    }

    // An empty cell counts as 0. Text that is not a number, or a number that fails isBookNumber,
    // records a problem and gives nothing, and `what` names the quantity in the message.
    std::optional<double> number(int row, int field, const QString &what)
    {
        const QString t = text(row, field);
        if (t.isEmpty())
            return 0.0;
        bool ok = false;
        const double v = textToDouble(t, &ok);
        if (!ok) {
            problem(row, field, QStringLiteral("“%1”不是有效的数字！").arg(t));
            return std::nullopt;
        }
        if (!isBookNumber(v)) {
            problem(row, field, bookNumberMessage(what));
            return std::nullopt;
        }
        return v;
    }

    // --- dictionaries ---

    void prepareDictionary()
    {
        // Maps each import field to the descriptor field with the same name. Failing that, it maps
        // to a Key field whose nameKey equals the import name, the last such field winning;
        // failing both, it maps to -1. The unique fields are the descriptor's unique fields plus
        // its key column.
        const DictionaryDescriptor &d = *kind.dictionary;
        dictionaryField.clear();
        for (const ImportField &imp : kind.fields) {
            int index = d.fieldIndex(imp.name);
            if (index < 0) {
                for (int k = 0; k < d.fields.size(); ++k) {
                    if (d.fields.at(k).type == Type::Key && d.fields.at(k).nameKey == imp.name)
                        index = k;
                }
            }
            dictionaryField << index;
        }
        uniqueFields.clear();
        for (int k = 0; k < d.fields.size(); ++k) {
            const DictionaryField &f = d.fields.at(k);
            if (f.unique || f.column == kind.keyField)
                uniqueFields.append({k, kind.fieldIndex(f.column)});
        }
        keyIndex = kind.fieldIndex(kind.keyField);
    }

    // The row's values stay in `values` for the write.
    bool checkDictionaryRow(int row, RowWork *w, QList<QHash<QString, int>> &inFile,
                            FieldValues &values)
    {
        // Problems are counted from `before`, so the row passes only if it added none. A key
        // already in the table turns the row into an update when updates are allowed, and is a
        // problem otherwise.
        const DictionaryDescriptor &d = *kind.dictionary;
        const int before = int(report->problems.size());
        const QString key = keyIndex >= 0 ? text(row, keyIndex) : QString();
        if (!key.isEmpty()) {
            const qint64 id = existingValues(kind.keyField).value(lowered(key), -1);
            if (id >= 0 && options.update) {
                w->update = true;
                w->id = id;
            } else if (id >= 0) {
                const DictionaryField *df = d.field(kind.keyField);
                problem(row, keyIndex,
                        df && df->unique ? df->duplicateMessage.arg(key)
                                         : QStringLiteral("%1“%2”已存在，请检查输入！")
                                               .arg(kind.keyField, key));
            }
        }
        if (w->update) {
            // The descriptor's noEditId record is refused outright, and none of the later checks
            // run.
            if (w->id == d.noEditId) {
                problem(row, keyIndex, d.noEditMessage);
                return false;
            }
        }
        rowValues(row, *w, &values);
        // checkRecord runs only on rows without field problems, so its message is never added on
        // top of earlier ones. Its column is mapped back to an import field, directly or through
        // the descriptor field's nameKey, and may stay -1.
        if (int(report->problems.size()) == before) {
            if (const auto p = checkRecord(d, values)) {
                int field = kind.fieldIndex(p->column);
                if (field < 0) {
                    if (const DictionaryField *f = d.field(p->column))
                        field = kind.fieldIndex(f->nameKey);
                }
                problem(row, field, p->message);
            }
        }
        // codes and unique values: once in the file, and not held by another record of the set
        for (const UniqueField &u : std::as_const(uniqueFields)) {
            const DictionaryField &f = d.fields.at(u.index);
            const int field = u.field;
            if (field < 0)
                continue;
            const QString v = lowered(values.at(u.index).toString());
            if (v.isEmpty())
                continue;
            // the first row with the value, plus one (0: not seen yet)
            int &first = inFile[u.index][v];
            if (first) {
                problem(row, field, QStringLiteral("%1“%2”在文件中重复（第%3行）！")
                                        .arg(f.column, text(row, field))
                                        .arg(sheet.rowNumbers.at(first - 1)));
                continue;
            }
            first = row + 1;
            // The key column's clash with the table was handled above. A value held by the very
            // record being updated is no clash.
            if (f.unique && f.column != kind.keyField) {
                const qint64 holder = existingValues(f.column).value(v, -1);
                if (holder >= 0 && (!w->update || holder != w->id))
                    problem(row, field, f.duplicateMessage.arg(text(row, field)));
            }
        }
        return int(report->problems.size()) == before;
    }

    // The values of a row as its dialog holds them (a changed record keeps what the file does
    // not give); the problems of single fields go to the report. The check and the write both
    // take them from here, so the work list holds no values.
    void rowValues(int row, const RowWork &w, FieldValues *values)
    {
        // Starts every descriptor field as null. For an update, the current record's values are
        // copied over by case-insensitive column name, and then each mapped field that passes
        // checkText overrides its value. An unknown Key gives 0, an unreadable flag gives 0, and
        // an over-long text is still stored, each with a problem recorded.
        const DictionaryDescriptor &d = *kind.dictionary;
        values->fill(QVariant(), d.fields.size());
        if (w.update) {
            // If the record is gone, `oldRow` is empty and unmapped fields stay null.
            const QList<QVariantMap> old = sql::rows(
                dm.conn(), QStringLiteral("select * from %1 where ID=?").arg(d.table), {w.id});
            const QVariantMap oldRow = old.value(0);
            for (int k = 0; k < d.fields.size(); ++k) {
                for (auto it = oldRow.begin(); it != oldRow.end(); ++it) {
                    if (it.key().compare(d.fields.at(k).column, Qt::CaseInsensitive) == 0)
                        (*values)[k] = it.value();
                }
            }
        }
        for (int i = 0; i < kind.fields.size(); ++i) {
            if (!mapped(i))
                continue;
            const ImportField &imp = kind.fields.at(i);
            const QString t = text(row, i);
            if (!checkText(row, i, t))
                continue;
            const int index = dictionaryField.at(i);
            if (index < 0)
                continue;
            const DictionaryField *f = &d.fields.at(index);
            QVariant &value = (*values)[index];
            switch (f->type) {
            case Type::Key: {
                qint64 id = 0;
                if (!t.isEmpty()) {
                    id = lookUp(f->refTable, t);
                    if (!id)
                        problem(row, i, f->missMessage);
                }
                value = id;
                break;
            }
            case Type::Flag: {
                bool v = false;
                if (!readFlag(t, &v))
                    problem(row, i, QStringLiteral("%1应填“是”或“否”！").arg(imp.caption));
                value = v ? 1 : 0;
                break;
            }
            default:
                if (f->maxLength > 0 && t.size() > f->maxLength)
                    problem(row, i, QStringLiteral("%1最多%2个字符！").arg(imp.caption).arg(f->maxLength));
                value = t;
                break;
            }
        }
    }

    void writeDictionaryRows(const QList<RowWork> &work)
    {
        // The values are worked out again from the sheet because RowWork holds none. A new problem
        // throws, ending the write transaction.
        DictionaryInserter inserter(dm, *kind.dictionary);
        FieldValues values;
        for (int i = 0; i < work.size(); ++i) {
            const RowWork &w = work.at(i);
            const int before = int(report->problems.size());
            rowValues(w.index, w, &values);
            if (int(report->problems.size()) != before) // checked already: cannot happen
                throw Refusal(report->problems.last().message);
            writeDictionaryRow(w, values, inserter);
            tick(i + 1, int(work.size()));
        }
    }

    // An update saves the full column map through saveDictionaryRecord and throws on failure; a
    // new row goes through the shared inserter.
    void writeDictionaryRow(const RowWork &w, const FieldValues &values,
                            DictionaryInserter &inserter)
    {
        const DictionaryDescriptor &d = *kind.dictionary;
        if (w.update) {
            QVariantMap map;
            for (int k = 0; k < d.fields.size(); ++k)
                map.insert(d.fields.at(k).column, values.at(k));
            const Result r = saveDictionaryRecord(dm, d, 2, w.id, map);
            if (!r)
                throw Refusal(r.message);
            ++report->updated;
        } else {
            inserter.insert(values);
            ++report->added;
        }
    }

    // Reports progress every 500 rows and at the last one: with 1200 rows, that is at 500, 1000
    // and 1200. Cancelling throws Refusal(kCancelled), which ends the transaction.
    void tick(int done, int total)
    {
        if ((done % 500 == 0 || done == total) && !progress(done, total, kImporting))
            throw Refusal(kCancelled);
    }

    // --- opening figures ---

    bool checkStockRow(int row, RowWork *w, QHash<QString, int> &inFile)
    {
        // The fields are fixed by position: 0 warehouse, 1 code, 2 name, 3 quantity, 4 cost, 5
        // amount. The code is preferred over the name. When the cost is empty and the quantity is
        // not zero, the cost is derived from the amount: quantity 4 and amount 10 give a cost of
        // 2.5. A pair already present in the file, or in the table without the update option, is
        // refused.
        const int before = int(report->problems.size());
        for (int i = 0; i < kind.fields.size(); ++i)
            checkText(row, i);
        const QString warehouse = text(row, 0);
        const QString code = text(row, 1);
        const QString name = text(row, 2);
        if (warehouse.isEmpty()) {
            problem(row, 0, QStringLiteral("请输入仓库"));
        } else if (!(w->stock.warehouseId = int(lookUp(QStringLiteral("仓库表"), warehouse)))) {
            problem(row, 0, QStringLiteral("无此仓库请检查输入！"));
        }
        const int productField = code.isEmpty() ? 2 : 1;
        if (code.isEmpty() && name.isEmpty()) {
            // The missing product is reported on the code column when it is mapped, and on the
            // name column otherwise.
            problem(row, mapped(1) ? 1 : 2, QStringLiteral("请输入货品"));
        } else if (!(w->stock.productId =
                         int(lookUp(QStringLiteral("货品表"), code.isEmpty() ? name : code)))) {
            problem(row, productField, QStringLiteral("无此货品请检查输入！"));
        }
        const auto qty = number(row, 3, QStringLiteral("数量"));
        const auto cost = number(row, 4, QStringLiteral("成本价"));
        const auto amount = number(row, 5, QStringLiteral("金额"));
        if (qty && cost && amount) {
            w->stock.quantity = *qty;
            w->stock.cost = *cost;
            if (text(row, 4).isEmpty() && *qty != 0)
                w->stock.cost = *amount / *qty;
        }
        if (int(report->problems.size()) != before)
            return false;
        // The in-file key is "warehouse/product", for example "3/17".
        const QString pair =
            QStringLiteral("%1/%2").arg(w->stock.warehouseId).arg(w->stock.productId);
        if (inFile.contains(pair)) {
            problem(row, productField, QStringLiteral("该商品已存于仓库中，请重新核对！"));
            return false;
        }
        inFile.insert(pair, row);
        const QVariant id = sql::scalar(
            dm.conn(), QStringLiteral("select ID from 期初库存表 where 仓库ID=? and 货品ID=?"),
            {w->stock.warehouseId, w->stock.productId});
        if (!id.isNull()) {
            if (!options.update) {
                problem(row, productField, QStringLiteral("该商品已存于仓库中，请重新核对！"));
                return false;
            }
            w->update = true;
            w->stock.id = id.toLongLong();
        }
        return true;
    }

    bool checkBalanceRow(int row, RowWork *w, QHash<QString, int> &inFile)
    {
        // Balances are read from fields 1 onward into at most two slots, and negative values are
        // refused. For a counterparty, a balance column the file does not map keeps the current
        // balance. For an account, an unmapped column reads as an empty cell, that is 0. `update`
        // is never set here, so every written balance counts as added.
        const bool payables = kind.target == ImportTarget::CounterpartyBalance;
        const int before = int(report->problems.size());
        for (int i = 0; i < kind.fields.size(); ++i)
            checkText(row, i);
        const QString who = text(row, 0);
        const QString table = payables ? QStringLiteral("往来单位表") : QStringLiteral("帐户表");
        const QString miss = payables ? QStringLiteral("无此往来单位请检查输入！")
                                      : QStringLiteral("无此帐户请检查输入！");
        if (who.isEmpty())
            problem(row, 0, payables ? QStringLiteral("请输入往来单位")
                                     : QStringLiteral("请输入帐户"));
        else if (!(w->id = lookUp(table, who)))
            problem(row, 0, miss);
        double values[2] = {0, 0};
        for (int i = 1; i < kind.fields.size(); ++i) {
            const auto v = number(row, i, kind.fields.at(i).name);
            if (v && *v < 0)
                problem(row, i, QStringLiteral("期初余额不能为负数！"));
            else if (v)
                values[i - 1] = *v;
        }
        if (int(report->problems.size()) != before)
            return false;
        // Duplicates are found by the resolved record ID, so two cells that look up the same
        // record clash even if their text differs.
        if (inFile.contains(QString::number(w->id))) {
            problem(row, 0, QStringLiteral("%1“%2”在文件中重复（第%3行）！")
                                .arg(kind.fields.at(0).name, who)
                                .arg(sheet.rowNumbers.at(inFile.value(QString::number(w->id)))));
            return false;
        }
        inFile.insert(QString::number(w->id), row);
        // a column the file does not give keeps the balance it has
        if (payables) {
            const CounterpartyBalance b = counterpartyBalance(dm, int(w->id));
            w->first = mapped(1) ? values[0] : b.receivable;
            w->second = mapped(2) ? values[1] : b.payable;
        } else {
            w->first = values[0];
        }
        return true;
    }

    void writeOpeningRows(const QList<RowWork> &work)
    {
        // Each row goes to its target's save function; a failure throws and rolls back every row
        // written so far.
        OpeningStockService stock(dm);
        for (int i = 0; i < work.size(); ++i) {
            RowWork w = work.at(i);
            Result r;
            switch (kind.target) {
            case ImportTarget::OpeningStock:
                r = stock.save(w.stock);
                break;
            case ImportTarget::CounterpartyBalance:
                r = saveCounterpartyBalance(dm, int(w.id), w.first, w.second);
                break;
            case ImportTarget::AccountBalance:
                r = saveAccountBalance(dm, int(w.id), w.first);
                break;
            case ImportTarget::Dictionary:
                break;
            }
            if (!r)
                throw Refusal(r.message);
            if (w.update)
                ++report->updated;
            else
                ++report->added;
            tick(i + 1, int(work.size()));
        }
    }

    // Row `row` is in the sheet, read on from the source when there is one.
    bool haveRow(int row)
    {
        // Asks the source for more rows until the wanted row exists. Without a source, the sheet's
        // current size is the end.
        while (row >= sheet.rows.size()) {
            if (!options.source || !options.source->more())
                return false;
        }
        return true;
    }
    // A file that could not be read to its end stops the import.
    void sourceRead()
    {
        // Without a source there is nothing further to report.
        if (!options.source)
            return;
        const Result r = options.source->result();
        if (!r)
            throw Refusal(r.message);
    }

    // Each row is written right after its check, in one transaction that the first problem
    // dooms (the rest are still checked and reported): the values are worked out once. Only
    // where writing a row cannot change how a later row checks (no field looks up the kind's
    // own table, the set's codes read before the first write).
    bool checksAndWritesTogether() const
    {
        // Dry runs and non-dictionary targets always use separate check and write passes, and so
        // does a dictionary with a Key field that points at its own table.
        if (options.dryRun || kind.target != ImportTarget::Dictionary)
            return false;
        for (const DictionaryField &f : kind.dictionary->fields) {
            if (f.type == Type::Key && f.refTable == kind.dictionary->table)
                return false;
        }
        return true;
    }

    // Thrown from the transaction body to roll it back. run catches it and reports success with
    // zero counts, while the problems stay in the report.
    struct NothingWritten
    {
    };

    // A failed read while checking keeps the check's message (a retry or a lost link as
    // everywhere).
    template <typename Check> bool reading(Check check)
    {
        // Retryable and lost-connection errors pass through unchanged so the transaction layer can
        // deal with them; any other SQL error becomes a Refusal carrying failureMessage's text.
        try {
            return check();
        } catch (const SqlError &e) {
            if (dm.conn().dialect().isRetryable(e.error()) || isConnectionLost(e.error()))
                throw;
            throw Refusal(failureMessage(e.error(), kReadFailed));
        }
    }

    Result checkAndWriteDictionary()
    {
        const DictionaryDescriptor &d = *kind.dictionary;
        return runTransaction(
            dm.conn(),
            [&] {
                // from the start again when the engine asks for a retry
                *report = ImportReport{};
                found.clear();
                existing.clear();
                prepareDictionary();
                // The existing values are loaded before the first write, so records inserted in
                // this run are not counted as clashes for later rows; rows within the file are
                // compared through `inFile` instead.
                reading([&] {
                    if (keyIndex >= 0)
                        existingValues(kind.keyField);
                    for (const UniqueField &u : std::as_const(uniqueFields)) {
                        if (u.field >= 0)
                            existingValues(d.fields.at(u.index).column);
                    }
                    return true;
                });
                QList<QHash<QString, int>> inFile(d.fields.size());
                for (const UniqueField &u : std::as_const(uniqueFields))
                    inFile[u.index].reserve(sheet.rows.size());
                DictionaryInserter inserter(dm, d);
                FieldValues values;
                for (int row = 0; haveRow(row); ++row) {
                    RowWork w;
                    w.index = row;
                    // Once a problem has appeared and skipBad is off, later rows are still checked
                    // and reported but no longer written, and the final throw rolls back what was
                    // written.
                    if (!reading([&] { return checkDictionaryRow(row, &w, inFile, values); }))
                        report->badRows.append(row);
                    else if (options.skipBad || report->problems.isEmpty())
                        writeDictionaryRow(w, values, inserter);
                    // The total is the sheet's current size, which can still grow while a source
                    // delivers rows.
                    if ((row + 1) % 500 == 0 &&
                        !progress(row + 1, int(sheet.rows.size()), kImporting))
                        throw Refusal(kCancelled);
                }
                const int rows = int(sheet.rows.size());
                if (!progress(rows, rows, kImporting))
                    throw Refusal(kCancelled);
                sourceRead();
                report->skipped = int(report->badRows.size());
                if (!report->problems.isEmpty() && !options.skipBad)
                    throw NothingWritten{}; // rolled back on the way out
            },
            QStringLiteral("保存出现错误!"));
    }

    Result run()
    {
        // Opening imports are refused once the opening setup is marked done, and a failed read of
        // that state returns its error.
        if (kind.opening) {
            bool done = false;
            const Result r = runGuarded([&] { done = dm.isOpeningDone(); }, kReadFailed);
            if (!r)
                return r;
            if (done)
                return Result::failure(kind.target == ImportTarget::OpeningStock
                                           ? QStringLiteral("期初设置已经完成！")
                                           : QStringLiteral("期初设置已完成，不能修改期初余额！"));
        }

        // every required field needs its column
        for (int i = 0; i < kind.fields.size(); ++i) {
            const ImportField &f = kind.fields.at(i);
            if (f.required && !mapped(i))
                return Result::failure(QStringLiteral("文件中没有“%1”列，请检查列的对应！")
                                           .arg(f.caption));
        }
        // Opening stock needs at least one of the code and name columns.
        if (kind.target == ImportTarget::OpeningStock && !mapped(1) && !mapped(2))
            return Result::failure(QStringLiteral("文件中没有“货品编号”或“货品名称”列，请检查列的对应！"));

        Result written;
        if (checksAndWritesTogether()) {
            try {
                written = checkAndWriteDictionary();
            } catch (const NothingWritten &) {
                report->added = report->updated = 0;
                return Result::success();
            }
        } else {
            bool checkedAll = false;
            QList<RowWork> work;
            const Result checked = checkAll(&work, &checkedAll);
            if (!checked)
                return checked;
            if (!checkedAll) {
                report->cancelled = true;
                return Result::failure(kCancelled);
            }
            // A dry run, or problems without skipBad, ends here with success and nothing written;
            // the report keeps the problems.
            if (options.dryRun || (!report->problems.isEmpty() && !options.skipBad))
                return Result::success();
            written = runTransaction(
                dm.conn(),
                [&] {
                    report->added = report->updated = 0;
                    if (kind.target == ImportTarget::Dictionary)
                        writeDictionaryRows(work);
                    else
                        writeOpeningRows(work);
                },
                QStringLiteral("保存出现错误!"));
        }
        // On failure the counts are zeroed, a cancellation is recognised by its message, and the
        // parameters are reloaded.
        if (!written) {
            report->added = report->updated = 0;
            report->cancelled = written.message == kCancelled;
            dm.reloadParameters();
            return written;
        }
        // importSummaryText reads this flag to tell a finished import from a check.
        report->written = true;
        dm.writeLog(kind.caption, QStringLiteral("导入%1：新增%2条，更新%3条，跳过%4条")
                                      .arg(kind.name)
                                      .arg(report->added)
                                      .arg(report->updated)
                                      .arg(report->skipped));
        return Result::success();
    }

    // Checks every row, writing nothing; `finished` stays false when the clerk cancels.
    Result checkAll(QList<RowWork> *work, bool *finished)
    {
        // The whole check runs under runGuarded with kReadFailed. Progress is reported every 1000
        // rows, and a cancel returns early, leaving `*finished` false.
        const Result checked = runGuarded(
            [&] {
                QList<QHash<QString, int>> inFileDict;
                if (kind.target == ImportTarget::Dictionary) {
                    prepareDictionary();
                    inFileDict.resize(kind.dictionary->fields.size());
                    for (const UniqueField &u : std::as_const(uniqueFields))
                        inFileDict[u.index].reserve(sheet.rows.size());
                }
                work->reserve(sheet.rows.size());
                QHash<QString, int> inFile;
                FieldValues values;
                for (int row = 0; haveRow(row); ++row) {
                    RowWork w;
                    w.index = row;
                    bool ok = false;
                    if (kind.target == ImportTarget::Dictionary)
                        ok = checkDictionaryRow(row, &w, inFileDict, values);
                    else if (kind.target == ImportTarget::OpeningStock)
                        ok = checkStockRow(row, &w, inFile);
                    else
                        ok = checkBalanceRow(row, &w, inFile);
                    if (ok)
                        work->append(std::move(w));
                    else
                        report->badRows.append(row);
                    if ((row + 1) % 1000 == 0 && !progress(row + 1, int(sheet.rows.size()),
                                                           QStringLiteral("正在检查......")))
                        return;
                }
                sourceRead();
                report->skipped = int(report->badRows.size());
                *finished = true;
            },
            kReadFailed);
        return checked;
    }
};

Importer::Importer(TDM &dm, const ImportKind &kind, const SheetTable &sheet,
                   const ImportMapping &mapping)
    : d(new Impl(dm, kind, sheet, mapping))
{
}

Importer::~Importer()
{
    delete d;
}

// The report and both caches are reset on every call, so a second run (for example after a dry
// run) sees the records written since.
Result Importer::run(const ImportOptions &options, ImportReport *report)
{
    *report = ImportReport{};
    d->options = options;
    d->report = report;
    d->found.clear();
    d->existing.clear();
    return d->run();
}

// A dry run, or a run that wrote nothing, reports the problem rows and problem count; otherwise it
// reports the added, updated and skipped counts.
QString importSummaryText(const ImportReport &report, bool dryRun)
{
    if (dryRun || !report.written) {
        if (report.problems.isEmpty())
            return QStringLiteral("检查完成：没有发现问题，没有写入任何记录。");
        return QStringLiteral("检查完成：%1行有问题（共%2处），没有写入任何记录。")
            .arg(report.badRows.size())
            .arg(report.problems.size());
    }
    return QStringLiteral("导入完成：新增%1条，更新%2条，跳过%3条。")
        .arg(report.added)
        .arg(report.updated)
        .arg(report.skipped);
}

// Places the file next to the source with "-跳过的行" appended, keeping .xlsx and using .csv for
// anything else: "d/货品.xlsx" gives "d/货品-跳过的行.xlsx", and "a.b.txt" gives "a.b-跳过的行.csv".
QString skippedRowsPath(const QString &source)
{
    const QFileInfo info(source);
    const QString ext =
        info.suffix().toLower() == QLatin1String("xlsx") ? QStringLiteral("xlsx") : QStringLiteral("csv");
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-跳过的行.") + ext);
}

// Problem messages are grouped by line number in the file (which is what problem() stores) and
// joined per row. Each bad row's cells are padded to the header's width, and the output format
// follows the suffix of `path`.
Result writeSkippedRows(const QString &path, const SheetTable &sheet, const ImportReport &report)
{
    ExportTable t;
    t.title = QStringLiteral("跳过的行");
    t.captions = QStringList{QStringLiteral("行号")} + sheet.header + QStringList{QStringLiteral("问题")};
    QHash<int, QStringList> messages;
    for (const ImportProblem &p : report.problems)
        messages[p.row] << (p.column.isEmpty() ? p.message : p.column + QStringLiteral("：") + p.message);
    for (int row : report.badRows) {
        QVariantList r;
        const int number = sheet.rowNumbers.at(row);
        r << number;
        const QStringList &cells = sheet.rows.at(row);
        for (int c = 0; c < sheet.header.size(); ++c)
            r << cells.value(c);
        r << messages.value(number).join(QStringLiteral("；"));
        t.rows << r;
    }
    const QString ext = QFileInfo(path).suffix().toLower();
    return exportTable(ext == QLatin1String("xlsx") ? ExportFormat::Xlsx : ExportFormat::Csv, path,
                       t);
}

} // namespace varelo
