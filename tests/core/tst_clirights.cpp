/*
 * Runs each batch step and command of the built varelo-cli against a shared data set per backend,
 * once as an operator whose role lacks the right a row needs and once as one that holds it. kSetup
 * seeds each set, and cases() lists the rows. prepare() builds a set once per backend and adds a
 * role and an operator for every holder and lacker name the rows produce. runAs() either wraps a
 * step in an all-or-nothing batch file or fills the placeholders of a command's arguments.
 * rights() checks that the lacker is refused with the no-right message and that the holder is not.
 */
#include "admin/rights.h"
#include "batchfixture.h"
#include "clisupport.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace varelo;
using namespace varelo::test;

namespace {

// Stock, a counterparty and an account after the opening of May 2009, a bill waiting for its
// audit and an audited one, the till's settings and a role whose rights a step may change.
const QByteArray kSetup = R"({"steps": [
    {"op": "warehouse", "仓库名称": "主仓库"},
    {"op": "warehouse", "仓库名称": "分仓库"},
    {"op": "product-type", "类别名称": "五金"},
    {"op": "product", "货品编号": "P001", "货品名称": "螺丝", "类别": "五金", "采购价": 3,
     "批发价": 5, "零售价": 8},
    {"op": "product", "货品编号": "P002", "货品名称": "螺栓", "类别": "五金", "采购价": 3},
    {"op": "counterparty", "单位代码": "C01", "单位名称": "华东五金", "供应商": true,
     "客户": true},
    {"op": "currency", "货币代码": "RMB", "货币名称": "人民币"},
    {"op": "account", "帐户代码": "01", "帐户名称": "现金", "帐户类型": "现金",
     "币种": "人民币"},
    {"op": "opening-stock", "仓库": "主仓库", "货品": "P001", "数量": 100, "成本价": 2},
    {"op": "complete-opening", "年度": 2009, "期间": 5, "起始日期": "2009-05-01"},
    {"op": "parameters", "零售仓库": "主仓库", "零售帐户": "现金"},
    {"op": "role", "角色代码": "S1", "角色名称": "样板"},
    {"op": "save-bill", "kind": "入库单", "仓库": "主仓库", "业务类型": "采购入库",
     "date": "2009-05-04", "lines": [{"货品": "P001", "数量": 1, "单价": 2}]},
    {"op": "save-bill", "kind": "入库单", "仓库": "主仓库", "业务类型": "采购入库",
     "date": "2009-05-04", "lines": [{"货品": "P001", "数量": 1, "单价": 2}], "as": "done"},
    {"op": "audit-bill", "kind": "入库单", "bill": "@done"}
]})";

// Who runs a row: the administrator role alone, or the rights named (any one suffices; none:
// every operator).
const char *const kAdministrator = "@管理员";

// One row of the table; its rights decide which operator names prepare() creates, and its step or
// command decides which path runAs() takes.
struct Case
{
    // Also the second half of the data tag, e.g. "sqlite warehouse".
    const char *name;
    const char *rights;       // rights separated by "|"; kAdministrator; "" for none
    const char *step;         // a batch step, or empty for a command
    QStringList command;      // the command's arguments ("DB" stands for the set's name)
    bool stepSucceeds = true; // false: the holder gets past the right and meets a business rule
};

