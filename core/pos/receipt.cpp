#include "receipt.h"

#include "data/sql.h"
#include "data/tdm.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <iconv.h>
#include <kainjow/mustache.hpp>

namespace varelo {

namespace {

namespace mu = kainjow::mustache;

// Display columns of a character on a receipt printer: the wide (CJK and full-width) forms take
// two.
int columns(char32_t c)
{
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

int columns(const QString &s)
{
    int n = 0;
    for (char32_t c : s.toUcs4())
        n += columns(c);
    return n;
}

// Cuts a line into pieces of at most `width` columns.
QStringList wrap(const QString &line, int width)
{
    QStringList out;
    QString cur;
    int used = 0;
    for (char32_t c : line.toUcs4()) {
        const int w = columns(c);
        if (used + w > width && !cur.isEmpty()) {
            out << cur;
            cur.clear();
            used = 0;
        }
        cur += QString::fromUcs4(&c, 1);
        used += w;
    }
    out << cur;
    return out;
}

QString spaces(int n)
{
    return QString(qMax(0, n), QLatin1Char(' '));
}

std::string s(const QString &v)
{
    return v.toStdString();
}

QString number(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}

// Quantities without trailing zeros (2, 1.5), as a till prints them.
QString quantity(double v, int decimals)
{
    QString t = QString::number(v, 'f', decimals);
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
    const QVariant v = sql::scalar(
        dm.conn(), QStringLiteral("select 文件 from 打印表 where 类别=? order by 系统 desc,ID"),
        {receiptCategory()});
    const QString t = v.toString();
    return t.trimmed().isEmpty() ? defaultReceiptTemplate() : t;
}

QString renderReceipt(const QString &tmpl, const ReceiptData &d, int width, QString *error)
{
    const PosTicket &t = d.ticket;
    const int dec = d.decimals;
    mu::data vars;
    vars.set("Opername", s(t.cashierName));
    vars.set("BillNo", s(t.billNo));
    vars.set("Date", s(t.date.toString(QStringLiteral("yyyy-MM-dd"))));
    vars.set("ZJE", s(number(t.total, dec)));
    vars.set("MLJE", s(number(t.roundOff, dec)));
    vars.set("ZKJE", s(number(t.discountAmount, dec)));
    vars.set("YSJE", s(number(t.due, dec)));
    vars.set("SSJE", s(number(d.paid, dec)));
    vars.set("ZLJE", s(number(d.paid - t.due, dec)));
    vars.set("PosHead", s(d.head));
    vars.set("PosFoot", s(d.foot));
    vars.set("Line", s(QString(width, QLatin1Char('-'))));
    mu::data lines{mu::data::type::list};
    for (const PosLine &l : t.lines) {
        mu::data row;
        row.set("货品编号", s(l.code));
        row.set("货品名称", s(l.name));
        row.set("单位", s(l.unit));
        row.set("数量", s(quantity(l.quantity, dec)));
        row.set("单价", s(number(l.price, dec)));
        row.set("折扣", s(quantity(l.discount, dec)));
        row.set("实价", s(number(l.actualPrice, dec)));
        row.set("金额", s(number(l.amount, dec)));
        lines.push_back(row);
    }
    vars.set("frdbMaster", lines);

    mu::mustache m{s(tmpl)};
    if (!m.is_valid()) {
        if (error)
            *error = QString::fromStdString(m.error_message());
        return {};
    }
    // Plain text: nothing is escaped.
    m.set_custom_escape([](const std::string &v) { return v; });
    const QString rendered = QString::fromStdString(m.render(vars));

    QStringList out;
    for (const QString &line : rendered.split(QLatin1Char('\n'))) {
        const int tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0) {
            out << wrap(line, width);
            continue;
        }
        const QString left = line.left(tab);
        const QString right = line.mid(tab + 1).remove(QLatin1Char('\t'));
        const int gap = width - columns(left) - columns(right);
        if (gap >= 1) {
            out << left + spaces(gap) + right;
        } else {
            out << wrap(left, width);
            out << spaces(width - columns(right)) + right;
        }
    }
    while (!out.isEmpty() && out.first().trimmed().isEmpty())
        out.removeFirst();
    while (!out.isEmpty() && out.last().trimmed().isEmpty())
        out.removeLast();
    for (QString &l : out) {
        while (l.endsWith(QLatin1Char(' ')))
            l.chop(1);
    }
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
    return renderReceipt(receiptTemplate(dm), d);
}

QByteArray receiptBytes(const QString &text)
{
    const QByteArray in = text.toUtf8();
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    if (cd == iconv_t(-1))
        return in;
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
    if (target.startsWith(QLatin1Char('/'))) {
        // A device is never created: a mistyped path prints nothing.
        if (!QFileInfo::exists(target))
            return false;
        QFile f(target);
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
    lp.start(QStringLiteral("lp"), {QStringLiteral("-s"), QStringLiteral("-o"),
                                    QStringLiteral("raw"), QStringLiteral("-d"), target});
    if (!lp.waitForStarted(3000))
        return false;
    lp.write(bytes);
    lp.closeWriteChannel();
    if (!lp.waitForFinished(10000)) {
        lp.kill();
        lp.waitForFinished(1000);
        return false;
    }
    return lp.exitStatus() == QProcess::NormalExit && lp.exitCode() == 0;
}

} // namespace varelo
