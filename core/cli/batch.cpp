/*
 * Runs JSON batch files of business steps. Subsystem functions register step kinds and bill kinds
 * into two static maps, called once on first use of registry(). runBatch logs in the operator,
 * optionally opens one transaction for the whole batch, and then handles each step in turn: it
 * replaces "@name" texts stored by earlier steps, finds the kind, checks the declared fields,
 * checks the operator's right and runs the step through runStep, which turns refusals and SQL
 * errors into failed Results. The first failure stops the batch, and each step prints a text or
 * JSON line; batchOps lists the same declarations as help.
 */
#include "batch.h"

#include "clioperator.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>
#include <cmath>
#include <optional>

namespace varelo {

namespace {
struct OpEntry
{
    BatchOpSpec spec;
};
// A function-local static exists from its first use, whether registerBatchOp or registry() reaches
// it first.
QMap<QString, OpEntry> &ops()
{
    static QMap<QString, OpEntry> r;
    return r;
}

// Filled by registerBatchBillKind and keyed by the bill's header table name.
QMap<QString, BatchFields> &billKindFields()
{
    static QMap<QString, BatchFields> k;
    return k;
}

QMap<QString, OpEntry> &registry()
{
    // A static initialised by a lambda runs the lambda once, so each subsystem registers exactly
    // once however often registry() is called; the register functions write through ops() and
    // never re-enter this initialiser.
    static const bool once = [] {
        registerMasterDataBatchOps();
        registerInventoryBatchOps();
        registerTradeBatchOps();
        registerPosBatchOps();
        registerStockBillBatchOps();
        return true;
    }();
    Q_UNUSED(once);
    return ops();
}

// Only a whole string of "@" plus a known name is replaced: with names {"w": "12"}, "@w" becomes
// "12", while "@x" (unknown) and "a@w" stay as they are. Objects and arrays are walked
// recursively. The replacement is always a JSON string, so it passes Text and Reference fields.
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

// The label shown in type errors and field listings; NumberText shows as 数字 like Number, and Any
// has no label as it is never checked.
QString typeName(BatchType t)
{
    switch (t) {
    case BatchType::Text:
        return QStringLiteral("文字");
    case BatchType::Number:
        return QStringLiteral("数字");
    case BatchType::NumberText:
        return QStringLiteral("数字");
    case BatchType::Integer:
        return QStringLiteral("整数");
    case BatchType::Bool:
        return QStringLiteral("true/false");
    case BatchType::Flag:
        return QStringLiteral("true/false 或 1/0");
    case BatchType::Date:
        return QStringLiteral("日期 YYYY-MM-DD");
    case BatchType::Reference:
        return QStringLiteral("名称或ID");
    case BatchType::TextList:
        return QStringLiteral("文字数组");
    case BatchType::Lines:
        return QStringLiteral("明细数组");
    case BatchType::Any:
        break;
    }
    return QString();
}

bool isInteger(const QJsonValue &v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // Accepts 3.0 but not 3.5, and refuses 2147483648 and -2147483648 alike, since the bound
    // applies to the absolute value.
    return std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 2147483648.0;
}

bool hasType(const QJsonValue &v, BatchType t)
{
    switch (t) {
    case BatchType::Text:
        return v.isString();
    case BatchType::Number:
        return v.isDouble() && std::isfinite(v.toDouble());
    case BatchType::NumberText: {
        if (v.isDouble())
            return std::isfinite(v.toDouble());
        if (!v.isString())
            return false;
        const QString s = v.toString().trimmed();
        bool ok = s.isEmpty();
        if (!ok)
            s.toDouble(&ok);
        return ok;
    }
    case BatchType::Integer:
        return isInteger(v);
    case BatchType::Bool:
        return v.isBool();
    case BatchType::Flag:
        // Only exactly 0 or 1 pass among numbers; 2 or 0.5 are refused.
        return v.isBool() || (v.isDouble() && (v.toDouble() == 0 || v.toDouble() == 1));
    case BatchType::Date: {
        if (!v.isString())
            return false;
        static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
        const QString s = v.toString();
        // The pattern fixes the 4-2-2 digit shape, and the QDate check refuses impossible days
        // such as day 30 of February.
        return shape.match(s).hasMatch() &&
               QDate::fromString(s, QStringLiteral("yyyy-MM-dd")).isValid();
    }
    case BatchType::Reference:
        return v.isString() || isInteger(v);
    case BatchType::TextList: {
        if (!v.isArray())
            return false;
        for (const QJsonValue &e : v.toArray()) {
            if (!e.isString())
                return false;
        }
        return true;
    }
    case BatchType::Lines: {
        if (!v.isArray())
            return false;
        for (const QJsonValue &e : v.toArray()) {
            if (!e.isObject())
                return false;
        }
        return true;
    }
    case BatchType::Any:
        return true;
    }
    return false;
}

QString shown(const QJsonValue &v)
{
    // Renders a value for error messages: strings in quotes, numbers with 17 significant digits so
    // the exact value shows, arrays and objects abbreviated.
    if (v.isString())
        return QLatin1Char('"') + v.toString() + QLatin1Char('"');
    if (v.isNull())
        return QStringLiteral("null");
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isArray())
        return QStringLiteral("[…]");
    return QStringLiteral("{…}");
}

// Checks one object (a step or a line) against a list of fields.
QString checkObject(const QJsonObject &o, const QList<BatchField> &fields, bool isStep)
{
    // The pointers point into `fields`, which outlives this call's use of them.
    QHash<QString, const BatchField *> byName;
    for (const BatchField &f : fields)
        byName.insert(f.name, &f);
    QStringList unknown;
    for (auto it = o.begin(); it != o.end(); ++it) {
        // "op" and "as" are allowed only on steps, not on lines or the root object.
        if (isStep && (it.key() == QLatin1String("op") || it.key() == QLatin1String("as")))
            continue;
        if (!byName.contains(it.key()))
            unknown << it.key();
    }
    // Every unknown key is reported at once, before the required and type checks run.
    if (!unknown.isEmpty())
        return QStringLiteral("未知的字段：") + unknown.join(QStringLiteral("，"));
    for (const BatchField &f : fields) {
        if (!f.required)
            continue;
        // A required field counts as given when it or any field naming it in alternativeOf is
        // present: with reference("仓库", true) either "仓库" or "仓库ID" satisfies it, and the message
        // lists "仓库或仓库ID".
        bool given = o.contains(f.name);
        QStringList names{f.name};
        for (const BatchField &alt : fields) {
            if (alt.alternativeOf == f.name) {
                names << alt.name;
                given = given || o.contains(alt.name);
            }
        }
        if (!given)
            return QStringLiteral("缺少必填字段：") + names.join(QStringLiteral("或"));
    }
    // Types are checked in key order and the first wrong value ends the check; keys without a
    // field here can only be "op" or "as".
    for (auto it = o.begin(); it != o.end(); ++it) {
        const BatchField *f = byName.value(it.key());
        if (!f || hasType(it.value(), f->type))
            continue;
        return QStringLiteral("%1的值%2无效，应为%3")
            .arg(it.key(), shown(it.value()), typeName(f->type));
    }
    return QString();
}

QString fieldList(const QList<BatchField> &fields)
{
    QStringList req, opt;
    for (const BatchField &f : fields) {
        QString name = f.name;
        // Alternatives are folded into the head's entry, such as "仓库|仓库ID(名称或ID)", and skipped as
        // entries of their own, so only the head's type is shown.
        for (const BatchField &alt : fields) {
            if (alt.alternativeOf == f.name)
                name += QLatin1Char('|') + alt.name;
        }
        if (!f.alternativeOf.isEmpty())
            continue;
        (f.required ? req : opt) << name + QLatin1Char('(') + typeName(f.type) + QLatin1Char(')');
    }
    QString s = QStringLiteral("必填 ") +
                (req.isEmpty() ? QStringLiteral("—") : req.join(QLatin1Char(',')));
    s += QStringLiteral("；可选 ") +
         (opt.isEmpty() ? QStringLiteral("—") : opt.join(QLatin1Char(',')));
    return s;
}

void listFields(QStringList &out, const QString &indent, const BatchFields &f)
{
    out << indent + QStringLiteral("表头：") + fieldList(f.header);
    // The 明细 line is printed only for kinds with line fields.
    if (!f.lines.isEmpty())
        out << indent + QStringLiteral("明细：") + fieldList(f.lines);
}

const BatchFields *fieldsOf(const BatchOpSpec &spec, const QJsonObject &step, QString *problem)
{
    // Without kinds the spec's own fields apply; otherwise the string "kind" picks them, from the
    // bill kind table when billKinds is set. A missing or unknown kind returns null with *problem
    // set.
    if (spec.kinds.isEmpty() && !spec.billKinds)
        return &spec.fields;
    const QJsonValue kv = step.value(QStringLiteral("kind"));
    if (!kv.isString()) {
        *problem = QStringLiteral("缺少必填字段：kind");
        return nullptr;
    }
    const QString kind = kv.toString();
    const BatchFields *f = nullptr;
    if (spec.billKinds) {
        f = batchBillKind(kind);
    } else if (const auto it = spec.kinds.constFind(kind); it != spec.kinds.cend()) {
        f = &*it;
    }
    if (!f)
        *problem = QStringLiteral("不支持的单据类型：") + kind;
    return f;
}

// The step's Result together with the value stored under its "as" name.
struct Outcome
{
    Result result;
    QString value;
};

// One step inside the batch's own transaction: services join it, and their refusals and errors
// come up as exceptions.
Outcome runStep(TDM &dm, const BatchOpSpec &spec, const QJsonObject &step)
{
    Outcome o;
    try {
        // Refusals and SQL errors become failed Results, the SQL text going into the detail; any
        // other exception passes through.
        o.result = spec.fn(dm, step, &o.value);
    } catch (const Refusal &r) {
        o.result = Result::failure(r.message());
    } catch (const SqlError &e) {
        o.result = Result::failure(failureMessage(e.error(), QStringLiteral("保存出现错误!")), e.text());
    }
    return o;
}

void printJson(QTextStream &out, const QJsonObject &o)
{
    // One compact object per output line, so each step's JSON stays on a single line.
    out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) << Qt::endl;
}

} // namespace

