/*
 * Streams one worksheet into an .xlsx package. writeStreamedXlsx opens a ZipOut, stores the small
 * fixed parts whole, then opens the sheet entry and lets the row source drive a SheetOut. SheetOut
 * lays rows out as XML in a buffer and hands it to ZipOut::write once the buffer reaches kBlock
 * bytes. write queues the buffer for a second thread running compress, which deflates it into the
 * open entry, and gives the caller a recycled buffer back. The queue, the spare buffers and the
 * done flag are shared under one mutex and condition variable. finishPart must run before close,
 * so the thread drains the queue and is joined.
 */
#include "xlsxstream.h"

#include <QFile>

#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <zip.h>

namespace varelo {

namespace {

// User-facing message of each failure writeStreamedXlsx itself reports; the second argument
// carries the path.
const QString kFailed = QStringLiteral("导出文件出现错误！");
// SheetOut flushes only once its buffer has reached this size, so a block can exceed it by one
// row; buffers reserve 4096 bytes more.
constexpr qsizetype kBlock = 1 << 20; // sheet bytes handed to the compressing thread at a time

// Escapes byte by byte, so UTF-8 sequences, whose bytes are all 0x80 or above, pass unchanged. A
// control byte such as 0x1B becomes "_x001B_", while tab, newline and carriage return are kept.
void appendXmlEscaped(QByteArray &out, const char *s, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                // not allowed in XML; spreadsheets write them so
                char esc[8];
                std::snprintf(esc, sizeof esc, "_x%04X_", c);
                out += esc;
            } else {
                out += char(c);
            }
        }
    }
}

// Turns a zero-based index into letters in bijective base 26: 0 gives A, 25 gives Z, and 27 gives
// AB (c becomes 28, (28-1)%26 = 1 prepends B, c becomes 1, then 0 prepends A).
QByteArray columnName(int c)
{
    QByteArray name;
    for (++c; c > 0; c = (c - 1) / 26)
        name.prepend(char('A' + (c - 1) % 26));
    return name;
}

