/*
 * Stores grid layouts and form geometry through the layout store. TSetGridWidth records each
 * column's width as the header reports resizes and puts those widths back after a model reset.
 * TGridVisableCol syncs captions and visibility between the stored rows and the displayed columns.
 * TformInfo reads and writes a form's rectangle. Store reads run inside runGuarded, so a failed
 * read leaves each keeper in its fallback state; applyDisplay must load successfully before
 * setupDialog does anything.
 */
#include "layoutkeepers.h"

#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/listmodel.h"
#include "messages.h"
#include "tfrmgridsetup.h"

#include <QHeaderView>
#include <QTableView>

namespace varelo::ui {

TSetGridWidth::TSetGridWidth(QTableView *grid, TDM *dm, const QString &key, QObject *parent)
    : QObject(parent)
    , m_grid(grid)
    , m_dm(dm)
    , m_key(key)
{
    // A resize is not recorded while restore or applyWidths sets the widths, and a zero width is
    // never recorded, so a column keeps its last positive width.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) {
                if (!m_restoring && width > 0)
                    remember(column, width);
            });
    // A model reset gives every section its default size again: put the known widths back.
    if (QAbstractItemModel *m = m_grid->model()) {
        // Only a model the grid already has at construction is watched. Between aboutToBeReset and
        // reset, the header's jumps to default sizes are ignored, so restore can put back the
        // earlier widths.
        connect(m, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_restoring = true; });
        connect(m, &QAbstractItemModel::modelReset, this, [this] {
            restore();
            m_restoring = false;
        });
    }
}

// Pads the list with zeros up to the column, where zero means no known width: column 5 on a
// 3-entry list appends entries 3, 4 and 5, then stores the width at 5.
void TSetGridWidth::remember(int column, int width)
{
    while (m_widths.size() <= column)
        m_widths.append(0);
    m_widths[column] = width;
}

void TSetGridWidth::restore()
{
    const int n = m_grid->model() ? m_grid->model()->columnCount() : 0;
    // Widths remembered for another column count are not applied: after a requery from 7 columns
    // to 8, the default sizes stay.
    if (m_widths.size() != n)
        return;
    // The flag stops these setColumnWidth calls from feeding back into remember through
    // sectionResized.
    m_restoring = true;
    for (int c = 0; c < n; ++c) {
        if (m_widths.at(c) > 0)
            m_grid->setColumnWidth(c, m_widths.at(c));
    }
    m_restoring = false;
}

void TSetGridWidth::applyWidths()
{
    const int n = m_grid->model() ? m_grid->model()->columnCount() : 0;
    std::optional<layout::SavedWidths> saved;
    runGuarded([&] { saved = layout::loadGridWidths(m_dm->conn(), m_key); }, QString());
    // A failed read also leaves saved empty, so rowIsNew reports true then as well.
    m_isNew = !saved.has_value();
    if (saved && saved->columnCount == n && saved->widths.size() >= n) {
        // The stored entry is used only when it was saved for exactly n columns; any extra stored
        // widths beyond n are dropped.
        m_widths = saved->widths.mid(0, n);
        restore();
        return;
    }
    // As designed: wide enough for the caption and the contents, within bounds.
    m_restoring = true;
    // Cleared so that remember rebuilds the list from the freshly sized columns.
    m_widths.clear();
    m_grid->resizeColumnsToContents();
    for (int c = 0; c < n; ++c) {
        // Each width is the content width plus 8, clamped to 40..300: a 20-pixel column becomes
        // 40, a 100-pixel column 108, and a 500-pixel column 300.
        const int w = qBound(40, m_grid->columnWidth(c) + 8, 300);
        m_grid->setColumnWidth(c, w);
        remember(c, w);
    }
    m_restoring = false;
}

// Hidden columns are skipped. resizeColumnToContents can shrink a column, so the larger of the old
// width and the bounded content width is set back: a column widened to 250 whose content wants 120
// stays at 250.
void TSetGridWidth::growToContents()
{
    const int n = m_grid->model() ? m_grid->model()->columnCount() : 0;
    for (int c = 0; c < n; ++c) {
        if (m_grid->isColumnHidden(c))
            continue;
        const int before = m_grid->columnWidth(c);
        m_grid->resizeColumnToContents(c);
        const int want = qBound(40, m_grid->columnWidth(c) + 8, 300);
        m_grid->setColumnWidth(c, qMax(before, want));
    }
}

