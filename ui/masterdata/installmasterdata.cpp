/*
 * Binds main-window actions to master-data windows. Sixteen list actions each open the dictionary
 * list for a descriptor key. Besides these come two import openers and the system-parameter and
 * company-info dialogs.
 */
#include "installmasterdata.h"

#include "admin/actionregistry.h"
#include "admin/tfrmcompanyinfo.h"
#include "admin/tfrmsystemedit.h"
#include "masterwindows.h"
#include "tfrmimport.h"

namespace varelo::ui {

void installMasterDataWindows()
{
    // The lists of master data, roles, operators and accounts, by the main window's action.
    static const QList<QPair<const char *, const char *>> lists = {
        {"actCK", "CK"},           {"actDepart", "Depart"},       {"actEmployee", "Employee"},
        {"actProject", "Project"}, {"actMemo", "Memo"},           {"actPayType", "PayType"},
        {"actUseful", "Useful"},   {"actMoenyType", "MoneyType"}, {"actIOType", "IOType"},
        {"actSZType", "SZType"},   {"actCompany", "Company"},     {"ActProductType", "ProductType"},
        {"actProduct", "Product"}, {"actAccount", "Account"},     {"actActor", "Actor"},
        {"actUser", "User"},
    };
    for (const auto &[action, key] : lists) {
        const QString k = QString::fromUtf8(key);
        // Each closure holds its own copy of the key. A key with no descriptor opens nothing, but
        // the action still returns true.
        registerAction(QString::fromUtf8(action), [k] {
            if (const DictionaryDescriptor *d = anyDescriptor(k))
                showDictionaryList(*d);
            return true;
        });
    }
    registerAction(QStringLiteral("actImport"), [] {
        // The import flag is true only for actImportOpening.
        openImport(false);
        return true;
    });
    registerAction(QStringLiteral("actImportOpening"), [] {
        openImport(true);
        return true;
    });
    // The two settings dialogs.
    registerAction(QStringLiteral("actSystem"), [] {
        openSystemParameters();
        return true;
    });
    registerAction(QStringLiteral("ActCompanyInfo"), [] {
        openCompanyInfo();
        return true;
    });
}

} // namespace varelo::ui
