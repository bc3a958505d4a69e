/*
 * Exercises account-set creation end to end against both backends: running a script split on GO
 * lines, the schema and seed rows a new set gets, the constraints that schema enforces, refused
 * input, and catalogue edits. The helpers at the top hold the table and view column lists the
 * program relies on. columnsOf reads a column set through a zero-row select, missingColumns
 * compares it with such a list, and canQuery tells whether an object can be read at all. copyTree
 * and ShareOverride let a test run creation against an altered copy of the share directory and
 * then restore the environment.
 */
#include "accountsetfixture.h"
#include "data/sql.h"
#include "data/transaction.h"
#include "startup/catalogue.h"
#include "testsupport.h"
#include "util/password.h"
#include "util/paths.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

using namespace varelo;
using namespace varelo::test;

namespace {

// Column lists the program relies on, by table.
const QMap<QString, QString> &requiredTableColumns()
{
    // Built once, on the first call, by an immediately invoked lambda held in a function-local
    // static, so later calls return the same map. Each value is a comma-separated list that
    // createdSchema splits on ',' and checks name by name. A blank after a comma would therefore
    // become part of the column name.
    static const QMap<QString, QString> m = [] {
        QMap<QString, QString> t;
        t["企业信息表"] =
            "ID,公司名称,电话,传真,地址,邮编,Email,网址,开户银行,银行帐号,税号,联系人,"
            "手机,当前年度,当前期间,期初,盘点";
        t["参数表"] =
            "ID,允许负库存,允许修改出库价,小数点位数,零售仓库ID,零售帐户ID,抹零限额,小票头,小票尾";
        t["帐套信息表"] = "年度,期间,起始日期,终止日期";
        t["系统日志"] = "ID,时间,模块,操作,用户";
        t["角色表"] = "ID,角色代码,角色名称,排序";
        t["权限表"] = "ID,角色ID,模块名称,有权限,类别";
        t["用户表"] = "ID,用户名,密码,角色ID,排序";
        t["部门表"] = "ID,部门代码,部门名称,排序";
        t["员工表"] = "ID,员工代码,员工姓名,部门ID,排序";
        t["项目表"] = "ID,项目代码,项目名称,排序";
        t["常用摘要表"] = "ID,摘要代码,摘要内容,排序";
        t["结算方式表"] = "ID,结算方式代码,结算方式名称,排序";
        t["支票用途表"] = "ID,用途代码,支票用途,排序";
        t["币种表"] = "ID,货币代码,货币名称,货币符号,货币汇率,排序";
        t["出入库类型表"] = "ID,出入库类型,出入库,排序";
        t["收支类型表"] = "ID,收支类型,收支,排序";
        t["仓库表"] = "ID,仓库名称,负责人,地址,电话,排序";
        t["往来单位表"] =
            "ID,单位代码,单位名称,单位地址,开户银行,银行帐号,电话,传真,邮编,供应商,客户,"
            "外协厂商,排序";
        t["货品类别表"] = "ID,类别名称,排序";
        t["货品表"] =
            "ID,货品编号,货品名称,类别ID,条形码,规格,型号,颜色,单位,库存上限,库存下限,体积,"
            "重量,材质,等级,生产厂家,停用,备注,采购价,批发价,零售价,排序";
        t["帐户表"] = "ID,帐户代码,帐户名称,帐户类型,开户银行,银行帐号,排序,币种ID";
        t["当前帐户表"] = "ID,帐户ID,金额";
        t["帐户收支明细表"] =
            "ID,单号,日期,年度,期间,部门ID,帐户ID,往来单位ID,操作员ID,收支类型,收支,"
            "收入金额,支出金额,收入抹零,支出抹零,备注";
        t["当前应收应付表"] = "ID,单位ID,应收款,应付款";
        // The chained assignment gives 日记帐 and 对帐单 the same column list.
        t["日记帐"] = t["对帐单"] =
            "ID,帐户ID,年度,期间,日期,借方金额,贷方金额,已勾对,项目ID,结算方式ID";
        t["期初库存表"] = "ID,仓库ID,货品ID,数量,成本价,金额,排序";
        t["库存明细表"] =
            "ID,年度,期间,主表ID,子表ID,IOFlag,业务类型,单号,日期,部门ID,仓库ID,操作员ID,"
            "往来单位ID,业务员ID,货品ID,入库数量,入库单价,入库金额,出库数量,出库单价,"
            "出库金额,销售单价,销售金额,销售折扣,退货单价,退货金额,结存数量,结存单价,结存金额";
        t["库存汇总表"] =
            "年度,期间,仓库ID,货品ID,期初数量,期初金额,入库数量,入库金额,出库数量,出库金额,"
            "结存数量,结存金额";
        t["当前库存表"] = "仓库ID,货品ID,数量,金额";
        // head ends with a comma and audit starts with one, so concatenating them gives a
        // well-formed list. For example, head + "部门ID,仓库ID,往来单位ID,业务类型,总金额" + audit yields
        // "ID,单号,日期,操作员ID,备注,年度,期间,部门ID,…,总金额,审核,审核人,审核日期".
        const QString head = "ID,单号,日期,操作员ID,备注,年度,期间,";
        const QString audit = ",审核,审核人,审核日期";
        const QString line = "ID,单号,货品ID,数量,单价,金额,备注,排序";
        for (const char *h : {"入库单", "出库单", "盘点单"})
            t[h] = head + "部门ID,仓库ID,往来单位ID,业务类型,总金额" + audit;
        t["调拨单"] = head + "部门ID,调出仓库ID,调入仓库ID,往来单位ID,业务类型,总金额" + audit;
        t["组装拆卸单"] = head + "部门ID,仓库ID,往来单位ID,业务类型,货品ID,数量,单价,金额" + audit;
        for (const char *h : {"采购收货单", "采购退货单", "销售出货单", "销售退货单"})
            t[h] = head + "部门ID,仓库ID,往来单位ID,业务员ID,业务类型,总金额" + audit;
        for (const char *h : {"付款单", "收款单"})
            t[h] = head + "部门ID,帐户ID,往来单位ID,金额,收支类型" + audit;
        // POS单 takes head but no audit suffix, so no audit columns are required for it.
        t["POS单"] = head + "帐户ID,仓库ID,往来单位ID,总金额,抹零金额,应收金额,折扣金额,单据类型";
        // Six line tables share the plain line list. 盘点单子表, the two sales line tables and POS单子表
        // are set separately below because they carry extra columns.
        for (const char *h :
             {"入库单", "出库单", "调拨单", "组装拆卸单", "采购收货单", "采购退货单"})
            t[QString(h) + "子表"] = line;
        t["盘点单子表"] = line + ",帐面数量,帐面金额";
        t["销售出货单子表"] = t["销售退货单子表"] = line + ",成本价,成本金额";
        t["POS单子表"] = "ID,单号,货品ID,数量,单价,折扣,实价,金额,成本价,成本金额,排序";
        t["表格宽度"] = "ID,名称,列数,列宽";
        t["表格显示"] = "ID,表名,字段,显示名称,显示";
        t["FormInfo"] = "ID,formname,left,top,width,height";
        t["打印表"] = "ID,类别,样式名称,文件,系统,固定行打印,固定行数";
        return t;
    }();
    return m;
}

// One expected view: its name, the table whose columns it must all carry, and the columns it adds
// on top.
struct ViewSpec
{
    QString view;
    QString base; // every column of this table shows in the view (empty: none)
    // Comma-separated columns the view must have in addition to those taken from base.
    QString names;
};

const QList<ViewSpec> &requiredViews()
{
    // The same build-once pattern as requiredTableColumns. Views are checked in the order they are
    // appended.
    static const QList<ViewSpec> v = [] {
        QList<ViewSpec> l;
        for (const char *h : {"入库单", "出库单", "盘点单"})
            l.append({QString("view") + h, h, "部门,仓库,往来单位,操作员"});
        l.append(
            {"view组装拆卸单", "组装拆卸单", "部门,仓库,往来单位,操作员,货品编号,货品名称,单位"});
        l.append({"view调拨单", "调拨单", "部门,调出仓库,调入仓库,往来单位,操作员"});
        for (const char *h : {"采购收货单", "采购退货单", "销售出货单", "销售退货单"})
            l.append({QString("view") + h, h, "部门,仓库,往来单位,操作员,业务员"});
        for (const char *h : {"付款单", "收款单"})
            l.append({QString("view") + h, h, "部门,往来单位,操作员,帐户"});
        l.append({"viewPOS单", "POS单", "仓库,帐户,收银员"});
        // Each of the ten line tables gets a view named "view" + table, which must add the product
        // description columns to all of that table's own columns.
        for (const char *h : {"入库单", "出库单", "调拨单", "组装拆卸单", "盘点单", "采购收货单",
                              "采购退货单", "销售出货单", "销售退货单", "POS单"}) {
            const QString t = QString(h) + "子表";
            l.append({"view" + t, t, "货品编号,货品名称,单位,规格,型号,条形码"});
        }
        l.append({"view库存明细表", "库存明细表",
                  "部门,仓库,操作员,业务员,对方单位,货品编号,货品名称,类别,单位"});
        l.append({"view库存汇总表", "库存汇总表", "仓库名称,货品名称,类别"});
        l.append({"view当前库存表", "当前库存表", "仓库名称,货品编号,货品名称,单位,类别"});
        l.append({"view期初库存表", "期初库存表", "仓库名称,货品编号,货品名称,单位,类别"});
        // With an empty base, only the listed names are required. For these views no table's full
        // column set is checked.
        l.append({"view物资超储表", "", "货品ID,仓库,类别"});
        l.append({"view物资短缺表", "", "货品ID,仓库,类别"});
        l.append({"view货品表", "货品表", "类别"});
        l.append({"view员工表", "员工表", "所属部门"});
        // view用户表 lists its columns explicitly. createdSchema separately checks that 密码 is not
        // among them.
        l.append({"view用户表", "", "ID,用户名,角色ID,排序,角色"});
        l.append({"view帐户表", "帐户表", "币种"});
        l.append({"view当前帐户表", "当前帐户表", "帐户"});
        l.append({"view当前应收应付表", "当前应收应付表", "往来单位"});
        l.append({"view帐户收支明细表", "帐户收支明细表", "部门,帐户,对方单位"});
        l.append({"view参数表", "参数表", "零售仓库,零售帐户"});
        return l;
    }();
    return v;
}

// "where 1=0" returns no rows, but the result's record still carries the column names, so the same
// call works for tables and views. The object name goes into the SQL as written, so callers pass
// names taken from the schema.
QSqlRecord columnsOf(Connection &conn, const QString &object)
{
    return sql::select(conn, "select * from " + object + " where 1=0").record();
}

// Collects the wanted names that rec lacks, in wanted order, and joins them with commas. An empty
// string means all of them are present, which the callers test with isEmpty.
QString missingColumns(const QSqlRecord &rec, const QStringList &wanted)
{
    QStringList missing;
    for (const QString &c : wanted) {
        if (rec.indexOf(c) < 0)
            missing << c;
    }
    return missing.join(',');
}

// Returns only whether the count query executes. A missing table or view yields false, and the
// query's error is not reported.
bool canQuery(Connection &conn, const QString &object)
{
    QSqlQuery q(conn.db());
    return q.exec("select count(*) from " + object);
}

// Walks every file below from, including subdirectories, and recreates it at the same relative
// path under to. The target directory is made first because QFile::copy does not create parent
// directories.
void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        // For example, from/db/db.sql becomes to/db/db.sql.
        const QString dst = to + "/" + QDir(from).relativeFilePath(src);
        QDir().mkpath(QFileInfo(dst).absolutePath());
        QFile::copy(src, dst);
    }
}