// Built anew on each call; rights_data() stores only the row index, so the order must stay the
// same from call to call.
QList<Case> cases()
{
    // A step whose holder passes the right and the business rules, so the batch fails only at its
    // deliberate second step.
    auto c = [](const char *name, const char *rights, const char *step) {
        return Case{name, rights, step, {}, true};
    };
    // refused after the right by the rules of the opening, the stocktake or the bill
    auto refused = [](const char *name, const char *rights, const char *step) {
        return Case{name, rights, step, {}, false};
    };
    // The step is left empty, which is what sends runAs() down the command path.
    auto cmd = [](const char *name, const char *rights, const QStringList &args) {
        return Case{name, rights, "", args, true};
    };
    // Every step kind (save-bill of each kind) and every command that works on a set. Rows that
    // replace or empty the set come last.
    return {
        c("warehouse", "仓库", R"({"op": "warehouse", "仓库名称": "新库"})"),
        c("department", "部门", R"({"op": "department", "部门代码": "D9", "部门名称": "新部"})"),
        c("employee", "员工", R"({"op": "employee", "员工代码": "E9", "员工姓名": "新人"})"),
        c("project", "项目", R"({"op": "project", "项目代码": "J9", "项目名称": "新项"})"),
        c("memo", "常用摘要", R"({"op": "memo", "摘要代码": "M9", "摘要内容": "新摘要"})"),
        c("settlement-method", "结算方式",
          R"({"op": "settlement-method", "结算方式代码": "S9", "结算方式名称": "新方式"})"),
        c("currency", "币种", R"({"op": "currency", "货币代码": "C9", "货币名称": "新币"})"),
        c("io-type", "出入库类型",
          R"({"op": "io-type", "出入库类型": "新入库", "出入库": "入库"})"),
        c("product-type", "货品类别", R"({"op": "product-type", "类别名称": "新类"})"),
        c("product", "货品资料",
          R"({"op": "product", "货品编号": "X9", "货品名称": "新货", "类别": "五金"})"),
        c("counterparty", "往来单位",
          R"({"op": "counterparty", "单位代码": "C9", "单位名称": "新单位"})"),
        c("account", "帐户", R"({"op": "account", "帐户代码": "A9", "帐户名称": "新帐户",
          "帐户类型": "现金", "币种": "人民币"})"),
        refused("account-balance", "帐户",
                R"({"op": "account-balance", "帐户": "现金", "金额": 5})"),
        refused("counterparty-balance", "往来单位",
                R"({"op": "counterparty-balance", "往来单位": "华东五金", "应收款": 1})"),
        c("role", "角色权限", R"({"op": "role", "角色代码": "R9", "角色名称": "新角色"})"),
        c("rights", "角色权限", R"({"op": "rights", "角色": "样板", "模块": ["仓库"]})"),
        c("operator", "用户设置", R"({"op": "operator", "用户名": "新员", "角色": "样板"})"),
        c("parameters", "系统参数", R"({"op": "parameters", "抹零限额": 1})"),
        c("company-info", "企业信息", R"({"op": "company-info", "电话": "010-1"})"),
        c("cheque-use", "", R"({"op": "cheque-use", "用途代码": "U9", "支票用途": "新用途"})"),
        c("income-expense-type", "",
          R"({"op": "income-expense-type", "收支类型": "新收入", "收支": "收入"})"),
        refused(
            "opening-stock", "期初库存",
            R"({"op": "opening-stock", "仓库": "分仓库", "货品": "P002", "数量": 1, "成本价": 1})"),
        refused("complete-opening", "期初库存设置完成",
                R"({"op": "complete-opening", "年度": 2009, "期间": 5})"),
        c("cancel-opening", "取消期初库存设置完成", R"({"op": "cancel-opening"})"),
        c("start-stocktake", "盘点单", R"({"op": "start-stocktake"})"),
        refused("end-stocktake", "盘点单", R"({"op": "end-stocktake"})"),
        c("pos-sale", "前台零售", R"({"op": "pos-sale", "lines": [{"货品": "P001", "数量": 1}]})"),
        c("save-bill 入库单", "入库单",
          R"({"op": "save-bill", "kind": "入库单", "仓库": "主仓库", "业务类型": "采购入库",
              "lines": [{"货品": "P001", "数量": 1, "单价": 2}]})"),
        c("save-bill 出库单", "出库单",
          R"({"op": "save-bill", "kind": "出库单", "仓库": "主仓库", "业务类型": "领料出库",
              "lines": [{"货品": "P001", "数量": 1}]})"),
        c("save-bill 调拨单", "调拨单",
          R"({"op": "save-bill", "kind": "调拨单", "调出仓库": "主仓库", "调入仓库": "分仓库",
              "lines": [{"货品": "P001", "数量": 1}]})"),
        refused("save-bill 组装拆卸单", "组装拆卸单",
                R"({"op": "save-bill", "kind": "组装拆卸单", "仓库": "主仓库", "类型": "组装",
              "货品": "P002", "数量": 1, "lines": [{"货品": "P001", "数量": 1}]})"),
        c("save-bill 盘点单", "盘点单",
          R"({"op": "save-bill", "kind": "盘点单", "仓库": "主仓库",
              "lines": [{"货品": "P001", "数量": 100}]})"),
        c("save-bill 采购收货单", "采购收货单",
          R"({"op": "save-bill", "kind": "采购收货单", "仓库": "主仓库", "往来单位": "华东五金",
              "lines": [{"货品": "P001", "数量": 1, "单价": 3}]})"),
        c("save-bill 采购退货单", "采购退货单",
          R"({"op": "save-bill", "kind": "采购退货单", "仓库": "主仓库", "往来单位": "华东五金",
              "lines": [{"货品": "P001", "数量": 1, "单价": 3}]})"),
        c("save-bill 销售出货单", "销售出货单",
          R"({"op": "save-bill", "kind": "销售出货单", "仓库": "主仓库", "往来单位": "华东五金",
              "lines": [{"货品": "P001", "数量": 1, "单价": 5}]})"),
        c("save-bill 销售退货单", "销售退货单",
          R"({"op": "save-bill", "kind": "销售退货单", "仓库": "主仓库", "往来单位": "华东五金",
              "lines": [{"货品": "P001", "数量": 1, "单价": 5}]})"),
        refused("save-bill 付款单", "付款单",
                R"({"op": "save-bill", "kind": "付款单", "帐户": "现金", "往来单位": "华东五金",
              "金额": 1})"),
        refused("save-bill 收款单", "收款单",
                R"({"op": "save-bill", "kind": "收款单", "帐户": "现金", "往来单位": "华东五金",
              "金额": 1})"),
        c("audit-bill", "入库单", R"({"op": "audit-bill", "kind": "入库单", "bill": "OPEN"})"),
        c("unaudit-bill", "入库单", R"({"op": "unaudit-bill", "kind": "入库单", "bill": "DONE"})"),
        c("delete-bill", "入库单", R"({"op": "delete-bill", "kind": "入库单", "bill": "OPEN"})"),
        cmd("query of a dictionary", "仓库", {"query", "DB", "仓库表"}),
        cmd("query of bills", "入库单", {"query", "DB", "view入库单子表"}),
        cmd("query of the ledger", "仓库明细表|部门明细表|往来单位明细表|业务类型明细表|商品明细表",
            {"query", "DB", "库存明细表"}),
        cmd("query of operators", kAdministrator, {"query", "DB", "用户表"}),
        cmd("query of rights", kAdministrator, {"query", "DB", "权限表"}),
        cmd("query of layouts", kAdministrator, {"query", "DB", "打印表"}),
        cmd("report", "当前库存表", {"report", "DB", "当前库存表"}),
        cmd("report by its menu caption", "仓库明细表", {"report", "DB", "仓库明细表"}),
        cmd("print of a bill", "入库单",
            {"print", "DB", "入库单", "--bill", "DONE", "--pdf", "PDF"}),
        cmd("print of a list", "仓库", {"print", "DB", "仓库表", "--pdf", "PDF"}),
        cmd("month-end", "月终结存",
            {"month-end", "DB", "--year", "2009", "--period", "6", "--date", "2009-05-31"}),
        cmd("cancel-month-end", "取消月终结存", {"cancel-month-end", "DB"}),
        cmd("backup", "数据备份", {"backup", "DB", "BACKUP"}),
        cmd("backups", "数据备份|数据恢复", {"backups", "DB"}),
        cmd("restore", "数据恢复", {"restore", "DB", "BACKUP"}),
        cmd("initialise", "系统初始化", {"initialise", "DB", "--yes"}),
    };
}