// A zip part written through minizip; the blocks of a large part are deflated on a thread of
// their own while the caller lays out the next ones.
class ZipOut
{
public:
    // APPEND_STATUS_CREATE creates the file; if that fails m_zip stays null and ok() is false.
    explicit ZipOut(const QString &path)
        : m_zip(zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE))
    {
    }
    // Ending a streamed part joins the compressing thread first; after close() m_zip is null, so
    // the archive is not closed a second time.
    ~ZipOut()
    {
        finishPart();
        if (m_zip)
            zipClose(m_zip, nullptr);
    }
    // False when the archive could not be created or any part failed to open, write or close.
    bool ok() const { return m_zip && !m_failed; }
    // A block the compressing thread could not write; read once the part is finished.
    bool writeFailed() const { return m_writeFailed; }
    // True only if the archive was open, closed cleanly and no part failed. Blocks the thread
    // failed to write are not counted here, so callers also check writeFailed().
    bool close()
    {
        finishPart();
        const bool closed = m_zip && zipClose(m_zip, nullptr) == ZIP_OK;
        m_zip = nullptr;
        return closed && !m_failed;
    }

    // Stores a whole part in one call; any failure sets m_failed, which makes every later open()
    // refuse.
    void part(const char *name, const QByteArray &bytes)
    {
        if (!open(name))
            return;
        if (zipWriteInFileInZip(m_zip, bytes.constData(), unsigned(bytes.size())) != ZIP_OK)
            m_failed = true;
        if (zipCloseFileInZip(m_zip) != ZIP_OK)
            m_failed = true;
    }

    // The large part: blocks go to the compressing thread through write().
    void startPart(const char *name)
    {
        if (!open(name))
            return;
        m_streaming = true;
        // The thread uses m_zip until finishPart joins it, so no other part may be written in
        // between. If open failed, no thread starts and write() discards blocks.
        m_thread = std::thread([this] { compress(); });
    }
    // Takes the block (leaves an empty one of the same capacity in its place).
    void write(QByteArray &block)
    {
        if (!m_streaming) { // the part could not be opened: nothing to keep
            block.resize(0);
            return;
        }
        // An empty block is neither queued nor swapped; the caller keeps its buffer.
        if (block.isEmpty())
            return;
        QByteArray next;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            // At most three blocks wait for the thread, which bounds memory while layout runs
            // ahead of deflating.
            m_changed.wait(guard, [this] { return m_queue.size() < 3; });
            m_queue.push_back(std::move(block));
            // A buffer the thread has finished with is reused, so its allocation is not repeated
            // for every block. Without one, a fresh buffer is allocated below.
            if (!m_spare.empty()) {
                next = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        // Wakes the compressing thread, which may be waiting for a block; this happens after the
        // lock is released.
        m_changed.notify_all();
        // resize(0) empties a recycled buffer; reserve gives a fresh one the size SheetOut's first
        // buffer has.
        next.resize(0);
        next.reserve(kBlock + 4096);
        block = std::move(next);
    }
    void finishPart()
    {
        // Nothing to end when no part is streaming, which also makes the destructor's call a no-op
        // after close().
        if (!m_streaming)
            return;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // m_done lets compress() return only once the queue is empty, so every queued block is
            // written before the join.
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
        m_streaming = false;
        // The entry is closed only after the join, since the thread was the last to write into it.
        if (zipCloseFileInZip(m_zip) != ZIP_OK)
            m_failed = true;
    }

private:
    bool open(const char *name)
    {
        // A failed earlier part stops every later one.
        if (!m_zip || m_failed)
            return false;
        // no zip64, as spreadsheet programs write: a sheet past 4 GB fails instead
        zip_fileinfo info = {};
        // Z_BEST_SPEED trades size for speed; the final 0 turns zip64 off.
        if (zipOpenNewFileInZip64(m_zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_BEST_SPEED, 0) != ZIP_OK) {
            m_failed = true;
            return false;
        }
        return true;
    }

    // Runs on m_thread. It takes blocks in order and deflates each into the open entry outside the
    // lock, so the caller can fill the next block meanwhile, then returns the buffer to m_spare.
    // It returns only when done is set and the queue is empty.
    void compress()
    {
        for (;;) {
            QByteArray block;
            {
                std::unique_lock<std::mutex> guard(m_lock);
                m_changed.wait(guard, [this] { return !m_queue.empty() || m_done; });
                if (m_queue.empty())
                    return;
                block = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // Wakes a writer waiting for queue space.
            m_changed.notify_all();
            // After one failed write the remaining blocks are skipped but still recycled, so the
            // writer keeps getting queue space.
            if (!m_writeFailed &&
                zipWriteInFileInZip(m_zip, block.constData(), unsigned(block.size())) != ZIP_OK)
                m_writeFailed = true;
            std::lock_guard<std::mutex> guard(m_lock);
            m_spare.push_back(std::move(block));
        }
    }

    // Null once closed, or when the file could not be created.
    zipFile m_zip = nullptr;
    bool m_failed = false;
    bool m_streaming = false;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Blocks waiting to be deflated, oldest first; guarded by m_lock.
    std::deque<QByteArray> m_queue;
    // Buffers the thread has written, handed back by write(); guarded by m_lock.
    std::vector<QByteArray> m_spare;
    // Set by finishPart and guarded by m_lock; tells compress() to stop once the queue is empty.
    bool m_done = false;
    bool m_writeFailed = false; // by the compressing thread; read once it has ended
};

// Names the single sheet and links it through rId1 of kWorkbookRels; the name is escaped because
// it lands inside an attribute.
QByteArray workbookXml(const QString &sheetName)
{
    QByteArray name;
    const QByteArray utf8 = sheetName.toUtf8();
    appendXmlEscaped(name, utf8.constData(), utf8.size());
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           "\n"
           R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
           R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
           R"(<sheets><sheet name=")" +
           name + R"(" sheetId="1" r:id="rId1"/></sheets></workbook>)";
}

