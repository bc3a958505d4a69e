/*
 * Opens the generic dictionary picker on the Product dictionary and copies the picked row's ID and
 * named columns into a ProductInfo; nothing is written when the user picks nothing.
 */
#include "tfrmlistproduct.h"

#include "masterdata/dictionaries.h"
#include "masterwindows.h"

namespace varelo::ui {

bool pickProduct(QWidget *parent, ProductInfo *product)
{
    qint64 id = 0;
    QVariantMap row;
    if (!pickFromDictionary(*dictionary(QStringLiteral("Product")), &id, nullptr, parent, &row))
        return false;
    // A null product still reports a successful pick.
    if (product) {
        product->found = true;
        product->id = int(id);
        product->code = row.value(QStringLiteral("货品编号")).toString();
        product->name = row.value(QStringLiteral("货品名称")).toString();
        product->typeName = row.value(QStringLiteral("类别")).toString();
        product->unit = row.value(QStringLiteral("单位")).toString();
    }
    return true;
}

} // namespace varelo::ui
