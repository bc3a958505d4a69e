#pragma once

#include "framework/tfrmbase.h"

#include <QImage>
#include <QPrinter>
#include <QTimer>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace varelo::print {
class PrintDocument;
}

namespace varelo::ui {

// The print preview ("打印预览"): the pages of a document, laid out in steps while the window
// stays usable. Page 1 shows as soon as it is laid out; a bar says "正在排版… n/m 页" and 取消
// stops the layout and closes the window. PgUp/PgDn, Home/End turn the pages, +/- zoom, 打印
// prints the laid-out document.
class TfrmPrintPreview : public TfrmBase
{
    Q_OBJECT
public:
    TfrmPrintPreview(std::unique_ptr<print::PrintDocument> doc, const QString &docName,
                     QWidget *parent = nullptr);
    ~TfrmPrintPreview() override;

    int currentPage() const { return m_page; }
    // The pages laid out so far.
    int pagesLaidOut() const;
    bool isLaidOut() const;
    qreal zoom() const { return m_zoom; }
    // The shown page as painted (null before page 1 is laid out).
    QImage pageImage() const { return m_image; }
    QLabel *pageLabel() const { return lblPage; }

    void showPage(int page);
    void setZoom(qreal zoom);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void layoutStep();
    void paintShown();
    void updateTexts();
    void printClicked();
    bool handleKey(int key);

    std::unique_ptr<print::PrintDocument> m_doc;
    QPrinter m_printer;
    QTimer m_steps;
    bool m_started = false;
    int m_page = 0;
    qreal m_zoom = 1.0;
    QImage m_image;
    QScrollArea *m_scroll;
    QLabel *lblView;
    QLabel *lblPage;
    QLabel *lblProgress;
    QProgressBar *m_bar;
    QPushButton *btnCancel;
    QPushButton *btnPrior;
    QPushButton *btnNext;
    QPushButton *btnZoomIn;
    QPushButton *btnZoomOut;
    QPushButton *btnPrint;
    QPushButton *btnClose;
};

} // namespace varelo::ui