// Declares a content type for each part the writer stores; the part names match those passed to
// part() and startPart().
const char kContentTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(</Types>)";

// Package relationship pointing to the workbook part.
const char kRootRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";

// rId1 is the sheet the workbook refers to; rId2 links the styles.
const char kWorkbookRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";

// Style 1 is the header's bold font.
const char kStyles[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font>)"
    R"(<font><b/><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
    R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(</styleSheet>)";

// Lays the worksheet XML out in m_buf and hands it to ZipOut::write in blocks. Calls go head, then
// row any number of times, then end; rows are numbered from 1, and the header takes row 1.
class SheetOut
{
public:
    explicit SheetOut(ZipOut &zip)
        : m_zip(zip)
    {
        // Sized like the buffers write() hands back.
        m_buf.reserve(kBlock + 4096);
    }

    void head(const QStringList &captions, const QList<double> &widths)
    {
        m_buf +=
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            "\n"
            R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
            R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)";
        // Each column gets its own 1-based col element: widths {12.5, 8} give min=max=1 width
        // 12.5, then min=max=2 width 8.
        if (!widths.isEmpty()) {
            m_buf += "<cols>";
            for (int c = 0; c < widths.size(); ++c) {
                m_buf += R"(<col min=")" + QByteArray::number(c + 1) + R"(" max=")" +
                         QByteArray::number(c + 1) + R"(" width=")" +
                         QByteArray::number(widths.at(c), 'g', 6) + R"(" customWidth="1"/>)";
            }
            m_buf += "</cols>";
        }
        m_buf += "<sheetData>";
        // The captions form row 1 in style 1, the bold font; an empty caption leaves no cell.
        startRow();
        for (int c = 0; c < captions.size(); ++c) {
            const QByteArray t = captions.at(c).toUtf8();
            text(c, t.constData(), t.size(), true);
        }
        endRow();
    }

    void row(const QVariantList &values)
    {
        startRow();
        for (int c = 0; c < values.size(); ++c) {
            const QVariant &v = values.at(c);
            // A null value writes no cell, so that cell is empty in the sheet.
            if (v.isNull())
                continue;
            if (isExportNumber(v) || v.typeId() == QMetaType::Bool) {
                number(c, v.toDouble());
            } else if (v.typeId() == QMetaType::QByteArray) {
                const QByteArray &b = *static_cast<const QByteArray *>(v.constData());
                // Bytes are written as they are up to the limit, since a UTF-8 text of at most
                // 32767 bytes has at most that many UTF-16 units. Longer ones are decoded and cut
                // to 32767 units.
                if (b.size() <= 32767) {
                    text(c, b.constData(), b.size(), false);
                } else {
                    const QByteArray t = QString::fromUtf8(b).left(32767).toUtf8();
                    text(c, t.constData(), t.size(), false);
                }
            } else {
                const QByteArray t = exportCellText(v).left(32767).toUtf8(); // a cell's limit
                text(c, t.constData(), t.size(), false);
            }
        }
        endRow();
    }

    // Closes the sheet and hands over the rest of the buffer, whatever its size; finishPart must
    // follow.
    void end()
    {
        m_buf += "</sheetData></worksheet>";
        m_zip.write(m_buf);
    }