// Sets VARELO_SHARE for the lifetime of the object.
class ShareOverride
{
public:
    // Records both the old value and whether the variable was set before overwriting it. This lets
    // the destructor tell "unset" apart from "set to an empty value".
    explicit ShareOverride(const QString &dir)
        : m_old(qgetenv("VARELO_SHARE"))
        , m_had(qEnvironmentVariableIsSet("VARELO_SHARE"))
    {
        qputenv("VARELO_SHARE", dir.toUtf8());
    }
    // Restores the previous value, or unsets the variable when it was not set before, so later
    // tests see the environment as it was.
    ~ShareOverride()
    {
        if (m_had)
            qputenv("VARELO_SHARE", m_old);
        else
            qunsetenv("VARELO_SHARE");
    }

private:
    QByteArray m_old;
    bool m_had;
};

} // namespace

// The master catalogue and the creation of account sets, on both backends.
class TestAccountSet : public QObject
{
    Q_OBJECT

private slots:
    void scriptBatches_data();
    void scriptBatches();
    // Tests whose only data is the backend take their rows from test::addBackendColumn. The others
    // build a backend column themselves, always as the first column.
    void createdSchema_data() { test::addBackendColumn(); }
    void createdSchema();
    void seedRows_data() { test::addBackendColumn(); }
    void seedRows();
    void schemaRules_data() { test::addBackendColumn(); }
    void schemaRules();
    void refusedInput_data();
    void refusedInput();
    void existingDatabaseUntouched_data() { test::addBackendColumn(); }
    void existingDatabaseUntouched();
    void takenNumberCreatesNothing_data() { test::addBackendColumn(); }
    void takenNumberCreatesNothing();
    void failedCreationRemovesDatabase_data();
    void failedCreationRemovesDatabase();
    void modifyRemoveMakeDefault_data() { test::addBackendColumn(); }
    void modifyRemoveMakeDefault();
    // Takes no data rows; it builds its own embedded server in a temporary directory.
    void embeddedMasterCreatedOnce();
};