// The operator who holds a row's rights (the first) and the one who lacks them (every other
// right of the rights file), by name.
QString holderName(const Case &c)
{
    const QString rights = QString::fromUtf8(c.rights);
    if (rights == QString::fromUtf8(kAdministrator))
        return QStringLiteral("管理员");
    // "仓库明细表|部门明细表" gives "有仓库明细表", and an empty rights string gives "有无权", an operator that
    // prepare() grants nothing.
    return QStringLiteral("有") +
           (rights.isEmpty() ? QStringLiteral("无权") : rights.section('|', 0, 0));
}

// "仓库明细表|部门明细表|…" gives "无仓库明细表等" and "入库单" gives "无入库单"; only called for rows with rights, since
// an empty string would yield the bare "无".
QString lackerName(const Case &c)
{
    const QString rights = QString::fromUtf8(c.rights);
    if (rights == QString::fromUtf8(kAdministrator))
        return QStringLiteral("全权");
    const QStringList needed = rights.split('|');
    return QStringLiteral("无") + needed.first() +
           (needed.size() > 1 ? QStringLiteral("等") : QString());
}

} // namespace

// Every batch step and command through the built varelo-cli, once by an operator whose role
// holds exactly the right of the window that does the same work and once by one whose role
// holds every right but that one.
class TestCliRights : public QObject
{
    Q_OBJECT

