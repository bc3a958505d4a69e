#include "printjob.h"

#include "admin/parameters.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "framework/listmodel.h"

namespace varelo::print {

PrintRows PrintRows::fromListModel(const ListModel &model, const QList<int> &widths)
{
    PrintRows out;
    const int columns = model.columnCount();
    out.fields = model.fieldNames();
    for (int c = 0; c < columns; ++c) {
        out.captions.append(model.caption(c));
        const int w = c < widths.size() ? widths.at(c) : 100;
        out.widths.append(model.isFieldVisible(c) ? qMax(w, 1) : 0);
    }
    out.rows.reserve(model.rowCount());
    for (int r = 0; r < model.rowCount(); ++r) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(model.value(r, c));
        out.rows.append(row);
    }
    return out;
}

PrintContext loadPrintContext(TDM &dm)
{
    PrintContext ctx;
    ctx.decimals = dm.decimals();
    const CompanyInfo info = loadCompanyInfo(dm);
    ctx.company = info.texts;
    ctx.operatorName = dm.user().name;
    return ctx;
}

} // namespace varelo::print
