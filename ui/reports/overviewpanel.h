#pragma once

#include "reports/overview.h"

#include <QPointer>
#include <QWidget>

class QGridLayout;
class QLabel;
class QPushButton;
class QThread;
class QTreeWidget;

namespace varelo::charts {
class ChartView;
}

namespace varelo::ui {

// 经营概况: the day's and the month's sales and gross profit against the previous period, a
// twelve-month sales and purchase line, the largest products, receivables and payables, the
// stock out of its limits and the money accounts. Read in the background on a connection of its
// own (the window never waits for it); "刷新" reads it again. Every figure opens its report with
// the matching conditions.
class OverviewPanel : public QWidget
{
    Q_OBJECT
public:
    explicit OverviewPanel(QWidget *parent = nullptr);
    ~OverviewPanel() override;

    // Starts reading in the background (nothing when a read is running or without the right).
    void load();
    bool isLoading() const { return !m_thread.isNull(); }
    bool isLoaded() const { return m_loaded; }
    const reports::Overview &overview() const { return m_overview; }

    QPushButton *figureButton(const QString &objectName) const;
    QTreeWidget *list(const QString &objectName) const;
    charts::ChartView *monthsView() const { return m_months; }

signals:
    void loaded();

private:
    void show(const reports::Overview &o);
    void fillList(QTreeWidget *list, const QList<reports::OverviewItem> &items);
    static void open(const reports::OverviewItem &item);

    QLabel *m_status;
    QPushButton *m_refresh;
    QList<QPushButton *> m_figures;
    QList<QTreeWidget *> m_lists;
    charts::ChartView *m_months;
    QPointer<QThread> m_thread;
    reports::Overview m_overview;
    bool m_loaded = false;
};

// Opens the overview as a window of its own (the menu item), or brings it forward.
void openOverview();

} // namespace varelo::ui