QList<int> TSetGridWidth::currentWidths() const
{
    QList<int> out;
    const int n = m_grid->model() ? m_grid->model()->columnCount() : 0;
    for (int c = 0; c < n; ++c) {
        // A hidden or zero-width column reports its remembered width, or the header's default size
        // when none is known, so a save never writes a zero.
        int w = m_grid->isColumnHidden(c) ? 0 : m_grid->columnWidth(c);
        if (w <= 0)
            w = c < m_widths.size() && m_widths.at(c) > 0
                    ? m_widths.at(c)
                    : m_grid->horizontalHeader()->defaultSectionSize();
        out.append(w);
    }
    return out;
}

void TSetGridWidth::saveWidths()
{
    // Nothing is written without a model or with zero columns, so an empty grid never overwrites a
    // stored layout.
    if (!m_grid || !m_dm || !m_grid->model() || m_grid->model()->columnCount() == 0)
        return;
    layout::saveGridWidths(m_dm->conn(), m_key, currentWidths());
}

TGridVisableCol::TGridVisableCol(TDM *dm, const QString &key, ListModel *model, QObject *parent)
    : TGridVisableCol(dm, key, displayedColumns(model), parent)
{
}

TGridVisableCol::TGridVisableCol(TDM *dm, const QString &key, DisplayedColumns columns,
                                 QObject *parent)
    : QObject(parent)
    , m_dm(dm)
    , m_key(key)
    , m_columns(std::move(columns))
{
}

void TGridVisableCol::applyDisplay()
{
    // With no data module or no columns, nothing is loaded and m_loaded keeps its value.
    if (!m_dm || m_columns.count() == 0)
        return;
    const Result loaded =
        runGuarded([&] { m_rows = layout::loadColumnDisplay(m_dm->conn(), m_key); }, QString());
    // A failed read clears m_loaded, so a later setupDialog does nothing.
    if (!loaded) {
        m_loaded = false;
        return;
    }
    // Fields without a row (all of them the first time, or a column the view gained) get one
    // with their current caption and visibility.
    QList<layout::ColumnDisplay> missing;
    for (int c = 0; c < m_columns.count(); ++c) {
        const QString field = m_columns.field(c);
        // Field names match without regard to case, so a stored 'Name' counts as field 'name'.
        const bool known = std::any_of(m_rows.begin(), m_rows.end(), [&](const auto &r) {
            return r.field.compare(field, Qt::CaseInsensitive) == 0;
        });
        if (!known)
            missing.append({0, field, m_columns.caption(c), m_columns.visible(c)});
    }
    if (!missing.isEmpty()) {
        // A failed insert is shown to the user, but the rows read earlier are still applied. After
        // a successful insert the rows are read again so that the new ones are included.
        const Result r = layout::addColumnDisplay(m_dm->conn(), m_key, missing);
        if (!r) {
            InfoBox(r.message);
        } else {
            runGuarded([&] { m_rows = layout::loadColumnDisplay(m_dm->conn(), m_key); }, QString());
        }
    }
    m_loaded = true;
    // Rows of fields the dataset no longer has are skipped.
    for (const layout::ColumnDisplay &r : std::as_const(m_rows)) {
        const int c = m_columns.columnOf(r.field);
        if (c < 0)
            continue;
        // A field for which isSystemField holds is forced visible whatever its stored flag says.
        m_columns.apply(c, r.caption, layout::isSystemField(r.field) ? true : r.shown);
    }
}

void TGridVisableCol::setupDialog(QWidget *parent)
{
    if (!m_loaded || !m_dm)
        return;
    // Whatever exec returns, the dialog's rows replace m_rows afterwards; the columns only change
    // when the caller next runs applyDisplay, which reloads from the store.
    TfrmGridSetup dlg(*m_dm, m_rows, parent);
    dlg.exec();
    m_rows = dlg.rows();
}

TformInfo::TformInfo(QWidget *form, TDM *dm)
    : m_form(form)
    , m_dm(dm)
{
}

// A failed read leaves the form untouched. When there is no stored entry, one is written from the
// current geometry. A stored rectangle always moves the form but resizes it only when both sides
// are positive, so a stored 0x0 keeps the current size.
void TformInfo::restorePosition()
{
    if (!m_dm)
        return;
    std::optional<QRect> saved;
    const Result r = runGuarded(
        [&] { saved = layout::loadFormPosition(m_dm->conn(), m_form->objectName()); }, QString());
    if (!r)
        return;
    if (!saved) {
        savePosition();
        return;
    }
    // left/top place the frame, width/height size the form itself (so the pair round-trips).
    m_form->move(saved->topLeft());
    if (saved->width() > 0 && saved->height() > 0)
        m_form->resize(saved->size());
}

void TformInfo::savePosition()
{
    // pos() is the frame's position and size() the client size, matching how restorePosition uses
    // move and resize.
    if (m_dm)
        layout::saveFormPosition(m_dm->conn(), m_form->objectName(),
                                 QRect(m_form->pos(), m_form->size()));
}

} // namespace varelo::ui
