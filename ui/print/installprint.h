#pragma once

#include "print/printjob.h"

class QWidget;

namespace varelo::ui {

struct PrintRequest;

// Installs the print dialog as the framework's print hook (lists, bills, reports).
void installPrint();

// The one entry point of printing: opens the print dialog over the category's styles with the
// job's master and detail rows and variables. Lists, bills, reports and the point of sale call
// it (through the framework hook or directly).
void printJob(QWidget *parent, const print::PrintJob &job);

// A framework print request as a job (rows copied from the models).
print::PrintJob jobOf(const PrintRequest &request);

} // namespace varelo::ui
