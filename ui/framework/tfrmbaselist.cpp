/*
 * Implements the table window shared by the lists: a title band, a hidden search band, a read-only
 * grid with type-ahead search, and a bottom band of buttons. openList runs the query into the
 * ListModel, then applies column display, hidden columns and widths, and selects the first row.
 * Adding and changing go through a modal dialog made by the editor factory, after which the list
 * is requeried and the cursor is put back by record ID. Deleting runs reference checks first, and
 * reordering swaps 排序 values and reopens. The layout is saved once, on close, on done() or at
 * destruction.
 */
#include "tfrmbaselist.h"

#include "appcontext.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "exportfile.h"
#include "framework/listservice.h"
#include "frameworkhooks.h"
#include "layoutkeepers.h"
#include "messages.h"
#include "tfamsearch.h"
#include "tfrmbaseedit.h"
#include "tfrmfilter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace varelo::ui {

namespace {

// Typing in the grid moves to the first row (from the current one on) whose text in any shown
// column starts with what was typed; a pause starts a new search.
class ListGrid : public QTableView
{
public:
    using QTableView::QTableView;

    // Example: typing "a" then "b" within the input interval searches "ab" from the current row
    // on; after a pause, "c" starts afresh from the row after the current one. A first pass
    // matches text starting with the search and a second matches text containing it, each going
    // round every row once.
    void keyboardSearch(const QString &search) override
    {
        // With no model or an empty search, nothing moves.
        if (!model() || search.isEmpty())
            return;
        // The timer is invalid until the first keystroke, so the first search is always fresh.
        const bool fresh =
            !m_typed.isValid() || m_typed.elapsed() > QApplication::keyboardInputInterval();
        m_typed.start();
        m_search = fresh ? search : m_search + search;
        const int rows = model()->rowCount();
        const int current = currentIndex().isValid() ? currentIndex().row() : 0;
        // A new first letter looks past the current row, a longer text includes it.
        const int start = m_search.size() == 1 ? current + 1 : current;
        for (const bool prefix : {true, false}) {
            for (int i = 0; i < rows; ++i) {
                // Wraps round the end of the list. Example: 5 rows, current row 3 and a single
                // letter give start 4, so rows 4, 0, 1, 2 and 3 are visited. With no rows the loop
                // does not run.
                const int row = (start + i) % rows;
                // Column 0 is never searched.
                for (int c = 1; c < model()->columnCount(); ++c) {
                    if (isColumnHidden(c))
                        continue;
                    const QString text = model()->index(row, c).data().toString();
                    if (prefix ? text.startsWith(m_search, Qt::CaseInsensitive)
                               : text.contains(m_search, Qt::CaseInsensitive)) {
                        // The current column is kept, so only the row changes; without a current
                        // index the matching column becomes current.
                        const int col = currentIndex().isValid() ? currentIndex().column() : c;
                        setCurrentIndex(model()->index(row, col));
                        scrollTo(currentIndex());
                        return;
                    }
                }
            }
        }
    }

private:
    QString m_search;
    QElapsedTimer m_typed;
};

} // namespace