QString noRightMessage()
{
    return QStringLiteral("无此项目操作权限！");
}

QJsonObject BatchContext::resolve(const QJsonObject &step) const
{
    return resolveValue(step, names).toObject();
}

BatchField required(const QString &name, BatchType type)
{
    return {name, type, true, {}};
}

BatchField optional(const QString &name, BatchType type)
{
    return {name, type, false, {}};
}

QList<BatchField> reference(const QString &name, bool isRequired)
{
    // The ID field is optional and names the text field in alternativeOf, so checkObject and
    // fieldList treat the pair as one group.
    return {{name, BatchType::Reference, isRequired, {}},
            {name + QStringLiteral("ID"), BatchType::Integer, false, name}};
}

QString checkBatchFields(const QJsonObject &step, const BatchFields &fields)
{
    // Lines are checked only after the header passes and only when line fields are declared; a
    // missing "lines" key reads as an empty array, so no line is checked.
    QString p = checkObject(step, fields.header, true);
    if (!p.isEmpty() || fields.lines.isEmpty())
        return p;
    const QJsonArray lines = step.value(QStringLiteral("lines")).toArray();
    for (int i = 0; i < lines.size(); ++i) {
        p = checkObject(lines.at(i).toObject(), fields.lines, false);
        if (!p.isEmpty())
            return QStringLiteral("第%1行：").arg(i + 1) + p;
    }
    return QString();
}

