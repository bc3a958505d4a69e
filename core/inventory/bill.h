#pragma once

#include "billkind.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace varelo {

// One goods line of a bill as the windows and the command line edit it.
struct BillLine
{
    qint64 id = 0; // line row ID once saved
    int productId = 0;
    QString productCode, productName, unit; // shown from the line view, not stored
    double quantity = 0;
    double price = 0;
    double amount = 0;
    QString memo;
    int sortOrder = 0;
    // Columns of some kinds only (stocktake: 帐面数量, 帐面金额; sales: 成本价, 成本金额 ...).
    QVariantMap extra;
};

// Edit modes of a bill window.
enum class BillMode { None = 0, New = 1, Modify = 2, View = 3 };

// A bill: header fields and lines. The kind decides which header columns exist; the common ones
// have members, the others live in `fields` under their column names.
struct Bill
{
    BillKindId kind = BillKindId::StockIn;
    qint64 id = 0;
    QString billNo;
    QDate date;
    int operatorId = 0;
    QString memo;
    double total = 0;
    int year = 0, period = 0;
    bool audited = false;
    QString checker; // 审核人
    QDate auditDate;

    // Header columns of the kind (部门ID, 仓库ID, 往来单位ID, 业务类型, 业务员ID, 调出仓库ID, ...).
    // An optional reference that was not chosen holds -1.
    QVariantMap fields;
    // Names read from the header view (操作员, 仓库, 部门, 往来单位 ...), for display only.
    QVariantMap names;

    QList<BillLine> lines;

    const BillKind &kindInfo() const { return billKind(kind); }

    int warehouseId() const { return fields.value(QStringLiteral("仓库ID"), 0).toInt(); }
    void setWarehouseId(int id) { fields.insert(QStringLiteral("仓库ID"), id); }
    int departmentId() const { return fields.value(QStringLiteral("部门ID"), -1).toInt(); }
    void setDepartmentId(int id) { fields.insert(QStringLiteral("部门ID"), id); }
    int counterpartyId() const { return fields.value(QStringLiteral("往来单位ID"), -1).toInt(); }
    void setCounterpartyId(int id) { fields.insert(QStringLiteral("往来单位ID"), id); }
    QString businessType() const { return fields.value(QStringLiteral("业务类型")).toString(); }
    void setBusinessType(const QString &t) { fields.insert(QStringLiteral("业务类型"), t); }
};

} // namespace varelo
