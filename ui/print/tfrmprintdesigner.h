#pragma once

#include "framework/tfrmbase.h"
#include "print/printjob.h"
#include "print/printstyles.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class QTimer;

namespace varelo {
class TDM;
}

namespace varelo::ui {

// The template designer ("设计报表"): the template's source with highlighting, the names of the
// category's fields and variables to insert at the cursor, and a live preview of the current
// data that follows the typing. "保存&S" writes the template back into its style.
class TfrmPrintDesigner : public TfrmBase
{
    Q_OBJECT
public:
    TfrmPrintDesigner(TDM &dm, const print::PrintJob &job, const print::PrintStyle &style,
                      QWidget *parent = nullptr);

    QString templateText() const;
    void setTemplateText(const QString &text);
    // Renders the source now (the editor does it a moment after the last key).
    void refreshPreview();
    QString previewText() const;
    QString statusText() const;
    bool save(); // "保存报表出现错误！" on failure
    void insertName(const QString &name);
    bool isModified() const { return m_modified; }

protected:
    void reject() override;
    bool keepsEnter(QWidget *w) const override;

private:
    TDM &m_dm;
    print::PrintJob m_job;
    print::PrintStyle m_style;
    print::PrintContext m_ctx;
    bool m_modified = false;
    QPlainTextEdit *m_source;
    QListWidget *m_names;
    QTextEdit *m_preview;
    QLabel *m_status;
    QTimer *m_timer;
    QPushButton *btnSave;
    QPushButton *btnClose;
};

} // namespace varelo::ui
