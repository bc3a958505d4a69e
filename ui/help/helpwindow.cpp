/*
 * Shows the program's HTML help in one top-level window, with a contents tree built from the help
 * folder on the left and a text browser on the right. topicFile turns topic paths into files under
 * helpRoot and refuses any path with a .. part; showTopic falls back to the start page when a
 * topic's file is missing. Each page item keeps its page's absolute path in its UserRole data, so
 * clicking it loads the page, and every change of the browser's source selects the matching item.
 * showHelpTopic keeps one window in g_window and makes a new one after the user closes it.
 * installHelp routes the framework's help hook to showHelpTopic.
 */
#include "helpwindow.h"

#include "framework/frameworkhooks.h"
#include "framework/messages.h"
#include "util/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QRegularExpression>
#include <QShortcut>
#include <QSplitter>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace varelo::ui {

namespace {
// A QPointer becomes null once the window is deleted on close, which tells showHelpTopic to make a
// new one.
QPointer<HelpWindow> g_window;

QString startPage()
{
    return QStringLiteral("index.html");
}

// The title of a page: its <title>, else the file name.
QString pageTitle(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        // Only the first 4096 bytes are searched, so a title further into the page falls back to
        // the file name.
        const QString head = QString::fromUtf8(f.read(4096));
        static const QRegularExpression re(QStringLiteral("<title>(.*?)</title>"),
                                           QRegularExpression::CaseInsensitiveOption);
        const auto m = re.match(head);
        if (m.hasMatch())
            return m.captured(1).trimmed();
    }
    // completeBaseName drops only the last suffix, e.g. b.c.html gives b.c.
    return QFileInfo(path).completeBaseName();
}
} // namespace

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Varelo进销存管理系统 帮助"));
    // Closing deletes the window, which in turn clears g_window.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter;
    m_contents = new QTreeWidget;
    m_contents->setHeaderHidden(true);
    m_contents->setMinimumWidth(180);
    m_browser = new QTextBrowser;
    m_browser->setOpenExternalLinks(true);
    // Relative links and images inside pages resolve against the help folder.
    m_browser->setSearchPaths({helpRoot()});
    split->addWidget(m_contents);
    split->addWidget(m_browser);
    split->setStretchFactor(1, 1);
    lay->addWidget(split);
    resize(860, 600);
    fillContents();

    // Folder items carry no path, so activating or clicking one loads nothing.
    connect(m_contents, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        const QString file = item->data(0, Qt::UserRole).toString();
        if (!file.isEmpty())
            m_browser->setSource(QUrl::fromLocalFile(file));
    });
    connect(m_contents, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        const QString file = item->data(0, Qt::UserRole).toString();
        if (!file.isEmpty())
            m_browser->setSource(QUrl::fromLocalFile(file));
    });
    // Following a link inside a page also moves the selection in the contents.
    connect(m_browser, &QTextBrowser::sourceChanged, this,
            [this](const QUrl &url) { selectInContents(url.toLocalFile()); });
    // Escape (as the start page says) and Ctrl+W close the help.
    for (const QKeySequence &key :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto *close = new QShortcut(key, this);
        close->setContext(Qt::WindowShortcut);
        connect(close, &QShortcut::activated, this, &QWidget::close);
    }
}

QString HelpWindow::helpRoot()
{
    return sharePath(QStringLiteral("help"));
}

QString HelpWindow::topicFile(const QString &topic)
{
    QString t = topic;
    // Example: \库房管理\单据操作.html becomes /库房管理/单据操作.html, and the leading slash is then stripped, so
    // the path stays relative to the help folder.
    t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (t.startsWith(QLatin1Char('/')))
        t.remove(0, 1);
    if (t.isEmpty())
        t = startPage();
    // Topics never leave the help folder.
    if (t.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return QString();
    return QDir(helpRoot()).filePath(t);
}

void HelpWindow::fillContents()
{
    const QDir root(helpRoot());
    // The start page comes first, then one folder item per subfolder with its pages, then the
    // remaining top-level pages; every list is sorted by name, and only one folder level is read.
    auto *start = new QTreeWidgetItem(m_contents, {pageTitle(root.filePath(startPage()))});
    start->setData(0, Qt::UserRole, root.filePath(startPage()));
    const auto addPages = [](QTreeWidgetItem *parent, const QDir &dir) {
        const QStringList files =
            dir.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
        for (const QString &f : files) {
            if (f == startPage() && parent == nullptr)
                continue;
            auto *item = new QTreeWidgetItem(parent, {pageTitle(dir.filePath(f))});
            item->setData(0, Qt::UserRole, dir.filePath(f));
        }
    };
    for (const QString &sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        auto *folder = new QTreeWidgetItem(m_contents, {sub});
        addPages(folder, QDir(root.filePath(sub)));
        // Folders start expanded so their pages are visible at once.
        folder->setExpanded(true);
    }
    for (const QString &f : root.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
        // The start page is already the first item, so it is not listed twice.
        if (f == startPage())
            continue;
        auto *item = new QTreeWidgetItem(m_contents, {pageTitle(root.filePath(f))});
        item->setData(0, Qt::UserRole, root.filePath(f));
    }
}

void HelpWindow::selectInContents(const QString &file)
{
    // Comparing canonical paths matches the same file reached through different spellings, such as
    // a relative link or a symlink.
    const QString want = QFileInfo(file).canonicalFilePath();
    for (QTreeWidgetItemIterator it(m_contents); *it; ++it) {
        const QString f = (*it)->data(0, Qt::UserRole).toString();
        if (!f.isEmpty() && QFileInfo(f).canonicalFilePath() == want) {
            // The first matching item wins; if none matches, the current selection is left as it
            // is.
            m_contents->setCurrentItem(*it);
            return;
        }
    }
}

bool HelpWindow::showTopic(const QString &topic)
{
    QString file = topicFile(topic);
    // An empty file means the topic tried to leave the help folder, and it is treated like a
    // missing page.
    const bool found = !file.isEmpty() && QFileInfo::exists(file);
    if (!found)
        file = topicFile(QString());
    m_browser->setSource(QUrl::fromLocalFile(file));
    return found;
}

QString HelpWindow::currentFile() const
{
    return m_browser->source().toLocalFile();
}

void showHelpTopic(const QString &topic)
{
    // Without the start page the whole help folder counts as missing and no window is made; the
    // message names the folder.
    if (!QFileInfo::exists(HelpWindow::topicFile(QString()))) {
        InfoBox(QStringLiteral("帮助文件不存在：") + HelpWindow::helpRoot());
        return;
    }
    if (!g_window)
        g_window = new HelpWindow;
    // Each call shows the topic first, then brings the existing or new window forward.
    g_window->showTopic(topic);
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
}

HelpWindow *helpWindow()
{
    return g_window;
}

void installHelp()
{
    // The hook's widget argument is ignored, since one shared window serves every caller.
    frameworkHooks().showHelpTopic = [](QWidget *, const QString &topic) { showHelpTopic(topic); };
}

} // namespace varelo::ui