// Each of the nine cases is added once per backend, giving eighteen rows.
void TestAccountSet::scriptBatches_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("rows"); // rows of table a afterwards, -1: table absent

    // A local table of cases; ok is the expected Result.ok, and rows follows the convention of the
    // rows column above.
    const struct
    {
        const char *name;
        const char *script;
        bool ok;
        int rows;
    } cases[] = {
        {"last line GO", "create table a (x integer)\nGO\ninsert into a values (1)\nGO", true, 1},
        {"last line GO with line break",
         "create table a (x integer)\nGO\ninsert into a values (1)\nGO\n", true, 1},
        {"no final GO", "create table a (x integer)\nGO\ninsert into a values (1)", true, 1},
        {"lines joined",
         "create table a (\nx integer,\ny integer\n)\nGO\ninsert into a\nvalues (1, 2)\nGO", true,
         1},
        {"go in any case with blanks",
         "create table a (x integer)\n  go \r\ninsert into a values (1)\nGo", true, 1},
        {"line comment swallows the rest of its batch",
         "create table a (x integer)\nGO\ninsert into a values (1) -- one\ninsert into a values "
         "(2)\nGO",
         true, 1},
        {"tokens expanded",
         "create table a ({{ID}}, d {{DATE}}, t {{DATETIME}})\nGO\ninsert into a (d, t) values "
         "('2024-01-31', '2024-01-31 10:00:00')\nGO\ninsert into a (ID, d) values (7, "
         "'2024-02-01')\nGO",
         true, 2},
        {"two GO lines fail and leave nothing",
         "create table a (x integer)\nGO\nGO\ninsert into a values (1)\nGO", false, -1},
        {"failing batch leaves nothing",
         "create table a (x integer)\nGO\ninsert into a values (1)\nGO\n"
         "insert into missing_table values (1)\nGO",
         false, -1},
    };
    // Row tags read like "sqlite: last line GO".
    for (const char *backend : {"sqlite", "postgresql"}) {
        for (const auto &c : cases)
            QTest::newRow(qPrintable(QString("%1: %2").arg(backend, c.name)))
                << QString(backend) << QString::fromUtf8(c.script) << c.ok << c.rows;
    }
}

// Runs one script through runCreationScript in a freshly created database, then checks the success
// flag, the detail on failure, and the state of table a, before dropping the database.
void TestAccountSet::scriptBatches()
{
    VARELO_TEST_SERVER(server);
    QFETCH(QString, script);
    QFETCH(bool, ok);
    QFETCH(int, rows);

    VARELO_TEST_CATALOGUE(server);
    const QString name = test::uniqueDbName();
    QVERIFY(cat.createDatabase(name).ok);
    {
        auto conn = Connection::open(server, name, &error);
        QVERIFY2(conn, qPrintable(error));
        const Result r = runCreationScript(*conn, script);
        QCOMPARE(r.ok, ok);
        // A failure must explain itself in detail, not only through the flag.
        if (!ok)
            QVERIFY(!r.detail.isEmpty());
        // The failing cases expect rows -1, so any failure must leave no table a behind, even when
        // its create batch ran first.
        if (rows < 0) {
            QVERIFY(!canQuery(*conn, "a"));
        } else {
            QCOMPARE(sql::scalar(*conn, "select count(*) from a").toInt(), rows);
        }
        // In the token case, the first insert takes identity 1 and the second inserts an explicit
        // 7. That gives a count of 2, a minimum of 1 and a maximum of 7.
        if (script.contains("{{ID}}")) {
            // identity numbering and explicit IDs
            QCOMPARE(sql::scalar(*conn, "select min(ID) from a").toInt(), 1);
            QCOMPARE(sql::scalar(*conn, "select max(ID) from a").toInt(), 7);
        }
    }
    QVERIFY(cat.dropDatabase(name).ok);
}