    struct Set
    {
        // Shared so that the Set can be copied out of m_sets (as rights() does) without moving the
        // data module.
        std::shared_ptr<TDM> dm;
        // The set's database name, substituted for "DB" and passed to the binary.
        QString db;
        QString open; // an unaudited 入库单
        QString done; // an audited one
    };
    // Keyed by backend name; later rows reuse the set, so each step must leave it as it found it.
    QHash<QString, Set> m_sets;
    // Backends whose preparation failed, so that every later row fails at once without building
    // again.
    QSet<QString> m_failed;
    // Holds step.json, out.pdf and the backup file for every row.
    QTemporaryDir m_dir;

    // The set of a backend with an operator for each side of every row.
    bool prepare(const ServerInfo &server, const QString &backend)
    {
        if (m_sets.contains(backend))
            return true;
        if (m_failed.contains(backend))
            return false;
        m_failed.insert(backend); // until the set is ready
        Set s;
        auto dm = freshTDM(server, &s.db);
        if (!dm)
            return false;
        Result r = runBatchText(*dm, kSetup);
        if (!r) {
            qWarning() << r.message << r.detail;
            return false;
        }
        // kSetup saves two 入库单 and audits only the second ("@done"), so each query finds exactly
        // one bill.
        s.open = sql::scalar(dm->conn(), "select 单号 from 入库单 where 审核=0").toString();
        s.done = sql::scalar(dm->conn(), "select 单号 from 入库单 where 审核=1").toString();
        QStringList all;
        // Every module of the rights file; lacker roles get this list minus the rights a row
        // needs.
        for (const RightsFileEntry &e : readRightsFile(defaultRightsFile()))
            all << e.module;
        // operators without a password, each with a role of its own name
        QStringList steps;
        // Names repeat across rows (the three bill rows all use "有入库单" and "无入库单"), so each role
        // and operator is added once.
        QSet<QString> made;
        // Numbers the role codes T1, T2, … in order of first use.
        int n = 0;
        auto role = [&](const QString &name, const QStringList &granted) {
            // Administrator rows run as 管理员, for which this batch makes no role or operator.
            if (made.contains(name) || name == QStringLiteral("管理员"))
                return;
            made.insert(name);
            ++n;
            steps << QStringLiteral(R"({"op": "role", "角色代码": "T%1", "角色名称": "%2"})")
                         .arg(n)
                         .arg(name);
            // With nothing granted, e.g. for "有无权", no rights step is added and the role holds no
            // rights.
            if (!granted.isEmpty())
                steps << QString::fromUtf8(
                    QJsonDocument(QJsonObject{{"op", "rights"},
                                              {"角色", name},
                                              {"模块", QJsonArray::fromStringList(granted)}})
                        .toJson(QJsonDocument::Compact));
            // The operator takes its role's name and is given no password.
            steps
                << QStringLiteral(R"({"op": "operator", "用户名": "%1", "角色": "%1"})").arg(name);
        };
        for (const Case &c : cases()) {
            const QString rights = QString::fromUtf8(c.rights);
            // Only the lacker 全权 is made, holding every right; the holder is 管理员 itself.
            if (rights == QString::fromUtf8(kAdministrator)) {
                role(lackerName(c), all);
                continue;
            }
            // Skipping empty parts turns "" into an empty list, so a rights-free row gets only
            // "有无权" and no lacker.
            const QStringList needed = rights.split('|', Qt::SkipEmptyParts);
            // The holder gets only the first right, which shows that any one of the listed rights
            // suffices; for the ledger query it holds 仓库明细表 alone.
            role(holderName(c), needed.mid(0, 1));
            if (!needed.isEmpty()) {
                // Every listed right is removed, so the lacker holds none of the alternatives.
                QStringList others = all;
                for (const QString &x : needed)
                    others.removeAll(x);
                role(lackerName(c), others);
            }
        }
        // All roles, rights and operators are added in one batch.
        r = runBatchText(*dm, "{\"steps\": [" + steps.join(QLatin1Char(',')).toUtf8() + "]}");
        if (!r) {
            qWarning() << r.message << r.detail;
            return false;
        }
        // Ownership moves from the unique pointer to the shared one the Set needs.
        s.dm = std::shared_ptr<TDM>(dm.release());
        m_sets.insert(backend, s);
        m_failed.remove(backend);
        return true;
    }