private:
    void startRow()
    {
        // m_rowText is kept so every cell of the row reuses it in its reference.
        ++m_row;
        m_rowText = QByteArray::number(m_row);
        m_buf += R"(<row r=")" + m_rowText + R"(">)";
    }
    void endRow()
    {
        m_buf += "</row>";
        // Flushed only at row ends, so a block can exceed kBlock by up to one row.
        if (m_buf.size() >= kBlock)
            m_zip.write(m_buf);
    }
    const QByteArray &column(int c)
    {
        // Column names are built once and cached, growing up to the highest column seen.
        while (m_columns.size() <= c)
            m_columns << columnName(int(m_columns.size()));
        return m_columns.at(c);
    }
    void cellStart(int c)
    {
        // Writes the reference, e.g. column index 2 in row 5 gives r="C5".
        m_buf += R"(<c r=")";
        m_buf += column(c);
        m_buf += m_rowText;
        m_buf += '"';
    }
    void number(int c, double v)
    {
        if (!std::isfinite(v))
            return; // a sheet cannot hold it
        char digits[32];
        // With no format, to_chars gives the shortest text that reads back as the same double,
        // e.g. 0.1 as "0.1"; 32 characters hold any such form.
        const auto r = std::to_chars(digits, digits + sizeof digits, v);
        cellStart(c);
        // No t attribute, so the value is read as a number.
        m_buf += "><v>";
        m_buf.append(digits, r.ptr - digits);
        m_buf += "</v></c>";
    }
    void text(int c, const char *s, qsizetype n, bool bold)
    {
        // Empty text writes no cell.
        if (n == 0)
            return;
        cellStart(c);
        m_buf += bold ? R"( s="1" t="inlineStr"><is>)" : R"( t="inlineStr"><is>)";
        const auto space = [](char ch) {
            return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
        };
        // Leading or trailing whitespace needs xml:space="preserve" to survive reading: " a" gets
        // it, "a b" does not.
        m_buf += space(s[0]) || space(s[n - 1]) ? R"(<t xml:space="preserve">)" : "<t>";
        appendXmlEscaped(m_buf, s, n);
        m_buf += "</t></is></c>";
    }

    ZipOut &m_zip;
    // Sheet XML not yet handed to the zip; swapped for a recycled buffer on each write.
    QByteArray m_buf;
    QList<QByteArray> m_columns;
    QByteArray m_rowText;
    // Last row number written; the header is row 1.
    qint64 m_row = 0;
};

} // namespace

// The fixed parts are written first, because minizip holds one entry open at a time and the sheet
// entry stays open while the source runs. The first callback writes the header from the captions;
// the second writes each row and always returns true.
Result writeStreamedXlsx(const QString &path, const QString &sheetName,
                         const ExportRowSource &source,
                         const std::function<QList<double>(const QStringList &)> &widths)
{
    Result res = Result::success();
    bool written = false;
    {
        // ZipOut lives only in this scope, so its file handle is closed before QFile::remove
        // below.
        ZipOut zip(path);
        if (!zip.ok())
            return Result::failure(kFailed, QStringLiteral("cannot create ") + path);
        zip.part("[Content_Types].xml", kContentTypes);
        zip.part("_rels/.rels", kRootRels);
        zip.part("xl/workbook.xml",
                 workbookXml(sheetName.isEmpty() ? QStringLiteral("Sheet1") : sheetName));
        zip.part("xl/_rels/workbook.xml.rels", kWorkbookRels);
        zip.part("xl/styles.xml", kStyles);
        // The sheet comes last because it stays open while rows stream in.
        zip.startPart("xl/worksheets/sheet1.xml");
        SheetOut sheet(zip);
        res = source([&](const QStringList &captions) { sheet.head(captions, widths(captions)); },
                     [&](const QVariantList &row) {
                         sheet.row(row);
                         return true;
                     });
        // end() runs even when the source failed, so the thread still drains and is joined before
        // the file is dropped.
        sheet.end();
        zip.finishPart();
        // writeFailed is read only after finishPart has joined the thread. When a block failed,
        // close() is skipped and the destructor closes the archive.
        written = !zip.writeFailed() && zip.close();
    }
    if (!res || !written)
        QFile::remove(path);
    // A source failure is returned as the source gave it, ahead of any write failure.
    if (!res)
        return res;
    if (!written)
        return Result::failure(kFailed, QStringLiteral("cannot write ") + path);
    return Result::success();
}

} // namespace varelo
