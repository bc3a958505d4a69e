#include "batch.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>

namespace varelo {

namespace {
struct OpEntry
{
    QString help;
    BatchOp fn;
};
QMap<QString, OpEntry> &ops()
{
    static QMap<QString, OpEntry> r;
    return r;
}

QMap<QString, OpEntry> &registry()
{
    static const bool once = [] {
        registerMasterDataBatchOps();
        registerInventoryBatchOps();
        registerTradeBatchOps();
        registerStockBillBatchOps();
        return true;
    }();
    Q_UNUSED(once);
    return ops();
}

QJsonValue resolveValue(const QJsonValue &v, const QHash<QString, QString> &names)
{
    if (v.isString()) {
        const QString s = v.toString();
        if (s.startsWith(QLatin1Char('@')) && names.contains(s.mid(1)))
            return names.value(s.mid(1));
        return v;
    }
    if (v.isObject()) {
        QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            it.value() = resolveValue(it.value(), names);
        return o;
    }
    if (v.isArray()) {
        QJsonArray a = v.toArray();
        for (int i = 0; i < a.size(); ++i)
            a[i] = resolveValue(a[i], names);
        return a;
    }
    return v;
}
} // namespace

QJsonObject BatchContext::resolve(const QJsonObject &step) const
{
    return resolveValue(step, names).toObject();
}

bool registerBatchOp(const QString &op, const QString &help, BatchOp fn)
{
    ops().insert(op, {help, std::move(fn)});
    return true;
}

QStringList batchOps()
{
    QStringList out;
    for (auto it = registry().cbegin(); it != registry().cend(); ++it)
        out << it.key() + QStringLiteral(" — ") + it->help;
    return out;
}

Result runBatch(TDM &dm, const QByteArray &json, QTextStream &out)
{
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &perr);
    if (doc.isNull() || !doc.isObject())
        return Result::failure(QStringLiteral("批处理文件格式错误：") + perr.errorString());
    const QJsonObject root = doc.object();

    // The operator the steps act as (logged, written as 操作员ID and 审核人).
    const QString opName = root.value(QStringLiteral("operator")).toString(QStringLiteral("管理员"));
    TUser user;
    const Result found = runGuarded(
        [&] {
            QSqlQuery &q = sql::exec(dm.conn(),
                                     QStringLiteral("select ID,角色ID from 用户表 where 用户名=?"),
                                     {opName});
            if (!q.next())
                throw Refusal(QStringLiteral("没有这个操作员：") + opName);
            user = {q.value(0).toInt(), opName, q.value(1).toInt()};
            q.finish();
        },
        QStringLiteral("读取操作员出错！"));
    if (!found)
        return found;
    dm.setUser(user);

    BatchContext ctx;
    const QJsonArray steps = root.value(QStringLiteral("steps")).toArray();
    for (int i = 0; i < steps.size(); ++i) {
        const QJsonObject step = ctx.resolve(steps.at(i).toObject());
        const QString op = step.value(QStringLiteral("op")).toString();
        const auto it = registry().constFind(op);
        const QString where = QStringLiteral("第%1步 (%2)：").arg(i + 1).arg(op);
        if (it == registry().cend())
            return Result::failure(where + QStringLiteral("未知的操作"));
        QString value;
        const Result r = it->fn(dm, step, &value);
        if (!r)
            return Result::failure(where + r.message, r.detail);
        const QString as = step.value(QStringLiteral("as")).toString();
        if (!as.isEmpty())
            ctx.names.insert(as, value);
        out << where << (r.message.isEmpty() ? QStringLiteral("完成") : r.message)
            << (value.isEmpty() ? QString() : QStringLiteral(" → ") + value) << Qt::endl;
    }
    return Result::success();
}

} // namespace varelo
