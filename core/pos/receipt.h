#pragma once

#include "posticket.h"

#include <QString>

namespace varelo {

class TDM;
struct RetailSettings;

// Columns of a receipt line (a Chinese character takes two): 58 mm receipt printers.
constexpr int kReceiptWidth = 32;

// The category of the receipt template in 打印表.
QString receiptCategory();
// The built-in receipt template, used when the account set has none.
QString defaultReceiptTemplate();
// The template of the receipt: the first template of its category (the system one first), or
// the built-in one. Throws SqlError.
QString receiptTemplate(TDM &dm);

// What a receipt shows: the ticket, the amount paid and the header and footer texts.
struct ReceiptData
{
    PosTicket ticket;
    double paid = 0;
    QString head, foot;
    int decimals = 2;
};

// Renders a mustache receipt template to plain text `width` columns wide. The variables are
// Opername, BillNo, Date, ZJE, MLJE, ZKJE, YSJE, SSJE, ZLJE, PosHead, PosFoot, Line (a rule as
// wide as the receipt) and the section frdbMaster over the lines (货品编号, 货品名称, 单位, 数量,
// 单价, 折扣, 实价, 金额). A tab in a rendered line right-aligns what follows it; longer lines
// wrap. An invalid template gives an empty text and *error.
QString renderReceipt(const QString &tmpl, const ReceiptData &data, int width = kReceiptWidth,
                      QString *error = nullptr);

// The receipt of a ticket as printed: the account set's template and retail texts. The one
// place that renders receipts. Throws SqlError.
QString receiptText(TDM &dm, const PosTicket &t, double paid);

// Sends a receipt to the receipt printer: a device path (an existing file such as
// /dev/usb/lp0) or the name of a system printer queue (through lp, raw). The text goes out as
// GB18030, as Chinese receipt printers expect. False when nothing was printed: no printer set,
// the device cannot be opened, the queue refused. Never asks or says anything.
bool sendReceipt(const QString &text, const QString &printer);

// The text as GB18030 bytes with LF line ends.
QByteArray receiptBytes(const QString &text);

} // namespace varelo