// Creates a set through the catalogue with a progress callback. It then checks the message, the
// progress sequence and the catalogue row. After that it checks that every object db.sql creates
// can be queried, and that the required tables and views carry their columns.
void TestAccountSet::createdSchema()
{
    VARELO_TEST_SERVER(server);
    VARELO_TEST_CATALOGUE(server);
    const QString name = test::uniqueDbName();

    QList<int> steps;
    int total = 0;
    const Result r =
        cat.create(rowFor(name, "测试'公司;一"), [&](int done, int all, const QString &) {
            steps << done;
            total = all;
        });
    QVERIFY2(r.ok, qPrintable(r.detail));
    QCOMPARE(r.message, name + "保存成功!");
    // At least ten progress reports, strictly increasing, with the last equal to the total passed
    // alongside it.
    QVERIFY(steps.size() >= 10);
    QCOMPARE(steps.last(), total);
    for (int i = 1; i < steps.size(); ++i)
        QVERIFY(steps.at(i) > steps.at(i - 1));

    const auto row = catalogueRow(cat, name);
    QVERIFY(row);
    // The stored number is the last 20 characters of the database name; a 25-character name, for
    // example, keeps characters 6 to 25.
    QCOMPARE(row->no, name.right(20));
    QCOMPARE(row->name, QString("测试'公司;一"));
    QCOMPARE(row->kind, QString("进销存"));
    QVERIFY(!row->isDefault);

    auto conn = Connection::open(server, name, &error);
    QVERIFY2(conn, qPrintable(error));

    // Everything the script creates can be read.
    QFile f(sharePath("db/db.sql"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(f.readAll());
    // Captures the name after "create table" or "create view", in any letter case, stopping at
    // whitespace or '('. For example, "create table 部门表 (" captures 部门表.
    static const QRegularExpression created("create\\s+(?:table|view)\\s+([^\\s(]+)",
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList objects;
    for (auto it = created.globalMatch(script); it.hasNext();)
        objects << it.next().captured(1);
    // Requiring more than 80 names guards against a pattern that matches almost nothing and so
    // checks almost nothing.
    QVERIFY(objects.size() > 80);
    for (const QString &o : objects)
        QVERIFY2(canQuery(*conn, o), qPrintable(o));

    // Every table and view the program relies on, with its columns.
    const auto &tables = requiredTableColumns();
    // Each required table must be created by the script and must have every listed column.
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        QVERIFY2(objects.contains(it.key()), qPrintable(it.key()));
        const QString missing = missingColumns(columnsOf(*conn, it.key()), it.value().split(','));
        QVERIFY2(missing.isEmpty(), qPrintable(it.key() + ": " + missing));
    }
    for (const ViewSpec &v : requiredViews()) {
        QVERIFY2(objects.contains(v.view), qPrintable(v.view));
        const QSqlRecord rec = columnsOf(*conn, v.view);
        // The view must carry its own listed names plus every column of its base table, as read
        // from the database rather than from the list above.
        QStringList wanted = v.names.split(',');
        if (!v.base.isEmpty()) {
            const QSqlRecord base = columnsOf(*conn, v.base);
            for (int i = 0; i < base.count(); ++i)
                wanted << base.fieldName(i);
        }
        const QString missing = missingColumns(rec, wanted);
        QVERIFY2(missing.isEmpty(), qPrintable(v.view + ": " + missing));
    }
    // The operator view never carries the password hash to a grid.
    QCOMPARE(columnsOf(*conn, "view用户表").indexOf("密码"), -1);
}

// Checks the rows a new set is seeded with, including the identity numbering after an explicit ID,
// the admin password hash and the rows copied from the template files.
void TestAccountSet::seedRows()
{
    VARELO_TEST_SERVER(server);
    const QString name = test::createAccountSet(server);
    QVERIFY(!name.isEmpty());
    QString error;
    auto conn = Connection::open(server, name, &error);
    QVERIFY2(conn, qPrintable(error));
    Connection &c = *conn;

    // Returns the single row, or an empty map when the query yields zero or several rows. In that
    // case val returns an invalid QVariant and the comparisons fail.
    auto one = [&](const QString &s) {
        const auto rows = sql::rows(c, s);
        return rows.size() == 1 ? rows.first() : QVariantMap();
    };
    // Looks the key up ignoring case, because PostgreSQL folds unquoted column names to lower
    // case; "ID", for example, may come back as "id".
    auto val = [](const QVariantMap &m, const QString &k) {
        for (auto it = m.begin(); it != m.end(); ++it) {
            if (it.key().compare(k, Qt::CaseInsensitive) == 0)
                return it.value();
        }
        return QVariant();
    };

    QVariantMap retail = one("select ID,单位代码,单位名称,客户,排序 from 往来单位表");
    QCOMPARE(val(retail, "ID").toInt(), 0);
    QCOMPARE(val(retail, "单位代码").toString(), QString("0000"));
    QCOMPARE(val(retail, "单位名称").toString(), QString("零售客户"));
    QCOMPARE(val(retail, "客户").toInt(), 1);
    QCOMPARE(val(retail, "供应商").toInt(), 0);
    // the identity continues after the explicit ID 0
    qint64 id = -1;
    const Result ins = runTransaction(
        c,
        [&] {
            // The call runs inside runTransaction; id is read only after the Result reports ok.
            id = sql::insert(c, "insert into 往来单位表(单位代码,单位名称) values(?,?)",
                             {"0001", "甲"});
        },
        "x");
    QVERIFY2(ins.ok, qPrintable(ins.detail));
    QCOMPARE(id, qint64(1));

    QVariantMap company = one("select 公司名称,期初,盘点,当前年度,当前期间 from 企业信息表");
    QCOMPARE(val(company, "公司名称").toString(), QString("Varelo公司"));
    QCOMPARE(val(company, "期初").toInt(), 0);
    QCOMPARE(val(company, "盘点").toInt(), 0);
    QCOMPARE(val(company, "当前期间").toInt(), 0);

    QVariantMap params = one("select 允许负库存,小数点位数,允许修改出库价 from 参数表");
    QCOMPARE(val(params, "允许负库存").toInt(), 1);
    QCOMPARE(val(params, "小数点位数").toInt(), 2);
    QCOMPARE(val(params, "允许修改出库价").toInt(), 1);

    QVariantMap role = one("select ID,角色代码,角色名称 from 角色表");
    QCOMPARE(val(role, "ID").toInt(), 1);
    QCOMPARE(val(role, "角色代码").toString(), QString("001"));
    QCOMPARE(val(role, "角色名称").toString(), QString("系统管理员"));

    QVariantMap user = one("select 用户名,密码,角色ID,排序 from 用户表");
    QCOMPARE(val(user, "用户名").toString(), QString("管理员"));
    QCOMPARE(val(user, "角色ID").toInt(), 1);
    const QString hash = val(user, "密码").toString();
    QVERIFY(!hash.isEmpty());
    // The seeded administrator's hash must verify against the empty password and reject any other.
    QVERIFY(verifyPassword(hash, ""));
    QVERIFY(!verifyPassword(hash, "x"));

    // Joins the first three columns of each row with '/', for example "采购入库/入库/1", so the whole
    // table can be compared as one list.
    auto pairs = [&](const QString &s) {
        QStringList out;
        QSqlQuery q = sql::select(c, s);
        while (q.next())
            out << q.value(0).toString() + "/" + q.value(1).toString() + "/" +
                       q.value(2).toString();
        return out;
    };
    // Ordering by 排序 makes the list order deterministic on both backends.
    QCOMPARE(pairs("select 出入库类型,出入库,排序 from 出入库类型表 order by 排序"),
             QStringList({"采购入库/入库/1", "销售退货/入库/2", "完工入库/入库/3",
                          "采购退货/出库/4", "销售出货/出库/5", "领料出库/出库/6"}));
    QCOMPARE(pairs("select 收支类型,收支,排序 from 收支类型表 order by 排序"),
             QStringList({"交房租/支出/1", "支付工资/支出/2", "交电话费/支出/3", "交水电费/支出/4",
                          "付货款/支出/5", "收货款/收入/6", "股票收益/收入/7"}));

    QVariantMap currency = one("select ID,货币代码,货币名称,货币符号,货币汇率,排序 from 币种表");
    QCOMPARE(val(currency, "货币代码").toString(), QString("RMB"));
    QCOMPARE(val(currency, "货币名称").toString(), QString("人民币"));
    QCOMPARE(val(currency, "货币符号").toString(), QString("￥"));
    QCOMPARE(val(currency, "货币汇率").toDouble(), 1.0);
    // Read through the view, so 币种 must be resolved from 币种ID to the seeded currency's name.
    QVariantMap account = one("select 帐户代码,帐户名称,帐户类型,排序,币种ID,币种 from view帐户表");
    QCOMPARE(val(account, "帐户代码").toString(), QString("XJ"));
    QCOMPARE(val(account, "帐户名称").toString(), QString("现金帐户"));
    QCOMPARE(val(account, "帐户类型").toString(), QString("现金"));
    QCOMPARE(val(account, "币种ID").toInt(), val(currency, "ID").toInt());
    QCOMPARE(val(account, "币种").toString(), QString("人民币"));

    // Template rows: as many as the files hold, the ID numbered by the table.
    const struct
    {
        const char *file, *table;
    } templates[] = {
        {"表格宽度.dat", "表格宽度"}, {"打印表.dat", "打印表"}, {"表格显示.dat", "表格显示"}};
    // The expected count is the size of the JSON array in each template file. Each table must hold
    // exactly that many rows.
    for (const auto &t : templates) {
        QFile f(sharePath(QString("templates/") + t.file));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const int expected = int(QJsonDocument::fromJson(f.readAll()).array().size());
        QCOMPARE(sql::scalar(c, QString("select count(*) from ") + t.table).toInt(), expected);
    }
    // Spot checks on individual template rows for 仓库表: display name, visibility flag, column count
    // and a print template carrying the {{#frdbMaster}} marker.
    QCOMPARE(sql::scalar(c, "select 显示名称 from 表格显示 where 表名='仓库表' and 字段='ID'")
                 .toString(),
             QString("序号"));
    QCOMPARE(
        sql::scalar(c, "select 显示 from 表格显示 where 表名='仓库表' and 字段='排序'").toInt(), 0);
    QCOMPARE(sql::scalar(c, "select 列数 from 表格宽度 where 名称='仓库表'").toInt(), 6);
    QVERIFY(sql::scalar(c, "select 文件 from 打印表 where 类别='仓库表' and 系统=1")
                .toString()
                .contains("{{#frdbMaster}}"));
}

// Checks the rules the created schema enforces: zero defaults, unique keys, cascading bill lines,
// views that keep headers without references, and quoted keyword columns.
void TestAccountSet::schemaRules()
{
    VARELO_TEST_SERVER(server);
    const QString name = test::createAccountSet(server);
    QVERIFY(!name.isEmpty());
    QString error;
    auto conn = Connection::open(server, name, &error);
    QVERIFY2(conn, qPrintable(error));
    Connection &c = *conn;
    // Each statement runs in its own transaction. The test reads Result.ok to see whether the
    // database accepted or refused it.
    auto exec = [&](const QString &s, const QVariantList &v = {}) {
        return runTransaction(
            c, [&] { sql::execute(c, s, v); }, "x");
    };

    // Amounts an insert leaves out read as 0 in the period sums.
    QVERIFY(
        exec("insert into 库存明细表(年度,期间,货品ID,仓库ID,业务类型,结存数量,结存单价,结存金额) "
             "values(2024,1,1,1,'期初库存',5,2,10)")
            .ok);
    QCOMPARE(
        sql::scalar(
            c, "select sum(销售金额)-sum(退货金额)+sum(入库数量)+sum(出库金额) from 库存明细表")
            .toDouble(),
        0.0);
    QVERIFY(exec("insert into 帐户收支明细表(单号,帐户ID,收支) values('SK1',1,'收入')").ok);
    QCOMPARE(
        sql::scalar(c, "select 收入金额+支出金额+收入抹零+支出抹零 from 帐户收支明细表").toDouble(),
        0.0);

    // Bill headers: unique number, unaudited by default; lines follow their header.
    QVERIFY(exec("insert into 入库单(单号,日期,仓库ID) values(?,?,?)",
                 {"YK1", c.dialect().date(QDate(2024, 1, 5)), 99})
                .ok);
    // A second header with the same 单号 must be refused.
    QVERIFY(!exec("insert into 入库单(单号) values('YK1')").ok);
    QCOMPARE(sql::scalar(c, "select 审核 from 入库单 where 单号='YK1'").toInt(), 0);
    QCOMPARE(sql::scalar(c, "select 总金额 from 入库单 where 单号='YK1'").toDouble(), 0.0);
    QVERIFY(
        exec("insert into 入库单子表(单号,货品ID,数量,单价,金额,排序) values('YK1',1,2,3,6,1)").ok);
    QVERIFY(
        exec("insert into 入库单子表(单号,货品ID,数量,单价,金额,排序) values('YK1',2,1,1,1,1)").ok);
    // Renaming the header's number must carry both lines along, leaving 2 lines under YK2.
    QVERIFY(exec("update 入库单 set 单号='YK2' where 单号='YK1'").ok);
    QCOMPARE(sql::scalar(c, "select count(*) from 入库单子表 where 单号='YK2'").toInt(), 2);
    // a header without references still shows in its view
    QCOMPARE(
        sql::scalar(c, "select count(*) from view入库单 where 单号='YK2' and 仓库 is null").toInt(),
        1);
    // Deleting the header must delete its lines, so no line rows remain.
    QVERIFY(exec("delete from 入库单 where 单号='YK2'").ok);
    QCOMPARE(sql::scalar(c, "select count(*) from 入库单子表").toInt(), 0);
    // A line whose 单号 has no header must be refused.
    QVERIFY(!exec("insert into 出库单子表(单号,货品ID) values('CK404',1)").ok);

    // Balance keys are unique.
    QVERIFY(exec("insert into 当前库存表(仓库ID,货品ID,数量,金额) values(1,1,1,1)").ok);
    QVERIFY(!exec("insert into 当前库存表(仓库ID,货品ID,数量,金额) values(1,1,2,2)").ok);
    QVERIFY(exec("insert into 库存汇总表(年度,期间,仓库ID,货品ID) values(2024,1,1,1)").ok);
    QVERIFY(!exec("insert into 库存汇总表(年度,期间,仓库ID,货品ID) values(2024,1,1,1)").ok);
    QVERIFY(exec("insert into 库存汇总表(年度,期间,仓库ID,货品ID) values(2024,2,1,1)").ok);
    QCOMPARE(sql::scalar(c, "select 结存金额 from 库存汇总表 where 期间=2").toDouble(), 0.0);
    // 权限表 allows one row per role and module, whatever 有权限 holds.
    QVERIFY(exec("insert into 权限表(角色ID,模块名称,有权限) values(2,'入库单',1)").ok);
    QVERIFY(!exec("insert into 权限表(角色ID,模块名称,有权限) values(2,'入库单',0)").ok);

    // Window positions keep their keyword-named columns.
    QVERIFY(exec("insert into FormInfo(formname,\"left\",\"top\",\"width\",\"height\") "
                 "values('f',1,2,3,4)")
                .ok);
    QCOMPARE(sql::scalar(c, "select \"left\"+\"top\"+\"width\"+\"height\" from FormInfo").toInt(),
             10);
}

// Each row expects create to refuse with the given message. Every badName row breaks the naming
// rule in one way, and "too long" uses 31 characters against the limit of 30.
void TestAccountSet::refusedInput_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("no");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("dbName");
    QTest::addColumn<QString>("message");

    const QString badName = "数据库名称须以字母开头，只能使用字母、数字和下划线，最多30个字符！";
    for (const char *b : {"sqlite", "postgresql"}) {
        const QString backend(b);
        // Returns a pointer to the new QTestData so each row can be filled by streaming into
        // *row(tag).
        auto row = [&](const char *tag) {
            return &QTest::newRow(qPrintable(backend + ": " + tag));
        };
        *row("no number") << backend << ""
                          << "名"
                          << "abc"
                          << "帐套编号不能为空！";
        *row("no name") << backend << "01"
                        << ""
                        << "abc"
                        << "帐套名称不能为空！";
        *row("no database") << backend << "01"
                            << "名"
                            << ""
                            << "数据库名称不能为空！";
        *row("quote") << backend << "01"
                      << "名"
                      << "ab'c" << badName;
        *row("statement") << backend << "01"
                          << "名"
                          << "a;drop database x" << badName;
        *row("path") << backend << "01"
                     << "名"
                     << "../abc" << badName;
        *row("chinese") << backend << "01"
                        << "名"
                        << "帐套" << badName;
        *row("leading digit") << backend << "01"
                              << "名"
                              << "1abc" << badName;
        *row("blank") << backend << "01"
                      << "名"
                      << "abc " << badName;
        *row("too long") << backend << "01"
                         << "名" << QString(31, 'a') << badName;
        *row("master") << backend << "01"
                       << "名"
                       << "Master"
                       << "Master已经存在！请重新输入。";
    }
}

// Tries each refused creation and checks the message. It also checks that no catalogue row that
// the number or database name could match has changed, and that the master still answers.
void TestAccountSet::refusedInput()
{
    VARELO_TEST_SERVER(server);
    QFETCH(QString, no);
    QFETCH(QString, name);
    QFETCH(QString, dbName);
    QFETCH(QString, message);
    VARELO_TEST_CATALOGUE(server);
    // The rows a refused create could touch (other tests may add sets meanwhile).
    const auto touchable = [&] {
        QStringList out;
        for (const AccountSetRow &c : cat.list()) {
            if ((!no.isEmpty() && c.no == no) ||
                (!dbName.isEmpty() && c.dbName.compare(dbName, Qt::CaseInsensitive) == 0))
                out << c.no + '|' + c.name + '|' + c.dbName;
        }
        return out;
    };
    const QStringList before = touchable();
    AccountSetRow row;
    row.no = no;
    row.name = name;
    row.dbName = dbName;
    const Result r = cat.create(row);
    QVERIFY(!r.ok);
    QCOMPARE(r.message, message);
    QCOMPARE(touchable(), before);
    QVERIFY(!catalogueRow(cat, dbName));
    // the master database survived and still answers
    QVERIFY(canQuery(*master, "Varelo帐套表"));
}

// Checks that a taken name is refused up front. It also checks that recreating a set whose
// catalogue entry was removed fails at the database step and leaves the existing database and its
// data unchanged.
void TestAccountSet::existingDatabaseUntouched()
{
    VARELO_TEST_SERVER(server);
    VARELO_TEST_CATALOGUE(server);
    const QString name = test::uniqueDbName();
    QVERIFY(cat.create(rowFor(name)).ok);

    // A name already in the catalogue is refused before anything happens.
    AccountSetRow again = rowFor(name);
    // A different number, "X" plus 19 characters and so 20 long, makes the refusal come from the
    // name rather than the number.
    again.no = "X" + name.right(19);
    Result r = cat.create(again);
    QCOMPARE(r.message, name + "已经存在！请重新输入。");

    {
        // A marker department is written in its own scope, so that connection is closed before the
        // entry is removed and creation is retried.
        auto conn = Connection::open(server, name, &error);
        QVERIFY2(conn, qPrintable(error));
        QVERIFY(runTransaction(
                    *conn,
                    [&] {
                        sql::execute(*conn,
                                     "insert into 部门表(部门代码,部门名称) values('D1','标记')");
                    },
                    "x")
                    .ok);
    }

    // Removing the entry keeps the database; creating the same database again fails at the
    // database and leaves it as it was.
    QVERIFY(cat.remove(name).ok);
    QVERIFY(!catalogueRow(cat, name));
    // The database still exists, so this create fails at the database itself and reports 保存失败 with
    // a detail.
    r = cat.create(again);
    QVERIFY(!r.ok);
    QCOMPARE(r.message, name + "保存失败！");
    QVERIFY(!r.detail.isEmpty());
    QVERIFY(!catalogueRow(cat, name));
    QVERIFY(databaseExists(*master, name));

    auto conn = Connection::open(server, name, &error);
    QVERIFY2(conn, qPrintable(error));
    // The marker survives, and the seeded counts are still 6 and 1, so the script did not run
    // again over the old database.
    QCOMPARE(sql::scalar(*conn, "select 部门名称 from 部门表 where 部门代码='D1'").toString(),
             QString("标记"));
    QCOMPARE(sql::scalar(*conn, "select count(*) from 出入库类型表").toInt(), 6);
    QCOMPARE(sql::scalar(*conn, "select count(*) from 往来单位表").toInt(), 1);
}

// A taken number must stop creation before any database is made, and the existing entry must keep
// its name.
void TestAccountSet::takenNumberCreatesNothing()
{
    VARELO_TEST_SERVER(server);
    VARELO_TEST_CATALOGUE(server);
    const QString first = test::uniqueDbName();
    QVERIFY(cat.create(rowFor(first)).ok);

    const QString second = test::uniqueDbName();
    AccountSetRow row = rowFor(second);
    row.no = first.right(20); // the number is the catalogue's key
    const Result r = cat.create(row);
    QVERIFY(!r.ok);
    QCOMPARE(r.message, "帐套编号" + row.no + "已经存在！请重新输入。");
    // Neither a database nor a catalogue row exists for the second name.
    QVERIFY(!databaseExists(*master, second));
    QVERIFY(!catalogueRow(cat, second));
    QCOMPARE(catalogueRow(cat, first)->name, rowFor(first).name);
}

// Each row names a file relative to the share root. It either appends text to that file or, when
// replace is not empty, overwrites the file with it. The first two rows break db.sql, and the last
// two break a template file.
void TestAccountSet::failedCreationRemovesDatabase_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("append");  // appended to the file
    QTest::addColumn<QString>("replace"); // replaces the file when not empty

    for (const char *b : {"sqlite", "postgresql"}) {
        const QString backend(b);
        auto row = [&](const char *tag) {
            return &QTest::newRow(qPrintable(backend + ": " + tag));
        };
        *row("two GO lines") << backend << "db/db.sql"
                             << "GO\ncreate table zz (x integer)\nGO\n"
                             << "";
        *row("failing last statement") << backend << "db/db.sql"
                                       << "insert into nosuch values (1)\nGO\n"
                                       << "";
        *row("template with unknown column") << backend << "templates/打印表.dat"
                                             << ""
                                             << "[{\"类别\":\"x\",\"没有的列\":1}]";
        *row("template not JSON") << backend << "templates/表格显示.dat"
                                  << ""
                                  << "not json";
    }
}

