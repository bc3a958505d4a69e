/*
 * Feeds an .xlsx sheet to an import in batches while a background thread parses it, and reads
 * other formats whole in start(). start() runs Impl::read on its own thread and blocks until the
 * header row, or the end of the reading, is known. After that, each more() moves whatever batches
 * the thread has queued into the sheet, waiting when none are ready yet. The thread and the caller
 * share the queue, the header and the finish state under one mutex, and a condition variable is
 * woken on each change. The destructor asks the thread to stop and joins it.
 */
#include "sheetfeed.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace varelo {

namespace {
// With 4,500 data rows the thread hands over 2,000, then 2,000, then the last 500 when the read
// ends.
constexpr int kBatch = 2000; // rows handed over at a time
}

struct SheetFeed::Impl
{
    QString path;
    SheetReadOptions options;
    SheetTable *sheet = nullptr;
    bool reading = false; // the thread runs (an .xlsx)
    std::thread thread;
    // The row callback checks this before each row, so a stop takes effect at the next row the
    // reader delivers.
    std::atomic<bool> stop{false};

    // handed from the reading thread, under the lock
    mutable std::mutex lock;
    std::condition_variable changed;
    bool headerKnown = false;
    QStringList header;
    int headerRow = 1;
    QList<QStringList> rows;
    // Sheet row numbers, one per queued row, so rows left out as blank still show as gaps in the
    // numbering.
    QList<int> numbers;
    bool finished = false;
    Result outcome = Result::success();

    void read()
    {
        QList<QStringList> batch;
        QList<int> batchNumbers;
        bool haveHeader = false;
        // Moves the local batch into the shared queue under the lock; the clears leave the
        // moved-from lists empty for the next batch.
        auto handOver = [&] {
            std::lock_guard<std::mutex> guard(lock);
            rows.append(std::move(batch));
            numbers.append(std::move(batchNumbers));
            batch.clear();
            batchNumbers.clear();
            changed.notify_all();
        };
        // blank rows are left out and the first other one is the header, as a whole read does
        const Result r = readXlsxRows(path, options, [&](QStringList &&row, int number) {
            if (stop)
                return false;
            if (isBlankRow(row))
                return true;
            if (!haveHeader) {
                haveHeader = true;
                for (QString &h : row)
                    h = h.trimmed();
                std::lock_guard<std::mutex> guard(lock);
                header = std::move(row);
                headerRow = number;
                headerKnown = true;
                changed.notify_all();
                return true;
            }
            batch.append(std::move(row));
            batchNumbers.append(number);
            if (batch.size() >= kBatch)
                handOver();
            return true;
        });
        // Flushes the last partial batch, which may be empty.
        handOver();
        std::lock_guard<std::mutex> guard(lock);
        outcome = r;
        // headerKnown is set too, so start() wakes even when the file held no nonblank row or
        // failed before one.
        finished = headerKnown = true;
        changed.notify_all();
    }
};

SheetFeed::SheetFeed(const QString &path, const SheetReadOptions &options, SheetTable *sheet)
    : d(std::make_unique<Impl>())
{
    d->path = path;
    d->options = options;
    d->sheet = sheet;
}

SheetFeed::~SheetFeed()
{
    d->stop = true;
    if (d->thread.joinable())
        d->thread.join();
}

Result SheetFeed::start()
{
    bool xlsx = false;
    const Result r = checkSheetFile(d->path, d->options, &xlsx);
    if (!r)
        return r;
    // A non-xlsx file fills the sheet here and leaves reading false, so more() reports no rows.
    if (!xlsx)
        return readSheet(d->path, d->options, d->sheet);
    *d->sheet = SheetTable{};
    d->reading = true;
    // The destructor joins this thread, so d outlives read().
    d->thread = std::thread([this] { d->read(); });
    std::unique_lock<std::mutex> guard(d->lock);
    d->changed.wait(guard, [this] { return d->headerKnown; });
    // A read that fails before any header returns its error; a successful read with no nonblank
    // row leaves an empty header.
    if (d->finished && !d->outcome)
        return d->outcome;
    d->sheet->header = d->header;
    d->sheet->headerRow = d->headerRow;
    return Result::success();
}

bool SheetFeed::more()
{
    if (!d->reading)
        return false;
    QList<QStringList> rows;
    QList<int> numbers;
    {
        std::unique_lock<std::mutex> guard(d->lock);
        // Takes every batch queued so far in one swap, which can be several batches. It returns
        // false only once the thread has finished and nothing is left.
        d->changed.wait(guard, [this] { return !d->rows.isEmpty() || d->finished; });
        rows.swap(d->rows);
        numbers.swap(d->numbers);
    }
    if (rows.isEmpty())
        return false;
    d->sheet->rows.append(std::move(rows));
    d->sheet->rowNumbers.append(std::move(numbers));
    return true;
}

Result SheetFeed::result() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    // Reports success until the thread has finished, so it is meant to be read after more()
    // returns false.
    return d->finished ? d->outcome : Result::success();
}

} // namespace varelo
