/*
 * Describes the master-data dictionaries as plain data: for each one its key, table, title,
 * editable fields, the tables whose columns refer to it, and options for the list, pick and edit
 * screens. Every field builder starts from textField, which fills the members all fields share,
 * and then sets its type and the members only that type uses. The descriptor functions in the
 * anonymous namespace combine those fields with table settings, and codeAndName and
 * typeWithDirection cover the shapes that several dictionaries share. dictionaries() builds the
 * whole list once, on its first call, and dictionary() searches that list, so the descriptors live
 * for the rest of the program.
 */
#include "dictionaries.h"

namespace varelo {

using Type = DictionaryField::Type;
using OnMiss = DictionaryField::OnMiss;

// Every other builder calls this first, so column, label, control, length limit, required message
// and clear-for-new are set in one place. A text field is never given a type here, so it has
// whatever type DictionaryField gives by default.
DictionaryField textField(const QString &column, const QString &label, const QString &control,
                          int maxLength, const QString &requiredMessage, bool clearForNew)
{
    DictionaryField f;
    f.column = column;
    f.label = label;
    f.control = control;
    f.maxLength = maxLength;
    f.requiredMessage = requiredMessage;
    f.clearForNew = clearForNew;
    return f;
}

DictionaryField numberField(const QString &column, const QString &label, const QString &control,
                            bool clearForNew)
{
    // A number field gets no length limit (0) and no required message, so it can be left empty.
    DictionaryField f = textField(column, label, control, 0, {}, clearForNew);
    f.type = Type::Number;
    return f;
}

DictionaryField choiceField(const QString &column, const QString &label, const QString &control,
                            const QStringList &choices, bool clearForNew)
{
    // The choices are stored as given, and their order is the order of the options. clearForNew
    // comes from the caller, and the header's default of false keeps the last choice for the next
    // new row.
    DictionaryField f = textField(column, label, control, 0, {}, clearForNew);
    f.type = Type::Choice;
    f.choices = choices;
    return f;
}

DictionaryField flagField(const QString &column, const QString &label, const QString &control)
{
    // clearForNew falls to textField's default of true, so a flag is reset whenever adding goes
    // on. That is how 停用 on products is cleared while most product fields stay.
    DictionaryField f = textField(column, label, control, 0);
    f.type = Type::Flag;
    return f;
}

DictionaryField keyField(const QString &column, const QString &label, const QString &control,
                         const QString &refTable, const QString &nameColumn, const QString &nameKey,
                         const QString &missMessage, OnMiss onMiss, const QString &requiredMessage,
                         bool clearForNew)
{
    // Besides the usual members, a key field records the table it refers to, the name column and
    // key used to show the match, the message for text that finds no row, and what OnMiss does in
    // that case. Its clearForNew default is false, so a chosen reference carries over to the next
    // new row.
    DictionaryField f = textField(column, label, control, 0, requiredMessage, clearForNew);
    f.type = Type::Key;
    f.refTable = refTable;
    f.nameColumn = nameColumn;
    f.nameKey = nameKey;
    f.missMessage = missMessage;
    f.onMiss = onMiss;
    return f;
}

namespace {

// The help page shared by the basic dictionaries. A dictionary that leaves helpTopic unset
// (projects, memo texts, currencies, cheque uses) gets no help topic.
const QString kBasicHelp = QStringLiteral("基础资料\\基本操作.html");

// A code table with a code and a name column (departments, projects, memo texts, ...).
DictionaryDescriptor codeAndName(const QString &key, const QString &table, const QString &title,
                                 const QString &codeColumn, const QString &nameColumn,
                                 const QString &requiredMessage, int nameLength)
{
    DictionaryDescriptor d;
    d.key = key;
    d.table = table;
    d.title = title;
    // The code field has a 50-character limit and no required message, so only the name must be
    // filled. Each label is the column name plus a full-width colon; for example, "部门代码" becomes
    // "部门代码：".
    d.fields = {
        textField(codeColumn, codeColumn + QStringLiteral("："), QStringLiteral("edtNumber"), 50),
        textField(nameColumn, nameColumn + QStringLiteral("："), QStringLiteral("edtName"),
                  nameLength, requiredMessage)};
    // After an add, focus goes back to the code box, the first field.
    d.focusAfterAdd = QStringLiteral("edtNumber");
    return d;
}

DictionaryDescriptor warehouses()
{
    // Warehouses have no code column, so they are built directly and not through codeAndName.
    DictionaryDescriptor d;
    d.key = QStringLiteral("CK");
    d.table = QStringLiteral("仓库表");
    d.title = QStringLiteral("仓库");
    d.pickColumn = QStringLiteral("仓库名称");
    d.fields = {
        textField(QStringLiteral("仓库名称"), QStringLiteral("仓库名称："),
                  QStringLiteral("edtName"), 100, QStringLiteral("请输入仓库名称")),
        textField(QStringLiteral("负责人"), QStringLiteral("负责人："), QStringLiteral("edtManger"),
                  50),
        textField(QStringLiteral("地址"), QStringLiteral("地址："), QStringLiteral("edtAddr"), 200),
        textField(QStringLiteral("电话"), QStringLiteral("电话："), QStringLiteral("edtTel"), 50),
    };
    // 期初库存表.仓库ID is the only column listed as referring to a warehouse.
    d.references = {{QStringLiteral("期初库存表"), QStringLiteral("仓库ID")}};
    d.focusAfterAdd = QStringLiteral("edtName");
    d.helpTopic = kBasicHelp;
    d.exportButton = true;
    d.batchOp = QStringLiteral("warehouse");
    return d;
}

DictionaryDescriptor departments()
{
    // The name field allows 100 characters here, while employees and currencies allow 50 and memo
    // texts 200.
    DictionaryDescriptor d =
        codeAndName(QStringLiteral("Depart"), QStringLiteral("部门表"), QStringLiteral("部门"),
                    QStringLiteral("部门代码"), QStringLiteral("部门名称"),
                    QStringLiteral("请输入部门名称"), 100);
    d.minWidth = 474;
    d.pickColumn = QStringLiteral("部门名称");
    // Two referring columns: employees through 部门ID, and stock detail rows through 部门ID.
    d.references = {{QStringLiteral("员工表"), QStringLiteral("部门ID")},
                    {QStringLiteral("库存明细表"), QStringLiteral("部门ID")}};
    d.helpTopic = kBasicHelp;
    d.exportButton = true;
    d.batchOp = QStringLiteral("department");
    return d;
}

DictionaryDescriptor projects()
{
    DictionaryDescriptor d =
        codeAndName(QStringLiteral("Project"), QStringLiteral("项目表"), QStringLiteral("项目"),
                    QStringLiteral("项目代码"), QStringLiteral("项目名称"),
                    QStringLiteral("请输入项目名称"), 100);
    // Projects and settlement methods are both referred to from 日记帐 and 对帐单, each through its own
    // ID column.
    d.references = {{QStringLiteral("日记帐"), QStringLiteral("项目ID")},
                    {QStringLiteral("对帐单"), QStringLiteral("项目ID")}};
    d.batchOp = QStringLiteral("project");
    return d;
}

DictionaryDescriptor memoTexts()
{
    DictionaryDescriptor d =
        codeAndName(QStringLiteral("Memo"), QStringLiteral("常用摘要表"), QStringLiteral("摘要"),
                    QStringLiteral("摘要代码"), QStringLiteral("摘要内容"),
                    QStringLiteral("请输入摘要内容"), 200);
    // Memo texts set only the basics: no references, help topic, pick column or screen options.
    d.batchOp = QStringLiteral("memo");
    return d;
}

DictionaryDescriptor settlementMethods()
{
    DictionaryDescriptor d =
        codeAndName(QStringLiteral("PayType"), QStringLiteral("结算方式表"),
                    QStringLiteral("结算方式"), QStringLiteral("结算方式代码"),
                    QStringLiteral("结算方式名称"), QStringLiteral("请输入结算方式名称"), 100);
    d.references = {{QStringLiteral("日记帐"), QStringLiteral("结算方式ID")},
                    {QStringLiteral("对帐单"), QStringLiteral("结算方式ID")}};
    d.batchOp = QStringLiteral("settlement-method");
    return d;
}

DictionaryDescriptor employees()
{
    // The name column is 员工姓名, and it is limited to 50 characters.
    DictionaryDescriptor d =
        codeAndName(QStringLiteral("Employee"), QStringLiteral("员工表"), QStringLiteral("员工"),
                    QStringLiteral("员工代码"), QStringLiteral("员工姓名"),
                    QStringLiteral("请输入员工姓名"), 50);
    // The list reads from the view, not from 员工表, while saving and the key field still work on the
    // table columns.
    d.listSource = QStringLiteral("view员工表");
    d.pickColumn = QStringLiteral("员工姓名");
    // The department stays when going on adding.
    d.fields << keyField(QStringLiteral("部门ID"), QStringLiteral("所属部门："),
                         QStringLiteral("edtDepart"), QStringLiteral("部门表"),
                         QStringLiteral("所属部门"), QStringLiteral("部门"),
                         QStringLiteral("无此部门请检查输入！"), OnMiss::Keep);
    d.helpTopic = kBasicHelp;
    d.exportButton = true;
    d.filterButton = true;
    d.searchBar = true;
    d.searchTable = QStringLiteral("View员工表");
    d.batchOp = QStringLiteral("employee");
    return d;
}

DictionaryDescriptor currencies()
{
    DictionaryDescriptor d =
        codeAndName(QStringLiteral("MoneyType"), QStringLiteral("币种表"), QStringLiteral("币种"),
                    QStringLiteral("货币代码"), QStringLiteral("货币名称"),
                    QStringLiteral("请输入货币名称"), 50);
    d.pickColumn = QStringLiteral("货币名称");
    // The symbol allows 10 characters. The rate is a number field, so it is cleared when adding
    // goes on and needs no value.
    d.fields << textField(QStringLiteral("货币符号"), QStringLiteral("货币符号："),
                          QStringLiteral("edtFlag"), 10)
             << numberField(QStringLiteral("货币汇率"), QStringLiteral("货币汇率："),
                            QStringLiteral("edtTaxi"));
    // 帐户表.币种ID refers to currencies, matching the 币种 key field on the account dictionary.
    d.references = {{QStringLiteral("帐户表"), QStringLiteral("币种ID")}};
    d.exportButton = true;
    d.pickTitle = QStringLiteral("货币");
    d.pickMinWidth = 475;
    d.pickMinHeight = 370;
    d.batchOp = QStringLiteral("currency");
    return d;
}

DictionaryDescriptor chequeUses()
{
    // Here the name column and the title are both "支票用途".
    DictionaryDescriptor d =
        codeAndName(QStringLiteral("Useful"), QStringLiteral("支票用途表"),
                    QStringLiteral("支票用途"), QStringLiteral("用途代码"),
                    QStringLiteral("支票用途"), QStringLiteral("请输入支票用途"), 100);
    d.batchOp = QStringLiteral("cheque-use");
    return d;
}

// In/out types and income/expense types: a name and a direction; the direction stays when going
// on adding.
DictionaryDescriptor typeWithDirection(const QString &key, const QString &table,
                                       const QString &title, const QString &nameColumn,
                                       const QString &directionColumn,
                                       const QStringList &directions, const QString &batchOp)
{
    // There is no code column: the fields are a name, limited to 50 characters and required, and
    // the direction. Both the table-specific column and the direction set come from the caller.
    DictionaryDescriptor d;
    d.key = key;
    d.table = table;
    d.title = title;
    d.minWidth = 474;
    // The direction's label is built from its column, so the in/out table shows "出入库：" with the
    // options 入库 and 出库.
    d.fields = {textField(nameColumn, QStringLiteral("类型名称："), QStringLiteral("edtName"), 50,
                          QStringLiteral("请输入类型名称")),
                choiceField(directionColumn, directionColumn + QStringLiteral("："),
                            QStringLiteral("RadioButton1"), directions)};
    d.focusAfterAdd = QStringLiteral("edtName");
    d.helpTopic = kBasicHelp;
    d.batchOp = batchOp;
    return d;
}

DictionaryDescriptor productTypes()
{
    DictionaryDescriptor d;
    d.key = QStringLiteral("ProductType");
    d.table = QStringLiteral("货品类别表");
    d.title = QStringLiteral("货品类别");
    d.minWidth = 474;
    d.pickColumn = QStringLiteral("类别名称");
    d.pickMinWidth = 635;
    d.fields = {textField(QStringLiteral("类别名称"), QStringLiteral("类别名称："),
                          QStringLiteral("edtName"), 100, QStringLiteral("请输入类别名称"))};
    // A type is referred to from 货品表.类别ID, the same column the product dictionary's key field
    // fills.
    d.references = {{QStringLiteral("货品表"), QStringLiteral("类别ID")}};
    d.focusAfterAdd = QStringLiteral("edtName");
    d.helpTopic = kBasicHelp;
    d.batchOp = QStringLiteral("product-type");
    return d;
}

DictionaryDescriptor products()
{
    DictionaryDescriptor d;
    d.key = QStringLiteral("Product");
    d.table = QStringLiteral("货品表");
    // The list comes from the view, while edits go to 货品表.
    d.listSource = QStringLiteral("view货品表");
    d.title = QStringLiteral("货品资料");
    d.minWidth = 474;
    d.pickColumn = QStringLiteral("货品名称");
    // Going on adding clears only code, name and 停用: a series of similar products is typed
    // one after another.
    const auto keep = [](const QString &c, const QString &control, int len) {
        // These fields have no required message and clearForNew is false, so their values carry
        // into the next new product.
        return textField(c, c + QStringLiteral("："), control, len, {}, false);
    };
    // The order here is the order of the fields. The category is a required key into 货品类别表 with
    // OnMiss::Clear. The stock limits and the three prices are number fields kept for the next
    // product.
    d.fields = {
        textField(QStringLiteral("货品编号"), QStringLiteral("货品编号："),
                  QStringLiteral("edtNumber"), 50, QStringLiteral("请输入货品编号")),
        textField(QStringLiteral("货品名称"), QStringLiteral("货品名称："),
                  QStringLiteral("edtName"), 100, QStringLiteral("请输入货品名称")),
        keyField(QStringLiteral("类别ID"), QStringLiteral("货品类别："),
                 QStringLiteral("edtProductType"), QStringLiteral("货品类别表"),
                 QStringLiteral("类别"), QStringLiteral("类别"),
                 QStringLiteral("无此货品类别请检查输入！"), OnMiss::Clear,
                 QStringLiteral("请输入货品类别")),
        keep(QStringLiteral("条形码"), QStringLiteral("edtBarCode"), 50),
        keep(QStringLiteral("规格"), QStringLiteral("edtGG"), 100),
        keep(QStringLiteral("型号"), QStringLiteral("edtMode"), 100),
        keep(QStringLiteral("颜色"), QStringLiteral("edtColor"), 50),
        keep(QStringLiteral("单位"), QStringLiteral("edtUnit"), 20),
        numberField(QStringLiteral("库存上限"), QStringLiteral("库存上限："),
                    QStringLiteral("edtHighLimit"), false),
        numberField(QStringLiteral("库存下限"), QStringLiteral("库存下限："),
                    QStringLiteral("edtLowLimit"), false),
        keep(QStringLiteral("体积"), QStringLiteral("edtTJ"), 50),
        keep(QStringLiteral("重量"), QStringLiteral("edtZL"), 50),
        keep(QStringLiteral("材质"), QStringLiteral("edtCZ"), 50),
        keep(QStringLiteral("等级"), QStringLiteral("edtLevel"), 50),
        keep(QStringLiteral("生产厂家"), QStringLiteral("edtCompany"), 100),
        numberField(QStringLiteral("零售价"), QStringLiteral("零售价："), QStringLiteral("edtLSJ"),
                    false),
        numberField(QStringLiteral("批发价"), QStringLiteral("批发价："), QStringLiteral("edtPFJ"),
                    false),
        numberField(QStringLiteral("采购价"), QStringLiteral("采购价："), QStringLiteral("edtCGJ"),
                    false),
        keep(QStringLiteral("备注"), QStringLiteral("edtMemo"), 500),
        flagField(QStringLiteral("停用"), QStringLiteral("停用"), QStringLiteral("chkStop")),
    };
    // One product per code and per barcode: look-ups by either must find exactly one.
    for (DictionaryField &f : d.fields) {
        // Uniqueness is marked after the list is built by matching column names, so only 货品编号 and
        // 条形码 are unique. Renaming either column in the list above would silently drop its
        // uniqueness.
        if (f.column == QStringLiteral("货品编号")) {
            f.unique = true;
            // The %1 in the message is left for the code that reports the duplicate to fill in.
            f.duplicateMessage = QStringLiteral("货品编号“%1”已被其他货品使用，请输入另一个编号！");
        } else if (f.column == QStringLiteral("条形码")) {
            f.unique = true;
            f.duplicateMessage = QStringLiteral("条形码“%1”已被其他货品使用，请检查输入！");
        }
    }
    // Lists the three columns checked first, in an order that differs from their order on the
    // dialog: name, then code, then category.
    d.checkOrder = {QStringLiteral("货品名称"), QStringLiteral("货品编号"),
                    QStringLiteral("类别ID")};
    d.dialogColumns = 2;
    d.references = {{QStringLiteral("期初库存表"), QStringLiteral("货品ID")}};
    d.focusAfterAdd = QStringLiteral("edtNumber");
    d.helpTopic = kBasicHelp;
    d.exportButton = true;
    d.filterButton = true;
    d.searchBar = true;
    d.searchTable = QStringLiteral("View货品表");
    // The text starts with " and", so it is added onto a where clause that already exists.
    // Products with 停用 set are left out of picks.
    d.pickWhere = QStringLiteral(" and 停用=0");
    d.batchOp = QStringLiteral("product");
    return d;
}

DictionaryDescriptor counterparties()
{
    DictionaryDescriptor d;
    d.key = QStringLiteral("Company");
    d.table = QStringLiteral("往来单位表");
    d.title = QStringLiteral("往来单位");
    d.pickColumn = QStringLiteral("单位名称");
    // Only 单位名称 is given a required message. The other text fields pass an empty one.
    const auto text = [](const QString &c, const QString &control, int len,
                         const QString &required = {}) {
        return textField(c, c + QStringLiteral("："), control, len, required);
    };
    // 供应商, 客户 and 外协厂商 are separate flags, so a counterparty can be any mix of the three roles.
    d.fields = {
        text(QStringLiteral("单位代码"), QStringLiteral("edtNumber"), 50),
        text(QStringLiteral("单位名称"), QStringLiteral("edtName"), 100,
             QStringLiteral("请输入单位名称")),
        text(QStringLiteral("单位地址"), QStringLiteral("edtAddress"), 200),
        text(QStringLiteral("开户银行"), QStringLiteral("edtBank"), 100),
        text(QStringLiteral("银行帐号"), QStringLiteral("edtAccount"), 50),
        text(QStringLiteral("电话"), QStringLiteral("edtTel"), 50),
        text(QStringLiteral("传真"), QStringLiteral("edtFax"), 50),
        text(QStringLiteral("邮编"), QStringLiteral("edtZip"), 20),
        flagField(QStringLiteral("供应商"), QStringLiteral("供应商"), QStringLiteral("chkGYS")),
        flagField(QStringLiteral("客户"), QStringLiteral("客户"), QStringLiteral("chkKH")),
        flagField(QStringLiteral("外协厂商"), QStringLiteral("外协厂商"), QStringLiteral("chkWX")),
    };
    d.dialogColumns = 2;
    d.references = {{QStringLiteral("库存明细表"), QStringLiteral("往来单位ID")}};
    // The retail customer, kept by the system.
    d.noEditId = 0;
    d.noEditMessage = QStringLiteral("系统保留帐户,不能被修改!");
    // The same row, ID 0, is also refused for deletion, with a message of its own.
    d.noDeleteId = 0;
    d.noDeleteMessage = QStringLiteral("系统保留帐户,不能被删除!");
    d.focusAfterAdd = QStringLiteral("edtNumber");
    d.helpTopic = kBasicHelp;
    d.exportButton = true;
    d.filterButton = true;
    d.searchBar = true;
    d.batchOp = QStringLiteral("counterparty");
    return d;
}

} // namespace

const QList<DictionaryDescriptor> &dictionaries()
{
    // A function-local static, built on the first call. After that, every call returns the same
    // list without building it again. The entries keep the order written here.
    static const QList<DictionaryDescriptor> all = {
        warehouses(),
        departments(),
        projects(),
        memoTexts(),
        settlementMethods(),
        employees(),
        currencies(),
        chequeUses(),
        typeWithDirection(
            QStringLiteral("IOType"), QStringLiteral("出入库类型表"), QStringLiteral("出入库类型"),
            QStringLiteral("出入库类型"), QStringLiteral("出入库"),
            {QStringLiteral("入库"), QStringLiteral("出库")}, QStringLiteral("io-type")),
        typeWithDirection(QStringLiteral("SZType"), QStringLiteral("收支类型表"),
                          QStringLiteral("收入支出类型"), QStringLiteral("收支类型"),
                          QStringLiteral("收支"), {QStringLiteral("收入"), QStringLiteral("支出")},
                          QStringLiteral("income-expense-type")),
        productTypes(),
        products(),
        counterparties(),
    };
    return all;
}

const DictionaryDescriptor *dictionary(const QString &key)
{
    // A linear search in list order. If two entries share a key, the first one wins.
    for (const DictionaryDescriptor &d : dictionaries()) {
        // The key match is exact and case-sensitive: "ck" does not find "CK".
        if (d.key == key)
            return &d;
    }
    return nullptr;
}

} // namespace varelo