// Breaks one share file in a temporary copy and points VARELO_SHARE at it for the duration of a
// single create. It then checks that the failure removes the new database, including SQLite's side
// files, and that the name can be used again.
void TestAccountSet::failedCreationRemovesDatabase()
{
    VARELO_TEST_SERVER(server);
    QFETCH(QString, file);
    QFETCH(QString, append);
    QFETCH(QString, replace);

    QTemporaryDir share;
    QVERIFY(share.isValid());
    // The absolute path of db/db.sql's directory plus "/.." is the share root, so the copy holds
    // both db and templates.
    copyTree(QFileInfo(sharePath("db/db.sql")).absolutePath() + "/..", share.path());
    QFile f(share.filePath(file));
    QVERIFY(f.exists());
    // Appends when replace is empty; otherwise truncates the file and writes replace in its place.
    QVERIFY(
        f.open(replace.isEmpty() ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate));
    f.write((replace.isEmpty() ? append : replace).toUtf8());
    f.close();

    VARELO_TEST_CATALOGUE(server);
    const QString name = test::uniqueDbName();
    Result r;
    {
        // The override is scoped to the create call, so the environment is restored before the
        // checks and the final create uses the normal share again.
        ShareOverride over(share.path());
        r = cat.create(rowFor(name));
    }
    QVERIFY(!r.ok);
    QCOMPARE(r.message, name + "保存失败！");
    QVERIFY(!r.detail.isEmpty());
    QVERIFY(!catalogueRow(cat, name));
    QVERIFY(!databaseExists(*master, name));
    // On SQLite, no WAL, shared-memory or journal file may remain next to the removed database
    // file.
    if (server.backend == Backend::Sqlite) {
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            QVERIFY(!QFileInfo::exists(sqliteFilePath(server, name) + suffix));
    }
    // the name is free again
    QVERIFY(cat.create(rowFor(name)).ok);
}

