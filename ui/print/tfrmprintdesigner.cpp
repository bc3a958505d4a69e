/*
 * Edits a print template against live data. The left pane holds the highlighted source, the middle
 * pane lists the names templateNames gives for the job for insertion at the cursor, and the right
 * pane shows the first rendered section. Every edit sets m_modified and restarts a 300 ms
 * single-shot timer, so refreshPreview renders only once typing pauses. save writes the source
 * into the style's record and clears the flag, and closing while modified asks for confirmation
 * first.
 */
#include "tfrmprintdesigner.h"

#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/messages.h"
#include "print/templateengine.h"
#include "printdocument.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QSyntaxHighlighter>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace varelo::ui {

namespace {

// Placeholders, sections and HTML tags in colours of their own.
class TemplateHighlighter : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    // Called for each text block, with each expression's matches coloured in turn. A tag or
    // placeholder that spans blocks is not matched.
    void highlightBlock(const QString &text) override
    {
        static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
        static const QRegularExpression section(QStringLiteral("\\{\\{[#/^][^}]*\\}\\}"));
        // Matches double- or triple-brace placeholders whose first inner character is not #, / or
        // ^, for example {{name}} or {{{name}}}.
        static const QRegularExpression value(QStringLiteral("\\{\\{\\{?[^#/^][^}]*\\}?\\}\\}"));
        QTextCharFormat tagFormat;
        tagFormat.setForeground(QColor(0x80, 0x80, 0x80));
        QTextCharFormat sectionFormat;
        sectionFormat.setForeground(QColor(0xa0, 0x30, 0x00));
        sectionFormat.setFontWeight(QFont::Bold);
        QTextCharFormat valueFormat;
        valueFormat.setForeground(QColor(0x00, 0x40, 0xc0));
        auto apply = [&](const QRegularExpression &re, const QTextCharFormat &f) {
            for (auto it = re.globalMatch(text); it.hasNext();) {
                const auto m = it.next();
                setFormat(int(m.capturedStart()), int(m.capturedLength()), f);
            }
        };
        // Later formats overwrite earlier ones where matches overlap, so a placeholder inside a
        // tag keeps its value colour and sections win over both.
        apply(tag, tagFormat);
        apply(value, valueFormat);
        apply(section, sectionFormat);
    }
};

} // namespace

