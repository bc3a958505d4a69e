/*
 * Syncs a bill line grid's column captions and visibility with the display rows stored under
 * m_key. applyDisplay loads the rows, stores rows for model columns that have none, then pushes
 * captions and visibility into the model and hides grid columns to match. setupDialog works only
 * after a load; it runs TfrmGridSetup on the loaded rows and then reapplies them from storage.
 */
#include "billgridcolumns.h"

#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/messages.h"
#include "framework/tfrmgridsetup.h"
#include "inventory/billlinesmodel.h"

#include <QTableView>

namespace varelo::ui {

BillGridColumns::BillGridColumns(TDM *dm, const QString &key, BillLinesModel *model,
                                 QTableView *grid, QObject *parent)
    : QObject(parent)
    , m_dm(dm)
    , m_key(key)
    , m_model(model)
    , m_grid(grid)
{
}

void BillGridColumns::applyDisplay()
{
    if (!m_dm)
        return;
    // If the guarded load fails, nothing changes and m_loaded keeps its previous value.
    if (!runGuarded([&] { m_rows = layout::loadColumnDisplay(m_dm->conn(), m_key); }, QString()))
        return;
    QList<layout::ColumnDisplay> missing;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const QString field = m_model->fieldName(c);
        const bool known = std::any_of(m_rows.begin(), m_rows.end(), [&](const auto &r) {
            // Field names match without regard to case, so a stored PRICE row covers a model field
            // named price.
            return r.field.compare(field, Qt::CaseInsensitive) == 0;
        });
        if (!known)
            missing.append({0, field, m_model->caption(c), m_model->isFieldVisible(c)});
    }
    if (!missing.isEmpty()) {
        const Result r = layout::addColumnDisplay(m_dm->conn(), m_key, missing);
        if (!r)
            InfoBox(r.message);
        else
            runGuarded([&] { m_rows = layout::loadColumnDisplay(m_dm->conn(), m_key); }, QString());
    }
    m_loaded = true;
    for (const layout::ColumnDisplay &r : std::as_const(m_rows)) {
        const int c = m_model->columnOf(r.field);
        if (c < 0)
            continue;
        m_model->setCaption(c, r.caption);
        // System fields stay visible whatever their stored flag says.
        m_model->setFieldVisible(c, layout::isSystemField(r.field) ? true : r.shown);
    }
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_grid->setColumnHidden(c, !m_model->isFieldVisible(c));
}

void BillGridColumns::setupDialog(QWidget *parent)
{
    if (!m_loaded || !m_dm)
        return;
    TfrmGridSetup dlg(*m_dm, m_rows, parent);
    // The dialog saves each change itself, so applyDisplay rereads storage instead of taking the
    // dialog's rows.
    dlg.exec();
    applyDisplay();
}

} // namespace varelo::ui