bool registerBatchOp(BatchOpSpec spec)
{
    // A spec with any fields or kinds counts as declared; QMap::insert replaces an earlier spec of
    // the same op name.
    spec.declared =
        spec.declared || !spec.fields.isEmpty() || !spec.kinds.isEmpty() || spec.billKinds;
    const QString op = spec.op;
    ops().insert(op, {std::move(spec)});
    // Returning true lets a registration initialise a static bool.
    return true;
}

bool registerBatchOp(const QString &op, const QString &help, BatchOp fn)
{
    BatchOpSpec spec;
    spec.op = op;
    spec.help = help;
    // spec.right stays empty, so runBatch asks for no right, and `allowed` is true only for role
    // 1.
    spec.fn = std::move(fn);
    ops().insert(op, {std::move(spec)});
    return true;
}

bool registerBatchOp(const QString &op, const QString &help, const QString &right,
                     const BatchFields &fields, BatchOp fn)
{
    BatchOpSpec spec;
    spec.op = op;
    spec.help = help;
    spec.fn = std::move(fn);
    spec.fields = fields;
    // The right is copied into the lambda, so every step of this kind asks for the same right
    // whatever its content.
    spec.right = [right](const QJsonObject &) { return right; };
    spec.declared = true; // no fields: only "op" and "as"
    return registerBatchOp(std::move(spec));
}

