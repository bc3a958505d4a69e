#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace varelo::ui {

// The help: HTML pages under share/help/, addressed by topic paths such as
// "库房管理\单据操作.html". One window for the whole program, with the contents on the left.
class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);

    // Shows a topic; an empty topic shows the start page. False when the page does not exist
    // (the start page is shown then).
    bool showTopic(const QString &topic);
    QString currentFile() const;
    QTextBrowser *browser() const { return m_browser; }

    // The help folder and the file of a topic ("\" and "/" both separate folders; empty for a
    // topic that would leave the folder).
    static QString helpRoot();
    static QString topicFile(const QString &topic);

private:
    void fillContents();
    void selectInContents(const QString &file);

    QTreeWidget *m_contents = nullptr;
    QTextBrowser *m_browser = nullptr;
};

// Opens (or brings forward) the help window at `topic`.
void showHelpTopic(const QString &topic);
// The help window if it exists (for tests).
HelpWindow *helpWindow();
// Makes every window's F1 and help button open its topic in the help window.
void installHelp();

} // namespace varelo::ui
