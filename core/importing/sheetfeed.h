#pragma once

#include "importer.h"
#include "sheet.h"

#include <memory>

namespace varelo {

// A sheet read beside its import: an .xlsx is read on a thread of its own and its rows reach
// the sheet in batches as the import asks for them (reading and checking share the machine's
// cores); other files are read whole by start().
class SheetFeed : public SheetSource
{
public:
    // `sheet` receives the header at start() and the rows as more() is called.
    SheetFeed(const QString &path, const SheetReadOptions &options, SheetTable *sheet);
    ~SheetFeed() override; // stops a reading still running
    SheetFeed(const SheetFeed &) = delete;
    SheetFeed &operator=(const SheetFeed &) = delete;

    // Waits for the header (the first row that holds anything); the failure of a file that
    // cannot be read that far.
    Result start();
    bool more() override;
    Result result() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace varelo
