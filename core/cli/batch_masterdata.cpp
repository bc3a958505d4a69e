/*
 * Defines the batch steps for master data. These are new dictionary records (one op per descriptor
 * that names a batch op, plus accounts, roles and operators), opening balances of accounts and
 * counterparties, role rights by module, system parameters and company information. Every step
 * resolves referenced rows through referencedId, which throws Refusal, and each handler wraps that
 * in runGuarded so that a miss becomes a failed Result before anything is saved. The parameter and
 * company-info steps load the current record, overwrite only the keys the step gives, and save the
 * whole record back. Where a step's save succeeds, the step value is the ID it touched.
 */
#include "batch.h"

#include "admin/parameters.h"
#include "admin/rights.h"
#include "admin/roles.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "masterdata/dictionaries.h"
#include "masterdata/references.h"
#include "money/accounts.h"

#include <QJsonArray>

namespace varelo {

namespace {

using Type = DictionaryField::Type;

// "op" and "as" steer the batch runner and are never mapped to columns.
bool isControlKey(const QString &key)
{
    return key == QLatin1String("op") || key == QLatin1String("as");
}

// A row of `table` named by the step: its ID under `idKey`, or its name (or code) under `nameKey`.
int referencedId(TDM &dm, const QJsonObject &step, const QString &table, const QString &idKey,
                 const QString &nameKey, const QString &missMessage)
{
    // An ID key wins over the name. The value goes through QVariant, so numeric text such as "5"
    // also converts, and anything unconvertible gives 0.
    if (step.contains(idKey))
        return step.value(idKey).toVariant().toInt();
    const QString name = step.value(nameKey).toVariant().toString();
    // A miss throws, and the message ends with the name that was searched for, so the caller must
    // run this under runGuarded.
    const LookupResult r = findReference(dm, table, name, true);
    if (!r.found)
        throw Refusal(missMessage + QStringLiteral("（") + name + QStringLiteral("）"));
    return r.id;
}

// The dialog's values from a step whose keys are the column names; key fields also take the
// referenced row's name ("部门": "销售部").
QVariantMap recordValues(TDM &dm, const DictionaryDescriptor &d, const QJsonObject &step)
{
    QVariantMap values;
    // Each key is either a descriptor column, taken as given, or the name key (or name column) of
    // a Key field, which is resolved to the referenced ID and stored under that field's column.
    for (auto it = step.begin(); it != step.end(); ++it) {
        const QString key = it.key();
        if (isControlKey(key))
            continue;
        const DictionaryField *field = d.field(key);
        if (!field) {
            for (const DictionaryField &f : d.fields) {
                // The loop does not stop at the first match, so if several Key fields share the
                // key, the last one wins.
                if (f.type == Type::Key && (key == f.nameKey || key == f.nameColumn))
                    field = &f;
            }
            if (!field)
                throw Refusal(QStringLiteral("未知的字段：") + key);
            // The field's own column is passed as the ID key, so if the step also gives that
            // column, its ID is used instead of the name.
            values.insert(field->column, referencedId(dm, step, field->refTable, field->column, key,
                                                      field->missMessage));
            continue;
        }
        // No type conversion happens here; the JSON value goes to the dialog's save as its
        // QVariant.
        values.insert(field->column, it.value().toVariant());
    }
    return values;
}

// The right the main window checks before it opens the dictionary's window.
QString dictionaryRight(const DictionaryDescriptor &d)
{
    // Keyed by descriptor key. An empty string means the window is opened without a right check.
    static const QHash<QString, QString> rights = {
        {QStringLiteral("CK"), QStringLiteral("仓库")},
        {QStringLiteral("Depart"), QStringLiteral("部门")},
        {QStringLiteral("Project"), QStringLiteral("项目")},
        {QStringLiteral("Memo"), QStringLiteral("常用摘要")},
        {QStringLiteral("PayType"), QStringLiteral("结算方式")},
        {QStringLiteral("Employee"), QStringLiteral("员工")},
        {QStringLiteral("MoneyType"), QStringLiteral("币种")},
        {QStringLiteral("Useful"), QString()}, // the window needs no right
        {QStringLiteral("IOType"), QStringLiteral("出入库类型")},
        {QStringLiteral("SZType"), QString()},
        {QStringLiteral("ProductType"), QStringLiteral("货品类别")},
        {QStringLiteral("Product"), QStringLiteral("货品资料")},
        {QStringLiteral("Company"), QStringLiteral("往来单位")},
        {QStringLiteral("Account"), QStringLiteral("帐户")},
        {QStringLiteral("Actor"), QStringLiteral("角色权限")},
        {QStringLiteral("User"), QStringLiteral("用户设置")},
    };
    // A dictionary missing from the table uses its title as the right name.
    return rights.value(d.key, d.title);
}

// The keys of a dictionary step: the columns, and for key fields also the referenced row's name.
// Required inputs are left to the dialog's own check, which names them as the dialog does.
BatchFields dictionaryFields(const DictionaryDescriptor &d)
{
    BatchFields f;
    for (const DictionaryField &field : d.fields) {
        switch (field.type) {
        case Type::Key:
            // A Key field offers its name key, an optional distinct name column, and the ID
            // column. The last two carry field.nameKey as their fourth member, tying them to the
            // name key.
            f.header << optional(field.nameKey, BatchType::Reference);
            // The name column is added only when it differs from the name key and is not empty, so
            // no key is declared twice.
            if (field.nameColumn != field.nameKey && !field.nameColumn.isEmpty())
                f.header << BatchField{field.nameColumn, BatchType::Reference, false,
                                       field.nameKey};
            f.header << BatchField{field.column, BatchType::Integer, false, field.nameKey};
            break;
        case Type::Number:
            // Number columns are declared as NumberText rather than Number.
            f.header << optional(field.column, BatchType::NumberText);
            break;
        case Type::Flag:
            f.header << optional(field.column, BatchType::Flag);
            break;
        case Type::Text:
        case Type::Choice:
        case Type::Password:
            f.header << optional(field.column);
            break;
        }
    }
    return f;
}

// The help text lists Key fields by their name key and all others by their column, matching what
// recordValues accepts.
void registerDictionaryOp(const DictionaryDescriptor &d)
{
    QStringList columns;
    for (const DictionaryField &f : d.fields)
        columns << (f.type == Type::Key ? f.nameKey : f.column);
    registerBatchOp(
        d.batchOp,
        QStringLiteral("新增%1：%2；值为新记录的ID").arg(d.title, columns.join(QLatin1Char(','))),
        dictionaryRight(d), dictionaryFields(d),
        [&d](TDM &dm, const QJsonObject &step, QString *value) {
            QVariantMap values;
            const Result found = runGuarded([&] { values = recordValues(dm, d, step); },
                                            QStringLiteral("读取资料出现错误！"));
            if (!found)
                return found;
            qint64 id = 0;
            // id stays 0 unless the save writes it, and *value is set only on success.
            const Result r = saveDictionaryRecord(dm, d, 1, 0, values, &id);
            if (r)
                *value = QString::number(id);
            return r;
        });
}

// A missing key gives 0.0; numeric text is also accepted through the QVariant conversion.
double amount(const QJsonObject &step, const char *key)
{
    return step.value(QString::fromUtf8(key)).toVariant().toDouble();
}

// The account is found by 帐户ID or by 帐户 name or code, and the step value is the account's ID.
Result accountBalanceOp(TDM &dm, const QJsonObject &step, QString *value)
{
    int id = 0;
    const Result found = runGuarded(
        [&] {
            id = referencedId(dm, step, QStringLiteral("帐户表"), QStringLiteral("帐户ID"),
                              QStringLiteral("帐户"), QStringLiteral("无此帐户请检查输入！"));
        },
        QStringLiteral("读取资料出现错误！"));
    if (!found)
        return found;
    const Result r = saveAccountBalance(dm, id, amount(step, "金额"));
    if (r)
        *value = QString::number(id);
    return r;
}

Result counterpartyBalanceOp(TDM &dm, const QJsonObject &step, QString *value)
{
    int id = 0;
    const Result found = runGuarded(
        [&] {
            id = referencedId(dm, step, QStringLiteral("往来单位表"), QStringLiteral("单位ID"),
                              QStringLiteral("往来单位"),
                              QStringLiteral("无此往来单位请检查输入！"));
        },
        QStringLiteral("读取资料出现错误！"));
    if (!found)
        return found;
    // An omitted 应收款 or 应付款 is passed on as 0, because both are optional.
    const Result r =
        saveCounterpartyBalance(dm, id, amount(step, "应收款"), amount(step, "应付款"));
    if (r)
        *value = QString::number(id);
    return r;
}

Result rightsOp(TDM &dm, const QJsonObject &step, QString *value)
{
    int role = 0;
    const Result found = runGuarded(
        [&] {
            role = referencedId(dm, step, QStringLiteral("角色表"), QStringLiteral("角色ID"),
                                QStringLiteral("角色"), QStringLiteral("无此角色代码或名称！"));
        },
        QStringLiteral("读取资料出现错误！"));
    if (!found)
        return found;
    // Only modules of the rights file: a list caption or a stray blank would otherwise become a
    // right of its own in a new category.
    QStringList known;
    // The rights file is read anew on every step, and only its module names are accepted.
    for (const RightsFileEntry &e : readRightsFile(defaultRightsFile()))
        known << e.module;
    QStringList modules;
    // One unknown module fails the whole step before any right is changed.
    for (const QJsonValue &m : step.value(QStringLiteral("模块")).toArray()) {
        if (!known.contains(m.toString()))
            return Result::failure(QStringLiteral("没有这个模块：“%1”").arg(m.toString()));
        modules << m.toString();
    }
    // An absent 有权限 grants the rights.
    const bool granted = step.value(QStringLiteral("有权限")).toBool(true);
    const Result r = setRightsByModule(dm, role, modules, granted);
    if (r)
        *value = QString::number(role);
    return r;
}

Result parametersOp(TDM &dm, const QJsonObject &step, QString *)
{
    // Loading happens inside the guard, so a load failure is returned as a Result like the
    // validation refusals.
    Parameters p;
    const Result read = runGuarded(
        [&] {
            p = loadParameters(dm);
            const auto has = [&](const char *k) { return step.contains(QString::fromUtf8(k)); };
            const auto val = [&](const char *k) {
                return step.value(QString::fromUtf8(k)).toVariant();
            };
            if (has("允许负库存"))
                p.allowNegativeStock = val("允许负库存").toBool();
            if (has("允许修改出库价"))
                p.allowEditOutPrice = val("允许修改出库价").toBool();
            // A refusal here abandons p, so the parameters already changed above are never saved.
            if (has("小数点位数")) {
                // the parameter dialog offers 0 to 8 places
                p.decimals = val("小数点位数").toInt();
                if (p.decimals < 0 || p.decimals > 8)
                    throw Refusal(QStringLiteral("小数点位数应在0到8之间"));
            }
            // Checked before assignment, so a negative limit never reaches p.
            if (has("抹零限额") && val("抹零限额").toDouble() < 0)
                throw Refusal(QStringLiteral("抹零限额不能为负数！"));
            if (has("抹零限额"))
                p.roundOffLimit = val("抹零限额").toDouble();
            if (has("小票头"))
                p.receiptHeader = val("小票头").toString();
            if (has("小票尾"))
                p.receiptFooter = val("小票尾").toString();
            if (has("报表服务器"))
                p.reportServer = val("报表服务器").toString();
            if (has("报表最大延迟秒数"))
                p.reportMaxLagSeconds = val("报表最大延迟秒数").toInt();
            // Either key triggers the lookup, and inside referencedId the ID key wins over the
            // name.
            if (has("零售仓库") || has("零售仓库ID"))
                p.retailWarehouseId = referencedId(
                    dm, step, QStringLiteral("仓库表"), QStringLiteral("零售仓库ID"),
                    QStringLiteral("零售仓库"), QStringLiteral("无此仓库请检查输入！"));
            if (has("零售帐户") || has("零售帐户ID"))
                p.retailAccountId = referencedId(
                    dm, step, QStringLiteral("帐户表"), QStringLiteral("零售帐户ID"),
                    QStringLiteral("零售帐户"), QStringLiteral("无此帐户请检查输入！"));
        },
        QStringLiteral("读取资料出现错误！"));
    if (!read)
        return read;
    // The whole struct is saved, and fields the step did not name keep their loaded values.
    return saveParameters(dm, p);
}

Result companyInfoOp(TDM &dm, const QJsonObject &step, QString *)
{
    CompanyInfo info;
    const Result read =
        runGuarded([&] { info = loadCompanyInfo(dm); }, QStringLiteral("读取资料出现错误！"));
    if (!read)
        return read;
    // Only the company text columns are read; any other key in the step is ignored here. Each
    // value is stored as text.
    for (const QString &c : companyTextColumns()) {
        if (step.contains(c))
            info.texts.insert(c, step.value(c).toVariant().toString());
    }
    return saveCompanyInfo(dm, info);
}

} // namespace

// Descriptors with no batch op name are skipped. The account, role and operator descriptors are
// registered in any case.
void registerMasterDataBatchOps()
{
    for (const DictionaryDescriptor &d : dictionaries()) {
        if (!d.batchOp.isEmpty())
            registerDictionaryOp(d);
    }
    registerDictionaryOp(accountDescriptor());
    registerDictionaryOp(roleDescriptor());
    registerDictionaryOp(operatorDescriptor());
    registerBatchOp(QStringLiteral("account-balance"),
                    QStringLiteral("帐户期初余额：帐户,金额；值为帐户ID"), QStringLiteral("帐户"),
                    {{reference(QStringLiteral("帐户"), true)
                      << required(QStringLiteral("金额"), BatchType::Number)},
                     {}},
                    accountBalanceOp);
    // The ID field carries 往来单位 as its fourth member, as the ID fields built for Key columns do.
    registerBatchOp(QStringLiteral("counterparty-balance"),
                    QStringLiteral("往来单位期初应收应付：往来单位,应收款,应付款；值为单位ID"),
                    QStringLiteral("往来单位"),
                    {{BatchField{QStringLiteral("往来单位"), BatchType::Reference, true, {}},
                      BatchField{QStringLiteral("单位ID"), BatchType::Integer, false,
                                 QStringLiteral("往来单位")},
                      optional(QStringLiteral("应收款"), BatchType::Number),
                      optional(QStringLiteral("应付款"), BatchType::Number)},
                     {}},
                    counterpartyBalanceOp);
    registerBatchOp(QStringLiteral("rights"),
                    QStringLiteral("角色权限：角色,模块[],有权限(默认true)；值为角色ID"),
                    QStringLiteral("角色权限"),
                    {{reference(QStringLiteral("角色"), true)
                      << required(QStringLiteral("模块"), BatchType::TextList)
                      << optional(QStringLiteral("有权限"), BatchType::Bool)},
                     {}},
                    rightsOp);
    registerBatchOp(
        QStringLiteral("parameters"),
        QStringLiteral("系统参数：允许负库存,允许修改出库价,小数点位数,零售仓库,零售帐户,"
                       "抹零限额,小票头,小票尾（只改给出的）"),
        QStringLiteral("系统参数"),
        {{optional(QStringLiteral("允许负库存"), BatchType::Bool),
          optional(QStringLiteral("允许修改出库价"), BatchType::Bool),
          optional(QStringLiteral("小数点位数"), BatchType::Integer),
          optional(QStringLiteral("抹零限额"), BatchType::Number),
          optional(QStringLiteral("小票头")), optional(QStringLiteral("小票尾")),
          optional(QStringLiteral("零售仓库"), BatchType::Reference),
          BatchField{QStringLiteral("零售仓库ID"), BatchType::Integer, false,
                     QStringLiteral("零售仓库")},
          optional(QStringLiteral("零售帐户"), BatchType::Reference),
          BatchField{QStringLiteral("零售帐户ID"), BatchType::Integer, false,
                     QStringLiteral("零售帐户")}},
         {}},
        parametersOp);
    // The declared fields come from the same column list that companyInfoOp reads, so the two stay
    // in step.
    BatchFields company;
    for (const QString &c : companyTextColumns())
        company.header << optional(c);
    registerBatchOp(QStringLiteral("company-info"),
                    QStringLiteral("企业信息：公司名称,电话,传真,地址,邮编,Email,网址,开户银行,"
                                   "银行帐号,税号,联系人,手机（只改给出的）"),
                    QStringLiteral("企业信息"), company, companyInfoOp);
}

} // namespace varelo