// Checks that modify stores values exactly as given, refuses empty fields, moves the single
// default flag, and removes catalogue entries without removing their databases.
void TestAccountSet::modifyRemoveMakeDefault()
{
    VARELO_TEST_SERVER(server);
    VARELO_TEST_CATALOGUE(server);
    const QString a = test::uniqueDbName();
    const QString b = test::uniqueDbName();
    QVERIFY(cat.create(rowFor(a)).ok);
    QVERIFY(cat.create(rowFor(b)).ok);

    // Values are stored as typed, quotes and semicolons included, blanks not trimmed.
    const QString no = " A'1;" + a.right(10);
    const QString name = "甲'乙\";丙 ";
    Result r = cat.modify(a, no, name);
    QVERIFY2(r.ok, qPrintable(r.detail));
    auto rowA = catalogueRow(cat, a);
    QVERIFY(rowA);
    QCOMPARE(rowA->no, no);
    QCOMPARE(rowA->name, name);
    // Empty fields are refused with their own messages, and the name stored before stays in place.
    QCOMPARE(cat.modify(a, "", "x").message, QString("帐套编号不能为空！"));
    QCOMPARE(cat.modify(a, "x", "").message, QString("帐套名称不能为空！"));
    QCOMPARE(catalogueRow(cat, a)->name, name);

    // Only one default; asking again for the default is refused with its name.
    r = cat.makeDefault(a);
    QVERIFY2(r.ok, qPrintable(r.detail));
    QCOMPARE(r.message, name + "已设为默认帐套！");
    QVERIFY(catalogueRow(cat, a)->isDefault);
    QVERIFY(!catalogueRow(cat, b)->isDefault);
    // A second request for the set that is already default fails and names it.
    r = cat.makeDefault(a);
    QVERIFY(!r.ok);
    QCOMPARE(r.message, name + "已是默认帐套！");
    // Making b the default must clear a's flag, so there is one default at a time.
    QVERIFY(cat.makeDefault(b).ok);
    QVERIFY(!catalogueRow(cat, a)->isDefault);
    QVERIFY(catalogueRow(cat, b)->isDefault);

    // Removing the entry leaves the database.
    QVERIFY(cat.remove(a).ok);
    QVERIFY(!catalogueRow(cat, a));
    QVERIFY(catalogueRow(cat, b));
    QVERIFY(databaseExists(*master, a));
    // The database of the removed entry can still be opened.
    QVERIFY(Connection::open(server, a, &error));
}

