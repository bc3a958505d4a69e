#!/usr/bin/env python3
"""Writes share/templates/打印表.dat: the system print styles of every list and bill.

The generic list template must stay equal to print::genericListTemplate() (a test compares them).
"""
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

LIST_TEMPLATE = (
    "<html><body>\n"
    "<h2 align=\"center\">{{类别}}</h2>\n"
    "<p>{{var1}} {{var2}} {{var3}} {{var4}}</p>\n"
    "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">\n"
    "<thead><tr>{{#columns}}<th width=\"{{width}}%\">{{caption}}</th>{{/columns}}</tr></thead>\n"
    "{{#frdbMaster}}<tr>{{#cells}}<td align=\"{{align}}\">{{text}}</td>{{/cells}}</tr>\n"
    "{{/frdbMaster}}</table>\n"
    "<p align=\"right\">{{企业.公司名称}}　打印日期：{{打印日期}}</p>\n"
    "</body></html>\n"
)

LISTS = [
    "仓库表", "部门表", "项目表", "常用摘要表", "结算方式表", "员工表", "币种表", "支票用途表",
    "货品类别表", "货品表", "往来单位表", "出入库类型表", "收支类型表", "帐户表", "期初库存表",
    "入库单查询", "出库单查询", "调拨单查询", "组装拆卸单查询", "盘点单查询", "收货单查询",
    "采购退货单查询", "出货单查询", "销售退货单查询", "付款单查询", "收款单查询",
]

# Every report prints its rows through the generic list template (the titles of the report
# windows; a test checks that every report has its style).
REPORTS = [
    "当前库存表", "库存明细表", "库存汇总表", "部门明细表", "部门汇总表", "往来单位明细表",
    "往来单位汇总表", "业务类型明细表", "业务类型汇总表", "货品明细表", "商品汇总表", "物资超储表",
    "物资短缺表", "库存分布状况表", "供应商采购明细表", "供应商采购汇总表", "部门采购明细表",
    "部门采购汇总表", "业务员采购明细表", "业务员采购汇总表", "商品采购明细表", "商品采购汇总表",
    "客户销售明细表", "客户销售汇总表", "部门销售明细表", "部门销售汇总表", "业务员销售明细表",
    "业务员销售汇总表", "商品销售明细表", "商品销售汇总表", "收银员销售日明细表",
    "收银员销售日汇总表", "应收应付款", "帐户余额", "往来单位收支明细表", "往来单位收支汇总表",
    "部门收支明细表", "部门收支汇总表", "帐户收支明细表", "帐户收支汇总表",
]

HEAD = (
    "<html><head><style>\n"
    "body { font-size: 10pt; }\n"
    "th { background-color: #e8e8e8; }\n"
    "</style></head><body>\n"
)


def info_table(title, rows):
    """The bill's title and header fields, three to a line."""
    out = ["{{#frdbMaster}}",
           "<h2 align=\"center\">{{企业.公司名称}}</h2>",
           "<h3 align=\"center\">%s</h3>" % title,
           "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\">"]
    first = True
    for row in rows:
        cells = "".join("<td>%s：{{%s}}</td>" % (c, f) for c, f in row)
        if first:
            cells += "<td align=\"right\">{{#页码}}第{{页码}}页 共{{总页数}}页{{/页码}}</td>"
            first = False
        out.append("<tr>%s</tr>" % cells)
    out.append("</table>")
    out.append("{{/frdbMaster}}")
    return "\n".join(out) + "\n"


def lines_table(columns):
    """The detail table: its header row repeats on every page."""
    head = "".join("<th>%s</th>" % c for c, _, _ in columns)
    cells = "".join(
        "<td%s>{{%s}}</td>" % (" align=\"right\"" if num else "", f) for _, f, num in columns)
    return (
        "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">\n"
        "<thead><tr>" + head + "</tr></thead>\n"
        "{{#frdbDetail}}<tr>" + cells + "</tr>\n{{/frdbDetail}}"
        "</table>\n")


def footer(total_field, signatures):
    sig = "".join("<td>%s：%s</td>" % (c, "{{%s}}" % f if f else "") for c, f in signatures)
    return (
        "{{#frdbMaster}}\n"
        "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\">\n"
        "<tr><td>合计金额：{{" + total_field + "}}</td>"
        "<td colspan=\"3\">金额大写：{{#大写}}{{" + total_field + "}}{{/大写}}</td></tr>\n"
        "<tr>" + sig + "</tr>\n"
        "</table>\n"
        "{{/frdbMaster}}\n")


GOODS = [("序号", "序号", False), ("货品编号", "货品编号", False), ("货品名称", "货品名称", False),
         ("规格", "规格", False), ("单位", "单位", False), ("数量", "数量", True),
         ("单价", "单价", True), ("金额", "金额", True), ("备注", "备注", False)]
SIGN = [("制单", "操作员"), ("审核", "审核人"), ("经手人", None), ("签收", None)]

BILLS = {}
for t in ["入库单", "出库单"]:
    BILLS[t] = info_table(t, [[("单号", "单号"), ("日期", "日期")],
                              [("仓库", "仓库"), ("部门", "部门"), ("往来单位", "往来单位")],
                              [("业务类型", "业务类型"), ("备注", "备注")]]) + \
        lines_table(GOODS) + footer("总金额", SIGN)
