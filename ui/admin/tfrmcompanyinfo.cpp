/*
 * Edits the company record in a form built from a table of column, object name and label entries,
 * and shows the year, the period and the opening and stocktaking flags read-only. Loading fills
 * the edits from texts keyed by column name. Saving and the save statements both take the texts
 * back out through info(), so the status values are never written from this form.
 */
#include "tfrmcompanyinfo.h"

#include "data/transaction.h"
#include "framework/appcontext.h"
#include "framework/messages.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace varelo::ui {

namespace {

struct Control
{
    const char *column;
    const char *name;
    const char *label;
};

// Entry order sets the layout, two fields per grid row; the first string is the key both into
// m_edits and into the loaded texts.
const Control kControls[] = {
    {"公司名称", "edtName", "公司名称："},
    {"电话", "EdtTel", "电话："},
    {"传真", "edtFax", "传真："},
    {"地址", "edtAddr", "地址："},
    {"邮编", "edtZip", "邮编："},
    {"Email", "edtMail", "Email："},
    {"网址", "edtWeb", "网址："},
    {"开户银行", "edtBank", "开户行："},
    {"银行帐号", "edtAccount", "开户行帐号："},
    {"税号", "edtTax", "税号："},
    {"联系人", "edtContect", "联系人："},
    {"手机", "edtMobil", "手机："},
};

} // namespace

TfrmCompanyInfo::TfrmCompanyInfo(const EditContext &context, QWidget *parent)
    : TfrmBaseEdit(context, parent)
{
    setObjectName(QStringLiteral("frmCompanyInfo"));
    auto *box = new QWidget(this);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    int i = 0;
    for (const Control &c : kControls) {
        auto *e = new QLineEdit(box);
        e->setObjectName(QString::fromUtf8(c.name));
        e->setMinimumWidth(180);
        m_edits.insert(QString::fromUtf8(c.column), e);
        auto *l = new QLabel(QString::fromUtf8(c.label), box);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Index i maps to row i/2, and odd i takes columns 2 and 3: entry 3 (地址) lands in row 1,
        // columns 2 and 3, and twelve entries make six rows.
        grid->addWidget(l, i / 2, (i % 2) * 2);
        grid->addWidget(e, i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    form()->addRow(box);

    auto *state = new QGroupBox(QStringLiteral("系统状态"), this);
    // The whole box is disabled, so its values can be seen but not edited.
    state->setEnabled(false);
    auto *sl = new QGridLayout(state);
    m_edtYear = new QLineEdit(state);
    m_edtYear->setObjectName(QStringLiteral("edtYear"));
    m_edtMonth = new QLineEdit(state);
    m_edtMonth->setObjectName(QStringLiteral("edtMonth"));
    m_chkQC = new QCheckBox(QStringLiteral("期初完成"), state);
    m_chkQC->setObjectName(QStringLiteral("chkQC"));
    m_chkPD = new QCheckBox(QStringLiteral("盘点进行中"), state);
    m_chkPD->setObjectName(QStringLiteral("chkPD"));
    sl->addWidget(new QLabel(QStringLiteral("当前年度"), state), 0, 0);
    sl->addWidget(m_edtYear, 0, 1);
    sl->addWidget(new QLabel(QStringLiteral("当前期间"), state), 0, 2);
    sl->addWidget(m_edtMonth, 0, 3);
    sl->addWidget(m_chkQC, 1, 1);
    sl->addWidget(m_chkPD, 1, 3);
    form()->addRow(state);
}

void TfrmCompanyInfo::loadRecord()
{
    CompanyInfo info;
    runGuarded([&] { info = loadCompanyInfo(dm()); }, QString());
    // A column missing from the loaded texts gives an empty field, because value() returns a null
    // variant.
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it)
        it.value()->setText(info.texts.value(it.key()).toString());
    // A year or period of 0 (before the opening) shows as empty.
    m_edtYear->setText(info.year ? QString::number(info.year) : QString());
    m_edtMonth->setText(info.period ? QString::number(info.period) : QString());
    m_chkQC->setChecked(info.openingDone);
    m_chkPD->setChecked(info.stocktaking);
}

CompanyInfo TfrmCompanyInfo::info() const
{
    CompanyInfo info;
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it)
        info.texts.insert(it.key(), it.value()->text());
    return info;
}

bool TfrmCompanyInfo::checkInput()
{
    // Only the company name is required, and whitespace alone counts as empty; this key must match
    // the first entry of kControls. The check returns true when the name is missing.
    if (m_edits.value(QStringLiteral("公司名称"))->text().trimmed().isEmpty()) {
        InfoBox(QStringLiteral("请输入公司名称"));
        m_edits.value(QStringLiteral("公司名称"))->setFocus();
        return true;
    }
    return false;
}

bool TfrmCompanyInfo::saveRecord()
{
    return saveCompanyInfo(dm(), info()).ok;
}

// Both this and saveRecord derive from info(), so they carry the same field texts.
QList<Statement> TfrmCompanyInfo::buildSaveSql()
{
    return companyInfoStatements(info());
}

void openCompanyInfo(QWidget *parent)
{
    EditContext ctx;
    ctx.caption = QStringLiteral("企业信息");
    ctx.mode = TfrmBaseEdit::Modify;
    ctx.tableName = QStringLiteral("企业信息表");
    TfrmCompanyInfo dlg(ctx, parent);
    dlg.exec();
}

} // namespace varelo::ui