// Mode 1 is Browse and 2 is Select; only the Select picker gets a size grip.
TfrmBaseList::TfrmBaseList(const ListQuery &query, int mode, const QString &tableName,
                           QWidget *parent)
    : TfrmBase(parent)
    , m_query(query)
    , m_mode(mode)
    , m_tableName(tableName)
{
    setObjectName(QStringLiteral("frmBaseList"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowMinimizeButtonHint);
    setSizeGripEnabled(mode == Select);

    // Title band
    m_pnl2 = new QFrame(this);
    m_pnl2->setObjectName(QStringLiteral("pnl2"));
    m_pnl2->setStyleSheet(QStringLiteral("#pnl2 { background: #ececec; }"
                                         "#ShpTitle { background: #ffffff; border: 1px solid "
                                         "#b8b8b8; border-radius: 10px; }"));
    auto *shape = new QFrame(m_pnl2);
    shape->setObjectName(QStringLiteral("ShpTitle"));
    m_lblTitle = new QLabel(shape);
    m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont f = m_lblTitle->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.5);
    m_lblTitle->setFont(f);
    auto *sl = new QHBoxLayout(shape);
    sl->setContentsMargins(24, 4, 24, 4);
    sl->addWidget(m_lblTitle);
    auto *tl = new QHBoxLayout(m_pnl2);
    tl->setContentsMargins(10, 6, 10, 6);
    tl->addWidget(shape);
    tl->addStretch();

    // Band for the search bar
    m_pnl1 = new QFrame(this);
    m_pnl1->setObjectName(QStringLiteral("pnl1"));
    m_pnl1->setStyleSheet(QStringLiteral("#pnl1 { background: white; }"));
    auto *sb = new QHBoxLayout(m_pnl1);
    sb->setContentsMargins(0, 4, 0, 4);
    // The search band stays hidden until showSearchBar adds a search bar to it.
    m_pnl1->hide();

    // Grid
    m_model = new ListModel(this);
    m_grid = new ListGrid(this);
    m_grid->setObjectName(QStringLiteral("dbgrd1"));
    // Tab leaves the grid instead of moving between its cells.
    m_grid->setTabKeyNavigation(false);
    m_grid->setModel(m_model);
    // Cells are never edited in place; changes go through the edit dialog.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setAlternatingRowColors(true);
    m_grid->viewport()->setCursor(Qt::PointingHandCursor);
    m_grid->verticalHeader()->hide();
    // The row height is one line of the grid's font plus 8 pixels.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    m_grid->horizontalHeader()->setDefaultAlignment(
        Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    m_grid->horizontalHeader()->setHighlightSections(false);
    connect(m_grid, &QTableView::doubleClicked, this, [this] { gridDoubleClicked(); });
    // Column visibility is applied again whenever the model's display settings change or the model
    // is reset.
    connect(m_model, &ListModel::displayChanged, this, &TfrmBaseList::applyHidden);
    connect(m_model, &ListModel::modelReset, this, &TfrmBaseList::applyHidden);

    // Button band
    m_pnl3 = new QFrame(this);
    m_pnl3->setObjectName(QStringLiteral("pnl3"));
    m_buttons = new QHBoxLayout(m_pnl3);
    m_buttons->setContentsMargins(6, 6, 6, 6);
    // Buttons are inserted before this stretch, so they line up from the left and the stretch
    // stays last.
    m_buttons->addStretch();

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(m_pnl2);
    v->addWidget(m_pnl1);
    v->addWidget(m_grid, 1);
    v->addWidget(m_pnl3);

    TDM *dm = dataModule();
    // TformInfo is owned here; the width and column keepers are children of the window.
    m_position = std::make_unique<TformInfo>(this, dm);
    m_widths = new TSetGridWidth(m_grid, dm, m_tableName, this);
    m_columns = new TGridVisableCol(dm, m_tableName, m_model, this);
    resize(800, 500);
}

TfrmBaseList::~TfrmBaseList()
{
    // A list that was opened and is destroyed without a close or done() still saves its layout.
    if (!m_layoutSaved && m_opened)
        saveLayout();
    // "退出" is logged only for a window that logged "进入".
    if (TDM *dm = dataModule(); dm && m_enteredLogged)
        dm->writeLog(title(), QStringLiteral("退出"));
}

TDM *TfrmBaseList::dataModule() const
{
    return app().dm;
}

QString TfrmBaseList::title() const
{
    return m_lblTitle->text();
}

void TfrmBaseList::setTitle(const QString &title)
{
    m_lblTitle->setText(title);
    setWindowTitle(title);
}

void TfrmBaseList::setMinWidth(int width)
{
    setMinimumWidth(width);
}

void TfrmBaseList::setMinHeight(int height)
{
    setMinimumHeight(height);
}

void TfrmBaseList::openList()
{
    TDM *dm = dataModule();
    if (!dm)
        return;
    // Updates stay off while the rows and column settings change, so the grid is painted once.
    m_grid->setUpdatesEnabled(false);
    runGuarded([&] { m_model->setDecimals(dm->decimals()); }, QString());
    const Result r = m_model->open(dm->conn(), m_query.statement());
    // The order matters: display settings first, then hidden columns, then widths, which are
    // measured on the columns as shown.
    m_columns->applyDisplay();
    applyHidden();
    m_grid->setUpdatesEnabled(true);
    fitColumnsToRows();
    selectFirstRow();
    // The list counts as opened even when the query failed, so showing it does not run the query
    // again. The error is shown after the grid is restored.
    m_opened = true;
    if (!r)
        InfoBox(r.message);
}

void TfrmBaseList::fitColumnsToRows()
{
    // Without saved widths the columns fit their contents: measured again once rows come (a
    // list opens empty, the first rows are often added in it), so that numbers, dates and names
    // are seen whole.
    if ((!m_widthsApplied && m_model->columnCount() > 0) ||
        (!m_sizedWithRows && m_widths->rowIsNew() && m_model->rowCount() > 0)) {
        m_widths->applyWidths();
        m_widthsApplied = true;
        m_sizedWithRows = m_model->rowCount() > 0;
    } else if (m_widths->rowIsNew() && m_model->rowCount() > 0) {
        m_widths->growToContents();
    }
}

