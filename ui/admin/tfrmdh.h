#pragma once

#include "framework/tfrmbase.h"

#include <QList>

namespace varelo::ui {

class TActiveButton;
class TActiveRadioButton;
class TfrmMain;
class OverviewPanel;

// "系统导航": the main functions as picture buttons, one page per topic chosen by the column of
// page buttons on the left. Every function button runs the main window's action, with its
// right check and guards.
class TfrmDH : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmDH(TfrmMain &main, QWidget *parent = nullptr);

    // Shows page `page` (1 to 12) and hides the others.
    void showPage(int page);
    int currentPage() const { return m_currentPage; }

    // Page button by its order from the top (1 to 11); its tag is the page it shows.
    TActiveRadioButton *pageButton(int order) const;
    // The function button of `actionName` on `page`; null when the page has none.
    TActiveButton *functionButton(int page, const QString &actionName) const;
    // The opening completion button of the getting-started page.
    TActiveButton *openingButton() const { return m_openingButton; }

    // The opening completion of the getting-started page: its own right check, then the
    // completion dialog, then the main window's period panels and toggle.
    void completeOpening();

    // 经营概况 under the pages.
    OverviewPanel *overview() const { return m_overview; }

    // The page stays open until the main window closes.
    void allowClose() { m_allowClose = true; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildPage(int page, const QString &topic, const QStringList &items);

    TfrmMain &m_main;
    QList<TActiveRadioButton *> m_pageButtons;
    QList<QWidget *> m_pages; // pnldh1 .. pnldh12
    TActiveButton *m_openingButton = nullptr;
    OverviewPanel *m_overview = nullptr;
    int m_currentPage = 0;
    bool m_allowClose = false;
};

} // namespace varelo::ui