bool registerBatchBillKind(const QString &kindTable, const BatchFields &fields)
{
    billKindFields().insert(kindTable, fields);
    return true;
}

const BatchFields *batchBillKind(const QString &kindTable)
{
    // Calling registry() first makes sure the subsystems have registered their bill kinds before
    // the lookup.
    registry();
    const auto it = billKindFields().constFind(kindTable);
    return it == billKindFields().cend() ? nullptr : &*it;
}

QStringList batchOps()
{
    QStringList out;
    // QMap iterates in key order, so ops and their kinds are listed alphabetically.
    for (auto it = registry().cbegin(); it != registry().cend(); ++it) {
        const BatchOpSpec &s = it->spec;
        out << it.key() + QStringLiteral(" — ") + s.help;
        if (s.billKinds) {
            for (auto k = billKindFields().cbegin(); k != billKindFields().cend(); ++k) {
                out << QStringLiteral("  kind ") + k.key() + QLatin1Char(':');
                listFields(out, QStringLiteral("    "), *k);
            }
        } else if (!s.kinds.isEmpty()) {
            for (auto k = s.kinds.cbegin(); k != s.kinds.cend(); ++k) {
                out << QStringLiteral("  kind ") + k.key() + QLatin1Char(':');
                listFields(out, QStringLiteral("    "), *k);
            }
        } else if (s.declared) {
            listFields(out, QStringLiteral("  "), s.fields);
        }
    }
    return out;
}