TfrmPrintDesigner::TfrmPrintDesigner(TDM &dm, const print::PrintJob &job,
                                     const print::PrintStyle &style, QWidget *parent)
    : TfrmBase(parent)
    , m_dm(dm)
    , m_job(job)
    , m_style(style)
{
    setObjectName(QStringLiteral("frmPrintDesigner"));
    setWindowTitle(QStringLiteral("设计报表 - %1 - %2").arg(style.category, style.name));
    setModal(true);
    resize(1100, 700);

    // A failed context load is only logged. The designer still opens and renders with the context
    // as it stands.
    const Result c = runGuarded([&] { m_ctx = print::loadPrintContext(m_dm); },
                                QStringLiteral("获取报表出现错误！"));
    if (!c)
        qWarning().noquote() << "print context:" << c.detail;

    auto *layout = new QVBoxLayout(this);
    auto *split = new QSplitter(Qt::Horizontal, this);

    m_source = new QPlainTextEdit(split);
    m_source->setObjectName(QStringLiteral("edtSource"));
    m_source->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    m_source->setFont(mono);
    // The highlighter's parent is the editor's document, which owns it.
    new TemplateHighlighter(m_source->document());

    auto *middle = new QWidget(split);
    auto *middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->addWidget(new QLabel(QStringLiteral("字段和变量（双击插入）："), middle));
    m_names = new QListWidget(middle);
    m_names->setObjectName(QStringLiteral("lstNames"));
    m_names->addItems(print::templateNames(m_job));
    middleLayout->addWidget(m_names, 1);

    m_preview = new QTextEdit(split);
    m_preview->setObjectName(QStringLiteral("edtPreview"));
    m_preview->setReadOnly(true);
    // The preview renders into a print::SafeTextDocument owned by the preview widget instead of
    // the editor's default document.
    m_preview->setDocument(new print::SafeTextDocument(m_preview));

    split->addWidget(m_source);
    split->addWidget(middle);
    split->addWidget(m_preview);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 3);
    layout->addWidget(split, 1);

    auto *bottom = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    bottom->addWidget(m_status, 1);
    btnSave = new QPushButton(QStringLiteral("保存&S"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setAutoDefault(false);
    btnClose = new QPushButton(QStringLiteral("关闭&C"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    bottom->addWidget(btnSave);
    bottom->addWidget(btnClose);
    layout->addLayout(bottom);

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(300);
    connect(m_timer, &QTimer::timeout, this, &TfrmPrintDesigner::refreshPreview);
    // The text is set before the textChanged connection, so loading the template neither marks it
    // modified nor starts the timer.
    m_source->setPlainText(style.templateText);
    connect(m_source, &QPlainTextEdit::textChanged, this, [this] {
        m_modified = true;
        m_timer->start();
    });
    connect(m_names, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { insertName(item->text()); });
    connect(btnSave, &QPushButton::clicked, this, [this] { save(); });
    connect(btnClose, &QPushButton::clicked, this, &TfrmPrintDesigner::reject);
    // The first preview is rendered at once instead of after the timer.
    refreshPreview();
}

QString TfrmPrintDesigner::templateText() const
{
    return m_source->toPlainText();
}

void TfrmPrintDesigner::setTemplateText(const QString &text)
{
    m_source->setPlainText(text);
}

void TfrmPrintDesigner::insertName(const QString &name)
{
    m_source->insertPlainText(name);
    m_source->setFocus();
}

void TfrmPrintDesigner::refreshPreview()
{
    // The timer is stopped so that a direct call is not followed by a second render from a pending
    // timeout.
    m_timer->stop();
    print::RenderedHtml html;
    const Result r = print::renderHtml(templateText(), m_job, m_ctx, m_style.pageRule(), &html);
    if (!r) {
        // the last good preview stays while the clerk is typing
        m_status->setText(r.message);
        return;
    }
    // Only the first section is shown. In fixed-row printing the status reports the section count
    // as the page total, so three sections read "共 3 页".
    m_preview->document()->setHtml(html.sections.value(0));
    m_status->setText(
        html.fixedPages
            ? QStringLiteral("固定行打印：共 %1 页，预览第 1 页").arg(html.sections.size())
            : QStringLiteral("预览"));
}

QString TfrmPrintDesigner::previewText() const
{
    return m_preview->document()->toPlainText();
}

QString TfrmPrintDesigner::statusText() const
{
    return m_status->text();
}

bool TfrmPrintDesigner::save()
{
    // The template is saved by style id, and only a successful save updates the in-memory copy and
    // clears the modified flag.
    const Result r = print::saveTemplate(m_dm.conn(), m_style.id, templateText());
    if (!r) {
        InfoBox(QStringLiteral("保存报表出现错误！"));
        return false;
    }
    m_style.templateText = templateText();
    m_modified = false;
    m_dm.writeLog(QStringLiteral("打印"), QStringLiteral("设计报表"));
    InfoBox(QStringLiteral("报表已保存！"));
    return true;
}

void TfrmPrintDesigner::reject()
{
    // An unmodified form closes at once. When modified, declining the question keeps the designer
    // open.
    if (m_modified && !ConfirmBox(QStringLiteral("数据未保存确定要退出吗？")))
        return;
    TfrmBase::reject();
}

bool TfrmPrintDesigner::keepsEnter(QWidget *w) const
{
    // Enter stays with the source editor and the name list, on top of whatever the base form
    // keeps.
    return w == m_source || w == m_names || TfrmBase::keepsEnter(w);
}

} // namespace varelo::ui
