/*
 * Describes two dictionaries for the generic dictionary code: user roles in 角色表 and operators in
 * 用户表. Each descriptor gives the table, edit fields, dependent tables and the protected built-in
 * row. It is built once, on the first call, in a function-local static and returned by reference.
 * Both protect the row with ID 1, as the rights code refuses role 1.
 */
#include "roles.h"

#include "masterdata/dictionaries.h"

namespace varelo {

const DictionaryDescriptor &roleDescriptor()
{
    static const DictionaryDescriptor d = [] {
        DictionaryDescriptor d;
        d.key = QStringLiteral("Actor");
        d.table = QStringLiteral("角色表");
        d.title = QStringLiteral("用户角色");
        d.minWidth = 474;
        d.pickColumn = QStringLiteral("角色名称");
        d.fields = {textField(QStringLiteral("角色代码"), QStringLiteral("角色代码："),
                              QStringLiteral("edtNumber"), 20),
                    textField(QStringLiteral("角色名称"), QStringLiteral("角色名称："),
                              QStringLiteral("edtName"), 50, QStringLiteral("请输入角色名称"))};
        // 用户表.角色ID is listed as referring to roles and 权限表.角色ID as cascading from them, so a
        // role's rights rows are tied to the role.
        d.references = {{QStringLiteral("用户表"), QStringLiteral("角色ID")}};
        d.cascade = {{QStringLiteral("权限表"), QStringLiteral("角色ID")}};
        // Role 1 can be neither edited nor deleted, each refusal with its own message.
        d.noEditId = 1;
        d.noEditMessage = QStringLiteral("系统内置角色，不能修改！");
        d.noDeleteId = 1;
        d.noDeleteMessage = QStringLiteral("系统内置角色，不能删除！");
        d.focusAfterAdd = QStringLiteral("edtNumber");
        d.helpTopic = QStringLiteral("系统管理\\用户角色.html");
        d.batchOp = QStringLiteral("role");
        return d;
    }();
    return d;
}

const DictionaryDescriptor &operatorDescriptor()
{
    static const DictionaryDescriptor d = [] {
        DictionaryDescriptor d;
        d.key = QStringLiteral("User");
        d.table = QStringLiteral("用户表");
        // The list is read from view用户表, while the edit fields belong to 用户表.
        d.listSource = QStringLiteral("view用户表");
        d.title = QStringLiteral("用户");
        d.minWidth = 474;
        DictionaryField pw = textField(QStringLiteral("密码"), QStringLiteral("密  码："),
                                       QStringLiteral("edtPW"), 100);
        // The password field starts as a text field, and its type is changed afterwards.
        pw.type = DictionaryField::Type::Password;
        d.fields = {textField(QStringLiteral("用户名"), QStringLiteral("用户名："),
                              QStringLiteral("edtName"), 50, QStringLiteral("请输入用户名")),
                    pw,
                    keyField(QStringLiteral("角色ID"), QStringLiteral("角  色："),
                             QStringLiteral("edtActor"), QStringLiteral("角色表"),
                             QStringLiteral("角色"), QStringLiteral("角色"),
                             QStringLiteral("无此角色代码或名称！"), DictionaryField::OnMiss::Keep,
                             QStringLiteral("请输入用户角色"))};
        d.references = {{QStringLiteral("库存明细表"), QStringLiteral("操作员ID")}};
        // Operator 1 is protected only from deletion; no edit lock is set for it.
        d.noDeleteId = 1;
        d.noDeleteMessage = QStringLiteral("管理员是系统内置帐号，不能删除！");
        d.focusAfterAdd = QStringLiteral("edtName");
        d.helpTopic = QStringLiteral("系统管理\\用户角色.html");
        d.batchOp = QStringLiteral("operator");
        return d;
    }();
    return d;
}

} // namespace varelo