Result runBatch(TDM &dm, const QByteArray &json, QTextStream &out, const BatchOptions &options)
{
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &perr);
    // Both a parse error and a valid document whose root is not an object are refused here.
    if (doc.isNull() || !doc.isObject())
        return Result::failure(QStringLiteral("批处理文件格式错误：") + perr.errorString());
    const QJsonObject root = doc.object();
    // The root may hold only "operator" (text) and "steps"; steps is typed Any and tested as an
    // array just below, so it gets its own message.
    const QString rootProblem = checkObject(
        root,
        {optional(QStringLiteral("operator")), required(QStringLiteral("steps"), BatchType::Any)},
        false);
    if (!rootProblem.isEmpty())
        return Result::failure(QStringLiteral("批处理文件：") + rootProblem);
    if (!root.value(QStringLiteral("steps")).isArray())
        return Result::failure(QStringLiteral("批处理文件：steps 应为数组"));

    // The operator the steps act as (logged, written as 操作员ID and 审核人), with the password
    // the login asks for.
    const QString opName =
        root.value(QStringLiteral("operator")).toString(QStringLiteral("管理员"));
    TUser user;
    // The operator is looked up and the password checked before any step runs; a failure is
    // returned unchanged. setUser then makes every step act as this user.
    const Result found = loginOperator(dm, opName, options.password, CommandRight::none(), &user);
    if (!found)
        return found;
    dm.setUser(user);

    std::optional<Transaction> whole;
    if (options.allOrNothing) {
        try {
            // Opening the transaction before any step means a failure to begin is reported before
            // anything is written.
            whole.emplace(dm.conn());
        } catch (const SqlError &e) {
            return Result::failure(failureMessage(e.error(), QStringLiteral("保存出现错误!")), e.text());
        }
    }
    // A refused batch run as a whole leaves nothing, and cached parameters are read again.
    auto abandon = [&](const Result &r, int stepNo, const QString &op) {
        // The transaction is dropped before the parameters are reread, so the reread sees the
        // state without the batch.
        if (whole) {
            whole.reset();
            dm.reloadParameters();
        }
        if (options.json) {
            QJsonObject o{{QStringLiteral("step"), stepNo},
                          {QStringLiteral("op"), op},
                          {QStringLiteral("ok"), false},
                          {QStringLiteral("message"), r.message}};
            // rolledBack is reported only in allOrNothing mode; otherwise the steps before the
            // failure stay saved.
            if (options.allOrNothing)
                o.insert(QStringLiteral("rolledBack"), true);
            printJson(out, o);
        } else if (options.allOrNothing) {
            out << QStringLiteral("整批未保存：所有步骤已撤销") << Qt::endl;
        }
        return r;
    };

    BatchContext ctx;
    const QJsonArray steps = root.value(QStringLiteral("steps")).toArray();
    for (int i = 0; i < steps.size(); ++i) {
        const QJsonValue raw = steps.at(i);
        // A step that is not an object resolves to an empty object with an empty op, and is
        // refused as 未知的操作 below.
        const QJsonObject step = ctx.resolve(raw.toObject());
        const QString op = step.value(QStringLiteral("op")).toString();
        // Step 3 with op "warehouse" gives the prefix "第3步 (warehouse)：" for every message of that
        // step.
        const QString where = QStringLiteral("第%1步 (%2)：").arg(i + 1).arg(op);
        const auto it = registry().constFind(op);
        if (!raw.isObject() || it == registry().cend())
            return abandon(Result::failure(where + QStringLiteral("未知的操作")), i + 1, op);
        const BatchOpSpec &spec = it->spec;
        // Undeclared kinds skip the field checks and leave their keys to the step itself.
        if (spec.declared) {
            QString problem;
            const BatchFields *fields = fieldsOf(spec, step, &problem);
            // With checkedByStep the fields are only listed; when fieldsOf failed, `problem`
            // already holds its message.
            if (fields && !fields->checkedByStep)
                problem = checkBatchFields(step, *fields);
            if (!problem.isEmpty())
                return abandon(Result::failure(where + problem), i + 1, op);
        }
        // The right the main window checks before it opens the window for the same work.
        bool allowed = user.roleId == 1;
        if (!allowed && spec.right) {
            const QString right = spec.right(step);
            // An empty right needs nothing; a failure to read the rights stops the batch with
            // 读取权限出错！.
            const Result r = runGuarded([&] { allowed = right.isEmpty() || dm.hasRight(right); },
                                        QStringLiteral("读取权限出错！"));
            if (!r)
                return abandon(Result::failure(where + r.message, r.detail), i + 1, op);
        }
        if (!allowed)
            return abandon(Result::failure(where + noRightMessage()), i + 1, op);

        const Outcome o = runStep(dm, spec, step);
        if (!o.result)
            return abandon(Result::failure(where + o.result.message, o.result.detail), i + 1, op);
        const QString as = step.value(QStringLiteral("as")).toString();
        // The value is stored even when empty; with "as": "w" and value "12", a later "@w" reads
        // "12".
        if (!as.isEmpty())
            ctx.names.insert(as, o.value);
        if (options.json) {
            QJsonObject line{{QStringLiteral("step"), i + 1},
                             {QStringLiteral("op"), op},
                             {QStringLiteral("ok"), true},
                             {QStringLiteral("message"), o.result.message.isEmpty()
                                                             ? QStringLiteral("完成")
                                                             : o.result.message}};
            if (!o.value.isEmpty())
                line.insert(QStringLiteral("value"), o.value);
            if (!as.isEmpty())
                line.insert(QStringLiteral("as"), as);
            printJson(out, line);
        } else {
            // A step with a value prints it after an arrow, such as "第1步 (warehouse)：完成 → 12".
            out << where << (o.result.message.isEmpty() ? QStringLiteral("完成") : o.result.message)
                << (o.value.isEmpty() ? QString() : QStringLiteral(" → ") + o.value) << Qt::endl;
        }
    }
    if (whole) {
        try {
            // A failed commit discards the batch and rereads the parameters as abandon does, but
            // prints no JSON line.
            whole->commit();
        } catch (const SqlError &e) {
            whole.reset();
            dm.reloadParameters();
            return Result::failure(failureMessage(e.error(), QStringLiteral("保存出现错误!")), e.text());
        }
    }
    return Result::success();
}

} // namespace varelo