// Opening the master on an empty embedded directory must create master.db with its tables. Opening
// it again must find those tables and keep the catalogue's single entry, "keep", whose database
// file was made beside it.
void TestAccountSet::embeddedMasterCreatedOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ServerInfo server = ServerInfo::embedded(dir.path());
    QString error;
    {
        // Scoped so the first master connection and its catalogue are closed before the second
        // opening.
        auto master = Catalogue::openMaster(server, &error);
        QVERIFY2(master, qPrintable(error));
        QVERIFY(QFileInfo::exists(dir.filePath("master.db")));
        for (const char *t : {"Varelo帐套表", "数据备份表", "FormInfo", "表格宽度", "表格显示"})
            QVERIFY2(canQuery(*master, t), t);
        Catalogue cat(*master);
        QVERIFY(cat.create(rowFor("keep")).ok);
        QVERIFY(QFileInfo::exists(dir.filePath("keep.db")));
    }
    // a second start finds the tables and keeps the catalogue
    auto master = Catalogue::openMaster(server, &error);
    QVERIFY2(master, qPrintable(error));
    Catalogue cat(*master);
    // On the second start ensureTables must succeed on the tables already there and leave the
    // existing entry in place.
    QVERIFY(cat.ensureTables().ok);
    QCOMPARE(cat.list().size(), 1);
    QCOMPARE(cat.list().first().dbName, QString("keep"));
}

QTEST_GUILESS_MAIN(TestAccountSet)
#include "tst_accountset.moc"