BILLS["盘点单"] = info_table("盘点单", [[("单号", "单号"), ("日期", "日期")],
                                       [("仓库", "仓库"), ("部门", "部门"), ("备注", "备注")]]) + \
    lines_table(GOODS[:5] + [("帐面数量", "帐面数量", True), ("帐面金额", "帐面金额", True),
                             ("实盘数量", "数量", True), ("单价", "单价", True),
                             ("实盘金额", "金额", True), ("备注", "备注", False)]) + \
    footer("总金额", SIGN)
BILLS["调拨单"] = info_table("调拨单", [[("单号", "单号"), ("日期", "日期")],
                                       [("调出仓库", "调出仓库"), ("调入仓库", "调入仓库"),
                                        ("部门", "部门")],
                                       [("备注", "备注")]]) + \
    lines_table(GOODS) + footer("总金额", SIGN)
BILLS["组装拆卸单"] = info_table("组装拆卸单", [[("单号", "单号"), ("日期", "日期")],
                                             [("类型", "业务类型"), ("仓库", "仓库"),
                                              ("部门", "部门")],
                                             [("货品编号", "货品编号"), ("货品名称", "货品名称"),
                                              ("规格", "规格")],
                                             [("数量", "数量"), ("单价", "单价"), ("金额", "金额")],
                                             [("备注", "备注")]]) + \
    lines_table(GOODS) + footer("金额", SIGN)
for t in ["采购收货单", "采购退货单", "销售出货单", "销售退货单"]:
    BILLS[t] = info_table(t, [[("单号", "单号"), ("日期", "日期")],
                              [("往来单位", "往来单位"), ("仓库", "仓库"), ("部门", "部门")],
                              [("业务员", "业务员"), ("备注", "备注")]]) + \
        lines_table(GOODS) + footer("总金额", SIGN)
for t in ["付款单", "收款单"]:
    BILLS[t] = info_table(t, [[("单号", "单号"), ("日期", "日期")],
                              [("往来单位", "往来单位"), ("帐户", "帐户"), ("部门", "部门")],
                              [("收支类型", "收支类型"), ("备注", "备注")]]) + \
        footer("金额", SIGN)
BILLS["POS单"] = info_table("零售单", [[("单号", "单号"), ("日期", "日期")],
                                      [("仓库", "仓库"), ("收银员", "收银员"), ("帐户", "帐户")]]) + \
    lines_table([("序号", "序号", False), ("货品名称", "货品名称", False), ("单位", "单位", False),
                 ("数量", "数量", True), ("单价", "单价", True), ("折扣", "折扣", True),
                 ("实价", "实价", True), ("金额", "金额", True)]) + \
    "{{#frdbMaster}}\n<p>合计：{{总金额}}　折扣：{{折扣金额}}　抹零：{{抹零金额}}　" \
    "应收：{{应收金额}}（{{#大写}}{{应收金额}}{{/大写}}）</p>\n{{/frdbMaster}}\n"

# The till's receipt (category 零售小票): plain text, the values come from the till.
RECEIPT = (
    "{{PosHead}}\n"
    "单号:{{BillNo}}\n"
    "收银员:{{Opername}}\t{{Date}}\n"
    "{{Line}}\n"
    "{{#frdbMaster}}{{货品名称}}\n"
    "  {{数量}} x {{实价}}\t{{金额}}\n"
    "{{/frdbMaster}}{{Line}}\n"
    "总金额:\t{{ZJE}}\n"
    "折扣金额:\t{{ZKJE}}\n"
    "抹零金额:\t{{MLJE}}\n"
    "应收金额:\t{{YSJE}}\n"
    "实收金额:\t{{SSJE}}\n"
    "找零:\t{{ZLJE}}\n"
    "{{Line}}\n"
    "{{PosFoot}}\n"
)


def main():
    rows = []
    for c in LISTS:
        rows.append({"类别": c, "样式名称": "默认样式", "文件": LIST_TEMPLATE, "系统": 1,
                     "固定行打印": 0, "固定行数": 0})
    for c, body in BILLS.items():
        # pre-printed multi-part forms: the same bill with a fixed number of lines per page;
        # listed first so that the print dialog, which selects the last style, starts on the
        # plain one
        if c not in ("付款单", "收款单"):
            rows.append({"类别": c, "样式名称": "套打（每页10行）",
                         "文件": HEAD + body + "</body></html>\n", "系统": 1,
                         "固定行打印": 1, "固定行数": 10})
        rows.append({"类别": c, "样式名称": "默认样式", "文件": HEAD + body + "</body></html>\n",
                     "系统": 1, "固定行打印": 0, "固定行数": 0})
    for c in REPORTS:
        rows.append({"类别": c, "样式名称": "默认样式", "文件": LIST_TEMPLATE, "系统": 1,
                     "固定行打印": 0, "固定行数": 0})
    rows.append({"类别": "零售小票", "样式名称": "默认小票", "文件": RECEIPT, "系统": 1,
                 "固定行打印": 0, "固定行数": 0})
    path = os.path.join(ROOT, "share", "templates", "打印表.dat")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(rows, f, ensure_ascii=False, indent=2)
        f.write("\n")


if __name__ == "__main__":
    main()