    // Runs a row as `op`; a step runs as the first of an all-or-nothing batch whose second step
    // fails, so what it does is undone and the next rows find the set as it was.
    int runAs(const ServerInfo &server, const Set &s, const Case &c, const QString &op,
              QString *out, QString *err)
    {
        // The child gets the test's environment with VARELO_PASSWORD set empty and
        // VARELO_OPERATOR_PASSWORD removed.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VARELO_PASSWORD"), QString());
        env.remove(QStringLiteral("VARELO_OPERATOR_PASSWORD"));
        // A non-empty step takes the batch path; otherwise the command path.
        if (qstrlen(c.step) > 0) {
            QString step = QString::fromUtf8(c.step);
            // The placeholders OPEN and DONE become the unaudited and the audited bill numbers
            // found by prepare().
            step.replace(QStringLiteral("OPEN"), s.open).replace(QStringLiteral("DONE"), s.done);
            const QString path = m_dir.filePath(QStringLiteral("step.json"));
            QFile f(path);
            // -1 fails the caller's checks: the lacker's stderr will lack the refusal and the
            // holder's needs rc >= 0.
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return -1;
            // The operator is named inside the batch file, not on the command line as for
            // commands.
            f.write((QStringLiteral(R"({"operator": "%1", "steps": [%2, {"op": "未完"}]})")
                         .arg(op, step))
                        .toUtf8());
            f.close();
            return runCliBinary(server, {"batch", s.db, path, "--all-or-nothing"}, out, err, env);
        }
        // DB, DONE, PDF and BACKUP are replaced; any other argument passes through unchanged.
        QStringList args = c.command;
        for (QString &a : args) {
            if (a == QLatin1String("DB"))
                a = s.db;
            else if (a == QLatin1String("DONE"))
                a = s.done;
            else if (a == QLatin1String("PDF"))
                a = m_dir.filePath(QStringLiteral("out.pdf"));
            else if (a == QLatin1String("BACKUP"))
                a = m_dir.filePath(s.db + QStringLiteral(".VRL"));
        }
        // The operator is appended after the command's own arguments.
        return runCliBinary(server, args << "--operator" << op, out, err, env);
    }

private slots:
    // Every row writes into this directory, so the whole run needs it.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    // Dropping the sets releases their data modules.
    void cleanupTestCase() { m_sets.clear(); }

    // One row for each backend and each case, holding the case's index into cases().
    void rights_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("row");
        for (const QString backend : {"sqlite", "postgresql"}) {
            const QList<Case> all = cases();
            for (int i = 0; i < all.size(); ++i)
                QTest::addRow("%s %s", qPrintable(backend), all.at(i).name) << backend << i;
        }
    }
    void rights()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(int, row);
        QVERIFY(prepare(server, backend));
        const Set s = m_sets.value(backend);
        const Case c = cases().at(row);
        const QString noRight = QStringLiteral("无此项目操作权限！");
        QString out, err;
        // Rows with no rights have no lacker, since every operator may run them.
        if (qstrlen(c.rights) > 0) {
            const int rc = runAs(server, s, c, lackerName(c), &out, &err);
            // The lacker must exit non-zero with the refusal message in stderr.
            QVERIFY2(rc != 0 && err.contains(noRight), qPrintable(out + err));
            // A refused print must not leave a PDF behind.
            QVERIFY2(!QFileInfo::exists(m_dir.filePath("out.pdf")), "printed without the right");
        }
        out.clear();
        err.clear();
        const int rc = runAs(server, s, c, holderName(c), &out, &err);
        // Refused rows may fail on a business rule, so the holder is held only to a started
        // process and the absence of the refusal.
        QVERIFY2(rc >= 0 && !err.contains(noRight), qPrintable(out + err));
        // Refused rows stop at step one, so only the rows that get past it are checked for the
        // second step.
        if (qstrlen(c.step) > 0 && c.stepSucceeds) // the batch ended at the failing second step
            QVERIFY2(err.contains(QStringLiteral("第2步")), qPrintable(out + err));
        // Removed so that the next row's lacker check starts with no PDF.
        QFile::remove(m_dir.filePath("out.pdf"));
    }
};

QTEST_GUILESS_MAIN(TestCliRights)
#include "tst_clirights.moc"
