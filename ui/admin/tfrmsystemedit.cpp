/*
 * Edits the single system parameters record: stock and price switches, decimals, lock wait, an
 * optional report server, and the retail settings. loadRecord moves a Parameters value from the
 * database into the widgets. parameters() builds one back from them, and saveRecord and
 * buildSaveSql both work from that value. checkInput resolves the two lookups and checks the
 * report server and the round-off limit before saving. openSystemParameters opens it in Modify
 * mode and locks the decimals field once the opening setup is done.
 */
#include "tfrmsystemedit.h"

#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "framework/booknumbervalidator.h"
#include "framework/messages.h"
#include "masterdata/masterwindows.h"
#include "masterdata/tlookupedit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>

namespace varelo::ui {

namespace {

// Builds a lookup for the retail warehouse or account. The finder chooses by table name: "仓库表"
// searches warehouses, and any other name searches accounts. An unknown name clears the field.
TLookupEdit *retailLookup(const QString &edit, const QString &button, const QString &table,
                          const QString &missMessage, QWidget *parent)
{
    auto *k = new TLookupEdit(edit, button, parent);
    k->setFinder([table](const QString &text) {
        return table == QStringLiteral("仓库表") ? dm().findWarehouse(text)
                                                 : dm().findAccount(text);
    });
    k->setPicker(masterPicker(table));
    k->setMissMessage(missMessage);
    k->setOnMiss(DictionaryField::OnMiss::Clear);
    // An emptied field keeps the warehouse or account kept before.
    k->setEmptyClearsId(false);
    return k;
}

// Tab leaves the memo instead of inserting a tab, and the fixed height gives a few lines for
// receipt text.
QPlainTextEdit *memo(const QString &name, QWidget *parent)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setTabChangesFocus(true);
    m->setFixedHeight(64);
    return m;
}

} // namespace

TfrmSystemEdit::TfrmSystemEdit(const EditContext &context, QWidget *parent)
    : TfrmBaseEdit(context, parent)
{
    setObjectName(QStringLiteral("frmSystemEdit"));
    m_chk1 = new QCheckBox(QStringLiteral("允许负库存"), this);
    m_chk1->setObjectName(QStringLiteral("chk1"));
    m_chk2 = new QCheckBox(QStringLiteral("允许修改出库价"), this);
    m_chk2->setObjectName(QStringLiteral("chk2"));
    m_chkVerify = new QCheckBox(QStringLiteral("结帐前核对"), this);
    m_chkVerify->setObjectName(QStringLiteral("chkVerify"));
    m_edit1 = new QSpinBox(this);
    m_edit1->setObjectName(QStringLiteral("Edit1"));
    // Decimals can range from 0 to 8.
    m_edit1->setRange(0, 8);
    auto *decimals = new QWidget(this);
    auto *dl = new QHBoxLayout(decimals);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(new QLabel(QStringLiteral("保留"), decimals));
    dl->addWidget(m_edit1);
    dl->addWidget(new QLabel(QStringLiteral("位小数"), decimals));
    dl->addStretch();
    form()->addRow(QString(), m_chk1);
    form()->addRow(QString(), m_chk2);
    form()->addRow(QString(), m_chkVerify);
    form()->addRow(QString(), decimals);
    m_spnLockWait = new QSpinBox(this);
    m_spnLockWait->setObjectName(QStringLiteral("spnLockWait"));
    // The lock wait runs from 1 to 3600 seconds, so a zero wait cannot be entered.
    m_spnLockWait->setRange(1, 3600);
    m_spnLockWait->setSuffix(QStringLiteral(" 秒"));
    m_spnLockWait->setToolTip(
        QStringLiteral("审核等待其他工作站锁定的单据或货品的最长时间，超过后放弃并提示"));
    form()->addRow(QStringLiteral("锁等待时间"), m_spnLockWait);
    m_edtReportServer = new QLineEdit(this);
    m_edtReportServer->setObjectName(QStringLiteral("edtReportServer"));
    m_edtReportServer->setMaxLength(100);
    m_edtReportServer->setPlaceholderText(QStringLiteral("主机[:端口]，空 = 不用"));
    m_edtReportServer->setToolTip(QStringLiteral(
        "只读的备用服务器：报表、图表和导出在它可用且延迟不超过下面的秒数时从它读取"));
    // Allows only letters, digits, '.', ':' and '-', which covers a host with an optional port.
    // The empty string is also accepted.
    m_edtReportServer->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9.:-]*")), m_edtReportServer));
    form()->addRow(QStringLiteral("报表服务器"), m_edtReportServer);
    m_spnReportLag = new QSpinBox(this);
    m_spnReportLag->setObjectName(QStringLiteral("spnReportLag"));
    m_spnReportLag->setRange(0, 3600);
    m_spnReportLag->setSuffix(QStringLiteral(" 秒"));
    form()->addRow(QStringLiteral("报表最大延迟"), m_spnReportLag);

    auto *pos = new QGroupBox(QStringLiteral("前台零售"), this);
    auto *pf = new QFormLayout(pos);
    m_edtCHCK = retailLookup(QStringLiteral("edtCHCK"), QStringLiteral("btn1"),
                             QStringLiteral("仓库表"), QStringLiteral("无此仓库请检查输入！"), pos);
    m_edtSKZH = retailLookup(QStringLiteral("edtSKZH"), QStringLiteral("btn2"),
                             QStringLiteral("帐户表"), QStringLiteral("无此帐户请检查输入！"), pos);
    m_edtMLXE = new QLineEdit(pos);
    m_edtMLXE->setObjectName(QStringLiteral("edtMLXE"));
    // The pattern accepts digits with at most one point, such as "12", "0.5" or ".".
    m_edtMLXE->setValidator(
        new BookNumberValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), m_edtMLXE));
    m_mmoPosHead = memo(QStringLiteral("mmoPosHead"), pos);
    m_mmoPosFoot = memo(QStringLiteral("mmoPosFoot"), pos);
    pf->addRow(QStringLiteral("出货仓库"), m_edtCHCK);
    pf->addRow(QStringLiteral("收款帐户"), m_edtSKZH);
    pf->addRow(QStringLiteral("收银员抹零金额不能超过"), m_edtMLXE);
    pf->addRow(QStringLiteral("小票头"), m_mmoPosHead);
    pf->addRow(QStringLiteral("小票脚"), m_mmoPosFoot);
    m_edtPrinter = new QLineEdit(pos);
    m_edtPrinter->setObjectName(QStringLiteral("edtPrinter"));
    m_edtPrinter->setPlaceholderText(QStringLiteral("/dev/usb/lp0 或打印机队列名"));
    pf->addRow(QStringLiteral("小票打印机"), m_edtPrinter);
    form()->addRow(pos);
    setMinimumWidth(460);
}