void TfrmBaseList::refreshList()
{
    openList();
}

void TfrmBaseList::requeryAndLocate()
{
    TDM *dm = dataModule();
    if (!dm)
        return;
    // Row and ID are taken before the requery, which replaces the rows.
    const int row = currentRow();
    const qint64 id = currentId();
    const Result r = m_model->requery(dm->conn());
    if (!r) {
        InfoBox(r.message);
        return;
    }
    fitColumnsToRows();
    if (row < 0 || !locateId(id)) {
        // The row is gone (deleted): stay at the same place in the list.
        const int n = m_model->rowCount();
        if (n > 0)
            locateId(m_model->idAt(qBound(0, row, n - 1)));
    }
}

void TfrmBaseList::applyHidden()
{
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_grid->setColumnHidden(c, !m_model->isFieldVisible(c));
}

int TfrmBaseList::currentRow() const
{
    const QModelIndex i = m_grid->currentIndex();
    // Gives -1 for no current index and for an index past the model's rows.
    return i.isValid() && i.row() < m_model->rowCount() ? i.row() : -1;
}

qint64 TfrmBaseList::currentId() const
{
    return m_model->idAt(currentRow());
}

void TfrmBaseList::selectFirstRow()
{
    if (m_model->rowCount() > 0)
        locateId(m_model->idAt(0));
}

bool TfrmBaseList::locateId(qint64 id)
{
    const int row = m_model->rowOfId(id);
    if (row < 0)
        return false;
    // The current column is kept unless it is hidden. Otherwise the first shown column is taken,
    // stopping at the last column even if that one is hidden too.
    int col = m_grid->currentIndex().isValid() ? m_grid->currentIndex().column() : -1;
    if (col < 0 || m_grid->isColumnHidden(col)) {
        col = 0;
        while (col < m_model->columnCount() - 1 && m_grid->isColumnHidden(col))
            ++col;
    }
    const QModelIndex idx = m_model->index(row, col);
    m_grid->setCurrentIndex(idx);
    m_grid->scrollTo(idx);
    return true;
}

void TfrmBaseList::addRecord()
{
    // 1 and 2 match TfrmBaseEdit's New and Modify.
    showEditor(1);
}

void TfrmBaseList::editRecord()
{
    if (m_model->isEmpty())
        return;
    showEditor(2);
}

void TfrmBaseList::showEditor(int mode)
{
    // Only one editor at a time, and none without a factory.
    if (m_editor || !m_editorFactory)
        return;
    EditContext ctx;
    ctx.dataset = m_model;
    ctx.row = currentRow();
    ctx.recordId = currentId();
    ctx.caption = title();
    ctx.mode = mode;
    ctx.tableName = m_tableName;
    m_editor = m_editorFactory(ctx, this);
    if (!m_editor)
        return;
    // The mode is entered before exec(), so the controls are filled before the dialog shows.
    m_editor->start();
    m_editor->exec();
    delete m_editor;
    m_editor = nullptr;
    // The requery runs after the dialog closes, whether it saved or was cancelled.
    requeryAndLocate();
}

bool TfrmBaseList::canDelete()
{
    TDM *dm = dataModule();
    const QList<ReferenceCheck> checks = referenceChecks();
    // With no data module, no reference checks or no rows, deletion is allowed.
    if (!dm || checks.isEmpty() || m_model->isEmpty())
        return true;
    bool unreferenced = true;
    runGuarded([&] { unreferenced = isUnreferenced(*dm, checks, currentId()); }, QString());
    return unreferenced;
}

void TfrmBaseList::deleteRecord()
{
    // The reference check comes before the confirmation, so a referenced record is refused without
    // asking.
    if (!canDelete()) {
        InfoBox(QStringLiteral("记录已被引用,不能被删除!"));
        return;
    }
    TDM *dm = dataModule();
    if (!dm || m_model->isEmpty() || currentRow() < 0)
        return;
    if (!ConfirmBox(QStringLiteral("确定要删除吗")))
        return;
    // The same reference checks go to the deletion again.
    const Result r = deleteListRecord(*dm, m_tableName, currentId(), referenceChecks());
    if (!r) {
        InfoBox(r.message);
        return;
    }
    requeryAndLocate();
    dm->writeLog(title(), QStringLiteral("删除记录"));
}

void TfrmBaseList::selectRecord()
{
    // Only the ID is stored here; closing the picker is left to the caller or an override.
    if (!m_model->isEmpty() && currentRow() >= 0)
        m_selectedId = currentId();
}

