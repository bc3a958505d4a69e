#pragma once

#include "data/tdm.h"

class QWidget;

namespace varelo::ui {

// The product picker: products not retired (停用=0) until a filter replaces that condition.
// Returns true with the picked product's ID, 货品编号, 货品名称, 类别 and 单位.
bool pickProduct(QWidget *parent, ProductInfo *product);

} // namespace varelo::ui
