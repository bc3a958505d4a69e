#include "dictionaries.h"

namespace varelo {

namespace {

using Type = DictionaryField::Type;

DictionaryDescriptor warehouses()
{
    DictionaryDescriptor d;
    d.key = QStringLiteral("CK");
    d.table = QStringLiteral("仓库表");
    d.title = QStringLiteral("仓库");
    d.minWidth = 635;
    d.minHeight = 400;
    d.pickColumn = QStringLiteral("仓库名称");
    d.fields = {
        {QStringLiteral("仓库名称"), QStringLiteral("仓库名称："), QStringLiteral("edtName"),
         Type::Text, QStringLiteral("请输入仓库名称"), true, {}, 100},
        {QStringLiteral("负责人"), QStringLiteral("负责人："), QStringLiteral("edtManger"),
         Type::Text, {}, true, {}, 50},
        {QStringLiteral("地址"), QStringLiteral("地址："), QStringLiteral("edtAddr"), Type::Text,
         {}, true, {}, 200},
        {QStringLiteral("电话"), QStringLiteral("电话："), QStringLiteral("edtTel"), Type::Text, {},
         true, {}, 50},
    };
    d.references = {{QStringLiteral("期初库存表"), QStringLiteral("仓库ID")}};
    d.focusAfterAdd = QStringLiteral("edtName");
    d.helpTopic = QStringLiteral("基础资料\\基本操作.html");
    d.exportButton = true;
    return d;
}

} // namespace

const QList<DictionaryDescriptor> &dictionaries()
{
    static const QList<DictionaryDescriptor> all = {warehouses()};
    return all;
}

const DictionaryDescriptor *dictionary(const QString &key)
{
    for (const DictionaryDescriptor &d : dictionaries()) {
        if (d.key == key)
            return &d;
    }
    return nullptr;
}

} // namespace varelo