void TfrmSystemEdit::loadRecord()
{
    Parameters p;
    // If the guarded load does not complete, the widgets show a default-constructed Parameters.
    runGuarded([&] { p = loadParameters(dm()); }, QString());
    m_chk1->setChecked(p.allowNegativeStock);
    m_chk2->setChecked(p.allowEditOutPrice);
    m_chkVerify->setChecked(p.checkBeforeClosing);
    m_edit1->setValue(p.decimals);
    m_spnLockWait->setValue(p.lockWaitSeconds);
    m_edtCHCK->setValue(p.retailWarehouseId, p.retailWarehouse);
    m_edtSKZH->setValue(p.retailAccountId, p.retailAccount);
    // Format 'g' with 15 digits drops trailing zeros. For example, 0.50 shows as "0.5" and 10 as
    // "10".
    m_edtMLXE->setText(QString::number(p.roundOffLimit, 'g', 15));
    m_mmoPosHead->setPlainText(p.receiptHeader);
    m_mmoPosFoot->setPlainText(p.receiptFooter);
    m_edtPrinter->setText(p.receiptPrinter);
    m_edtReportServer->setText(p.reportServer);
    m_spnReportLag->setValue(p.reportMaxLagSeconds);
}

Parameters TfrmSystemEdit::parameters() const
{
    Parameters p;
    p.allowNegativeStock = m_chk1->isChecked();
    p.allowEditOutPrice = m_chk2->isChecked();
    p.checkBeforeClosing = m_chkVerify->isChecked();
    p.decimals = m_edit1->value();
    p.lockWaitSeconds = m_spnLockWait->value();
    // The ids come from the lookups. Because emptying a field keeps its id, a cleared field still
    // saves the earlier warehouse or account.
    p.retailWarehouseId = int(m_edtCHCK->id());
    p.retailAccountId = int(m_edtSKZH->id());
    p.roundOffLimit = m_edtMLXE->text().trimmed().toDouble();
    p.receiptHeader = m_mmoPosHead->toPlainText();
    p.receiptFooter = m_mmoPosFoot->toPlainText();
    p.receiptPrinter = m_edtPrinter->text().trimmed();
    p.reportServer = m_edtReportServer->text().trimmed();
    p.reportMaxLagSeconds = m_spnReportLag->value();
    return p;
}

// Returns true when the input is refused and false when it may be saved. Each refusal puts the
// focus on the field at fault.
bool TfrmSystemEdit::checkInput()
{
    // Typed names not looked up yet are looked up now.
    if (!m_edtCHCK->resolve() || !m_edtSKZH->resolve())
        return true;
    // The validator lets a lone "." through: refused as the other number fields refuse it.
    if (const QString problem = reportServerProblem(parameters()); !problem.isEmpty()) {
        InfoBox(problem);
        m_edtReportServer->setFocus();
        return true;
    }
    const QString limit = m_edtMLXE->text().trimmed();
    bool ok = true;
    if (!limit.isEmpty())
        limit.toDouble(&ok);
    if (!ok) {
        InfoBox(QStringLiteral("“%1”不是有效的数字！").arg(limit));
        m_edtMLXE->setFocus();
        return true;
    }
    return false;
}

bool TfrmSystemEdit::saveRecord()
{
    return saveParameters(dm(), parameters()).ok;
}

// Built from the same parameters() value as saveRecord, so both see the current widget contents.
QList<Statement> TfrmSystemEdit::buildSaveSql()
{
    return parameterStatements(dm(), parameters());
}

void openSystemParameters(QWidget *parent)
{
    EditContext ctx;
    ctx.caption = QStringLiteral("参数");
    ctx.mode = TfrmBaseEdit::Modify;
    ctx.tableName = QStringLiteral("参数表");
    TfrmSystemEdit dlg(ctx, parent);
    // start() runs before the opening-setup check, and the decimals field is disabled only after
    // it.
    dlg.start();
    bool opened = false;
    runGuarded([&] { opened = dm().isOpeningDone(); }, QString());
    // Once the opening setup is done, the number of decimals can no longer be changed here.
    dlg.edit1()->setEnabled(!opened);
    dlg.exec();
}

} // namespace varelo::ui
