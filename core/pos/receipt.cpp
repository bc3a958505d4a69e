/*
 * Turns a finished ticket into receipt text and sends it to a receipt printer. receiptText gathers
 * the retail header, the footer and the stored or built-in template. renderReceipt fills a
 * PrintJob, passes it through the template engine and trims the result. sendReceipt encodes the
 * text with receiptBytes and writes it to a device file or an lp queue.
 */
#include "receipt.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "print/templateengine.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <iconv.h>

namespace varelo {

namespace {

QString number(double v, int decimals)
{
    // Money keeps all its decimals, so with two decimals 5 prints as 5.00.
    return QString::number(v, 'f', decimals);
}

// Quantities without trailing zeros (2, 1.5), as a till prints them.
QString quantity(double v, int decimals)
{
    QString t = QString::number(v, 'f', decimals);
    // Zeros are stripped only after a decimal point: with two decimals 1.50 gives 1.5 and 2.00
    // gives 2, while 100 with zero decimals stays 100.
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    return t;
}

} // namespace

QString receiptCategory()
{
    return QStringLiteral("零售小票");
}

QString defaultReceiptTemplate()
{
    return QStringLiteral("{{PosHead}}\n"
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
                          "{{PosFoot}}\n");
}

QString receiptTemplate(TDM &dm)
{
    // Rows with the larger 系统 come first, then the lowest ID, and the first value returned
    // decides.
    const QVariant v = sql::scalar(
        dm.conn(), QStringLiteral("select 文件 from 打印表 where 类别=? order by 系统 desc,ID"),
        {receiptCategory()});
    const QString t = v.toString();
    // A missing row and a template of only whitespace both fall back to the built-in template.
    return t.trimmed().isEmpty() ? defaultReceiptTemplate() : t;
}

QString renderReceipt(const QString &tmpl, const ReceiptData &d, int width, QString *error)
{
    const PosTicket &t = d.ticket;
    const int dec = d.decimals;
    print::PrintJob job;
    job.category = receiptCategory();
    // ZLJE is the change, paid minus due: 50 paid on 23.5 due prints 26.50.
    job.extras = {
        {QStringLiteral("Opername"), t.cashierName},
        {QStringLiteral("BillNo"), t.billNo},
        {QStringLiteral("Date"), t.date.toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("ZJE"), number(t.total, dec)},
        {QStringLiteral("MLJE"), number(t.roundOff, dec)},
        {QStringLiteral("ZKJE"), number(t.discountAmount, dec)},
        {QStringLiteral("YSJE"), number(t.due, dec)},
        {QStringLiteral("SSJE"), number(d.paid, dec)},
        {QStringLiteral("ZLJE"), number(d.paid - t.due, dec)},
        {QStringLiteral("PosHead"), d.head},
        {QStringLiteral("PosFoot"), d.foot},
        {QStringLiteral("Line"), QString(width, QLatin1Char('-'))},
    };
    // Values as the till prints them, already text.
    job.master.fields = {QStringLiteral("货品编号"), QStringLiteral("货品名称"),
                         QStringLiteral("单位"),     QStringLiteral("数量"),
                         QStringLiteral("单价"),     QStringLiteral("折扣"),
                         QStringLiteral("实价"),     QStringLiteral("金额")};
    // Discounts go through quantity(), so a full-price line prints 1 rather than 1.00.
    for (const PosLine &l : t.lines)
        job.master.rows.append({l.code, l.name, l.unit, quantity(l.quantity, dec),
                                number(l.price, dec), quantity(l.discount, dec),
                                number(l.actualPrice, dec), number(l.amount, dec)});
    print::PrintContext ctx;
    ctx.decimals = dec;
    ctx.operatorName = t.cashierName;
    QString text;
    const Result r = print::renderText(tmpl, job, ctx, width, &text);
    if (!r) {
        if (error)
            *error = r.message;
        // A failed render yields empty text, and the message is stored only when a pointer was
        // given.
        return {};
    }

    // No blank paper before or after, no spaces at a line's end.
    QStringList out = text.split(QLatin1Char('\n'));
    while (!out.isEmpty() && out.first().trimmed().isEmpty())
        out.removeFirst();
    while (!out.isEmpty() && out.last().trimmed().isEmpty())
        out.removeLast();
    for (QString &l : out) {
        while (l.endsWith(QLatin1Char(' ')))
            l.chop(1);
    }
    // The result always ends in exactly one newline, even when every line was blank and the text
    // is just "\n".
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString receiptText(TDM &dm, const PosTicket &t, double paid)
{
    const RetailSettings rs = dm.retailSettings();
    ReceiptData d;
    d.ticket = t;
    d.paid = paid;
    d.head = rs.receiptHeader;
    d.foot = rs.receiptFooter;
    d.decimals = dm.decimals();
    // Uses the default width kReceiptWidth; a render error comes back as empty text and its
    // message is dropped.
    return renderReceipt(receiptTemplate(dm), d);
}

QByteArray receiptBytes(const QString &text)
{
    const QByteArray in = text.toUtf8();
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    // Without a converter the receipt still goes out, as UTF-8.
    if (cd == iconv_t(-1))
        return in;
    // A UTF-8 sequence of n bytes becomes at most 2n GB18030 bytes, so twice the input plus slack
    // holds the output.
    QByteArray out(in.size() * 2 + 16, Qt::Uninitialized);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1)) {
            // GB18030 covers every code point: only a broken byte gets here; skip it.
            ++src;
            --srcLeft;
        }
    }
    iconv_close(cd);
    // dstLeft is the unused tail of the buffer, and cutting it off leaves only the converted
    // bytes.
    out.resize(out.size() - int(dstLeft));
    return out;
}

bool sendReceipt(const QString &text, const QString &printer)
{
    const QString target = printer.trimmed();
    if (target.isEmpty() || text.isEmpty())
        return false;
    // Paper fed past the tear bar after the last line.
    const QByteArray bytes = receiptBytes(text + QStringLiteral("\n\n\n"));
    // A leading slash marks a device path; anything else is taken as a queue name.
    if (target.startsWith(QLatin1Char('/'))) {
        // A device is never created: a mistyped path prints nothing.
        if (!QFileInfo::exists(target))
            return false;
        QFile f(target);
        // Unbuffered append writes straight to the device without truncating it, and the write
        // counts only when every byte went out.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const bool ok = f.write(bytes) == bytes.size();
        f.close();
        return ok;
    }
    // A queue name is one argument of lp (no shell): it cannot become an option.
    if (target.startsWith(QLatin1Char('-')))
        return false;
    QProcess lp;
    // -s keeps lp quiet and -o raw hands the bytes to the printer unfiltered.
    lp.start(QStringLiteral("lp"), {QStringLiteral("-s"), QStringLiteral("-o"),
                                    QStringLiteral("raw"), QStringLiteral("-d"), target});
    if (!lp.waitForStarted(3000))
        return false;
    lp.write(bytes);
    lp.closeWriteChannel();
    // lp gets 3 s to start and 10 s to finish; a hung lp is killed and the receipt counts as not
    // printed.
    if (!lp.waitForFinished(10000)) {
        lp.kill();
        lp.waitForFinished(1000);
        return false;
    }
    return lp.exitStatus() == QProcess::NormalExit && lp.exitCode() == 0;
}

} // namespace varelo