void TfrmBaseList::filterList()
{
    TDM *dm = dataModule();
    if (!dm)
        return;
    // A cancelled filter changes nothing. Otherwise the new condition replaces the where part, not
    // adds to it, and the list is reopened.
    if (const auto cond =
            TfrmFilter::filter(m_model->offeredFields(), dm->conn().dialect(), this)) {
        m_query.where = *cond;
        openList();
    }
}

void TfrmBaseList::printList(const QStringList &variables)
{
    if (m_model->isEmpty())
        return;
    if (!frameworkHooks().print) {
        InfoBox(QStringLiteral("打印模板功能尚未安装。"));
        return;
    }
    PrintRequest req;
    req.parent = this;
    req.category = m_tableName;
    req.master = m_model;
    req.variables = variables;
    req.currentRow = currentRow();
    req.isList = true;
    // One width per model column, hidden ones included, in model order.
    for (int c = 0; c < m_model->columnCount(); ++c)
        req.columnWidths.append(m_grid->columnWidth(c));
    // The print request always carries at least four variables, padded with empty strings.
    while (req.variables.size() < 4)
        req.variables.append(QString());
    frameworkHooks().print(req);
    if (TDM *dm = dataModule())
        dm->writeLog(title(), QStringLiteral("打印"));
}

void TfrmBaseList::closeList()
{
    // A browse list lives in an MDI sub-window, which is what must close; a picker closes itself.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void TfrmBaseList::showHelpTopic(const QString &topic)
{
    if (frameworkHooks().showHelpTopic)
        frameworkHooks().showHelpTopic(this, topic);
}

void TfrmBaseList::showSearchBar(const QString &table)
{
    // The search bar is created once; later calls do nothing.
    if (m_search)
        return;
    QStringList fields;
    for (const FilterField &f : m_model->offeredFields())
        fields.append(f.name);
    // Without a table name the search uses the list's own table.
    m_search = new TFamSearch(m_pnl1, this, fields, table.isEmpty() ? m_tableName : table);
    m_pnl1->show();
}

void TfrmBaseList::hideSortColumn()
{
    m_model->setFieldVisible(m_model->columnOf(QStringLiteral("排序")), false);
}

void TfrmBaseList::moveUp()
{
    TSortDatasetObject::moveUp(this);
}

void TfrmBaseList::moveDown()
{
    TSortDatasetObject::moveDown(this);
}

void TfrmBaseList::setupColumns()
{
    m_columns->setupDialog(this);
    // The chosen column display is applied to the grid at once.
    m_columns->applyDisplay();
}

void TfrmBaseList::exportList()
{
    QString fileName;
    ExportFormat format;
    // Nothing is written when the file dialog is cancelled.
    if (askExportFile(this, false, &fileName, &format))
        exportListTo(fileName, format);
}

QString TfrmBaseList::exportListTo(const QString &fileName, ExportFormat format)
{
    const QString path = withExportExtension(fileName, format);
    const Result r = exportTable(format, path, m_model->toExportTable(title()));
    if (!r) {
        InfoBox(r.message);
        return {};
    }
    if (ConfirmBox(QStringLiteral("导出完成，是否打开查阅导出文件？")))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return path;
}

void TfrmBaseList::gridDoubleClicked()
{
    if (m_model->isEmpty())
        return;
    if (m_mode == Browse)
        editRecord();
    else
        selectRecord();
}

QPushButton *TfrmBaseList::addButton(const QString &objectName, const QString &caption,
                                     const std::function<void()> &onClick)
{
    auto *b = new QPushButton(caption, m_pnl3);
    b->setObjectName(objectName);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [onClick] { onClick(); });
    // count() - 1 is the position of the trailing stretch, so the new button goes just before it.
    m_buttons->insertWidget(m_buttons->count() - 1, b);
    return b;
}

QPushButton *TfrmBaseList::button(const QString &objectName) const
{
    return m_pnl3->findChild<QPushButton *>(objectName);
}

