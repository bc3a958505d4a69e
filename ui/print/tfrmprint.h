#pragma once

#include "framework/tfrmbase.h"
#include "print/printjob.h"
#include "print/printstyles.h"

#include <memory>

class QComboBox;
class QPushButton;
class QRadioButton;
class QPagedPaintDevice;

namespace varelo {
class TDM;
namespace print {
class PrintDocument;
}
} // namespace varelo

namespace varelo::ui {

// The print dialog ("打印"): one print request over the styles of its category. The chosen
// style's template is held in memory only; preview, printing and PDF export lay out the same
// rendered pages.
class TfrmPrint : public TfrmBase
{
    Q_OBJECT
public:
    TfrmPrint(TDM &dm, const print::PrintJob &job, QWidget *parent = nullptr);
    ~TfrmPrint() override;

    // Fills the style combo in the order the styles were added and selects the last one.
    void loadStyles();
    // The chosen style with its template; "获取报表出现错误！" shown when there is none.
    bool fetchStyle(print::PrintStyle *style);
    // The job as the range buttons choose it ("仅打印一笔": the current master row only).
    print::PrintJob currentJob() const;
    // The chosen style rendered and laid out for `device`; null after a shown message.
    std::unique_ptr<print::PrintDocument> buildDocument(QPagedPaintDevice *device);
    // Writes the chosen style to a PDF file; false after a shown message.
    bool exportPdf(const QString &path);
    // Prints through the chosen style onto a printer or other paged device.
    bool printTo(QPagedPaintDevice *device, int fromPage = 0, int toPage = -1);

    QComboBox *styleCombo() const { return cbbStyle; }

private:
    void printClicked();
    void previewClicked();
    void pdfClicked();
    void styleClicked();
    void designClicked();

    TDM &m_dm;
    print::PrintJob m_job;
    QList<print::PrintStyle> m_styles;
    QComboBox *cbbStyle;
    QRadioButton *rb1;
    QRadioButton *rb2;
    QPushButton *btnPrint;
    QPushButton *btnPrintview;
    QPushButton *btnPdf;
    QPushButton *btnExport;
    QPushButton *btnDesigen;
    QPushButton *btnExit;
};

} // namespace varelo::ui