void TfrmBaseList::addStandardButtons(int buttons, const QString &helpTopic)
{
    // The buttons are added in this fixed order whatever the bit order. Example: AddNew | Edit |
    // Exit (0x23) gives 新增, 修改, 退出. The select button appears only in Select mode.
    if ((buttons & Select_) && m_mode == Select)
        addButton(QStringLiteral("btnSelect"), QStringLiteral("选择&S"),
                  [this] { selectRecord(); });
    if (buttons & AddNew)
        addButton(QStringLiteral("btnAddNew"), QStringLiteral("新增&N"), [this] { addRecord(); });
    if (buttons & Edit)
        addButton(QStringLiteral("btnEdit"), QStringLiteral("修改&E"), [this] { editRecord(); });
    if (buttons & Delete)
        addButton(QStringLiteral("btnDelete"), QStringLiteral("删除&D"),
                  [this] { deleteRecord(); });
    if (buttons & Filter)
        addButton(QStringLiteral("btnFilter"), QStringLiteral("筛选&F"), [this] { filterList(); });
    if (buttons & Up)
        addButton(QStringLiteral("btnUP"), QStringLiteral("向上移&U"), [this] { moveUp(); });
    if (buttons & Down)
        addButton(QStringLiteral("btnDown"), QStringLiteral("向下移&W"), [this] { moveDown(); });
    if (buttons & ColSet)
        addButton(QStringLiteral("btnColSet"), QStringLiteral("列配置&L"),
                  [this] { setupColumns(); });
    if (buttons & AsSave)
        addButton(QStringLiteral("btnAsSave"), QStringLiteral("另存为&A"), [this] {
            exportList();
        })->setToolTip(QStringLiteral("另存为"));
    if (buttons & Print)
        addButton(QStringLiteral("btnPrint"), QStringLiteral("打印&P"), [this] { printList(); });
    if (buttons & Help)
        addButton(QStringLiteral("btnHelp"), QStringLiteral("帮助&H"),
                  [this, helpTopic] { showHelpTopic(helpTopic); });
    if (buttons & Exit)
        addButton(QStringLiteral("btnexit"), QStringLiteral("退出&X"), [this] { closeList(); });
}

void TfrmBaseList::showEvent(QShowEvent *event)
{
    // The first show is recognised by "进入" not yet being logged.
    const bool first = !m_enteredLogged;
    // A picker gets its saved position before the base shows it, so it appears there.
    if (first && m_mode == Select)
        m_position->restorePosition();
    TfrmBase::showEvent(event);
    if (!m_opened)
        openList();
    // A browse list with a search bar leaves the focus to the search bar; otherwise the grid takes
    // it.
    if (first && (m_mode == Select || !m_search))
        m_grid->setFocus(); // a list is used from its rows: arrows, typing, Enter
    if (first) {
        m_enteredLogged = true;
        if (TDM *dm = dataModule())
            dm->writeLog(title(), QStringLiteral("进入"));
    }
}

void TfrmBaseList::saveLayout()
{
    // Close, done() and the destructor can all reach this; only the first call saves.
    if (m_layoutSaved)
        return;
    m_layoutSaved = true;
    // Only pickers keep their window position, while column widths are kept in both modes.
    if (m_mode == Select)
        m_position->savePosition();
    m_widths->saveWidths();
}

void TfrmBaseList::closeEvent(QCloseEvent *event)
{
    saveLayout();
    TfrmBase::closeEvent(event);
}

// A modal picker ends through done(), which does not pass through closeEvent, so the layout is
// saved here too.
void TfrmBaseList::done(int result)
{
    saveLayout();
    TfrmBase::done(result);
}

void TfrmBaseList::moveOnFrom(QWidget *w)
{
    // Enter on the grid may reach this from the grid itself or from its viewport.
    if (w == m_grid || w == m_grid->viewport()) {
        gridDoubleClicked();
        return;
    }
    TfrmBase::moveOnFrom(w);
}

bool TfrmBaseList::keepsEnter(QWidget *w) const
{
    // The search bar's value field keeps Enter for its own search instead of moving on.
    if (m_search && w == static_cast<QWidget *>(m_search->edtValue()))
        return true;
    return TfrmBase::keepsEnter(w);
}

void TSortDatasetObject::moveUp(TfrmBaseList *list)
{
    move(list, -1);
}

void TSortDatasetObject::moveDown(TfrmBaseList *list)
{
    move(list, 1);
}

void TSortDatasetObject::move(TfrmBaseList *list, int step)
{
    ListModel *model = list->model();
    TDM *dm = app().dm;
    const int row = list->currentRow();
    if (!dm || model->isEmpty() || row < 0)
        return;
    // Example: moving the first row up gives neighbour -1 and nothing happens; the last row cannot
    // move down.
    const int neighbour = row + step;
    if (neighbour < 0 || neighbour >= model->rowCount())
        return;
    const qint64 id = model->idAt(row);
    const Result r = swapSortOrder(*dm, list->tableName(), id, model->idAt(neighbour));
    if (!r) {
        InfoBox(r.message);
        return;
    }
    // The list is reopened and not just requeried, then the moved row's ID is located so that it
    // stays current in its new place.
    list->openList();
    list->locateId(id);
}

} // namespace varelo::ui
