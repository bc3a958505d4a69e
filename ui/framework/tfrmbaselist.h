#pragma once

#include "export/exporter.h"
#include "framework/listmodel.h"
#include "framework/listservice.h"
#include "framework/statement.h"
#include "tfrmbase.h"

#include <functional>
#include <memory>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableView;

namespace varelo {
class TDM;
}

namespace varelo::ui {

class TfrmBaseEdit;
class TFamSearch;
class TGridVisableCol;
class TSetGridWidth;
class TformInfo;
struct EditContext;

// The one base of every table window: master-data lists, bill query lists and reports. Runs the
// list statement (select part + where part + order part, values bound), shows the rows under a
// row-number column "序号", adds and changes rows through an edit dialog, deletes with a
// reference check, reorders by 排序, filters, searches, exports, prints, and keeps the user's
// column layout and (for pickers) the window position.
//
// Browse mode (1) is a child window of the main window; select mode (2) is a modal picker.
// Create a list through an open routine, which constructs it and then runs openList().
class TfrmBaseList : public TfrmBase
{
    Q_OBJECT
public:
    enum Mode { Browse = 1, Select = 2 };
    using EditorFactory = std::function<TfrmBaseEdit *(const EditContext &, QWidget *parent)>;

    TfrmBaseList(const ListQuery &query, int mode, const QString &tableName,
                 QWidget *parent = nullptr);
    ~TfrmBaseList() override;

    // Operations concrete lists may replace
    virtual void filterList();
    virtual void deleteRecord();
    virtual void selectRecord();
    virtual void printList(const QStringList &variables = {});
    virtual void closeList();
    virtual void showHelpTopic(const QString &topic);
    virtual void refreshList();
    virtual void showEditor(int mode);
    virtual void showSearchBar(const QString &table = {});
    virtual bool canDelete();
    virtual void openList();
    virtual void hideSortColumn();

    void addRecord();
    void editRecord();
    void exportList();
    // Writes the rows to `fileName` (the extension of the format appended when missing), then
    // offers to open the file. Returns the file written, empty on failure.
    QString exportListTo(const QString &fileName, ExportFormat format);
    void moveUp();
    void moveDown();
    virtual void setupColumns();
    void setEditorClass(EditorFactory factory) { m_editorFactory = std::move(factory); }
    void setMinWidth(int width);
    void setMinHeight(int height);
    void setTitle(const QString &title);
    void requeryAndLocate();

    int mode() const { return m_mode; }
    const QString &tableName() const { return m_tableName; }
    QString title() const;
    const ListQuery &query() const { return m_query; }
    void setWherePart(const Statement &where) { m_query.where = where; }
    ListModel *model() const { return m_model; }
    QTableView *grid() const { return m_grid; }
    int currentRow() const;
    qint64 currentId() const;
    // Moves to the row with this ID; false (cursor unchanged) when the list has none.
    bool locateId(qint64 id);
    qint64 selectedId() const { return m_selectedId; }
    QString selectedName() const { return m_selectedName; }
    TFamSearch *searchBar() const { return m_search; }
    TSetGridWidth *widthKeeper() const { return m_widths; }
    TGridVisableCol *columnKeeper() const { return m_columns; }

    // The standard buttons of the bottom band, by their names.
    enum Button {
        AddNew = 0x1,
        Edit = 0x2,
        Delete = 0x4,
        Help = 0x8,
        Print = 0x10,
        Exit = 0x20,
        ColSet = 0x40,
        Up = 0x80,
        Down = 0x100,
        Select_ = 0x200,
        AsSave = 0x400,
        Filter = 0x800,
    };
    // Adds the standard buttons; `helpTopic` is what the help button shows.
    void addStandardButtons(int buttons, const QString &helpTopic = {});
    QPushButton *addButton(const QString &objectName, const QString &caption,
                           const std::function<void()> &onClick);
    QPushButton *button(const QString &objectName) const;

protected:
    void gridDoubleClicked();
    // The tables whose rows point at this list's rows; the base canDelete() refuses while any
    // of them has a row for the current ID, and the delete checks them again.
    virtual QList<ReferenceCheck> referenceChecks() const { return {}; }
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;
    bool keepsEnter(QWidget *w) const override;
    // Enter on the grid: a picker takes the row, a browse list opens it (as a double click).
    void moveOnFrom(QWidget *w) override;
    TDM *dataModule() const;

    QString m_selectedName; // filled by picker lists in selectRecord
    qint64 m_selectedId = 0;

private:
    void applyHidden();
    void fitColumnsToRows();
    void saveLayout();
    void selectFirstRow();

    ListQuery m_query;
    int m_mode;
    QString m_tableName;
    ListModel *m_model;
    QTableView *m_grid;
    QFrame *m_pnl1;
    QFrame *m_pnl2;
    QFrame *m_pnl3;
    QHBoxLayout *m_buttons;
    QLabel *m_lblTitle;
    TSetGridWidth *m_widths = nullptr;
    TGridVisableCol *m_columns = nullptr;
    std::unique_ptr<TformInfo> m_position;
    TFamSearch *m_search = nullptr;
    EditorFactory m_editorFactory;
    TfrmBaseEdit *m_editor = nullptr;
    bool m_opened = false;
    bool m_widthsApplied = false;
    bool m_sizedWithRows = false;
    bool m_enteredLogged = false;
    bool m_layoutSaved = false;
};

// Reorders a list by its 排序 column: the current row swaps its 排序 with its neighbour's, the
// list is reopened and the moved row stays current.
class TSortDatasetObject
{
public:
    static void moveUp(TfrmBaseList *list);
    static void moveDown(TfrmBaseList *list);

private:
    static void move(TfrmBaseList *list, int step);
};

} // namespace varelo::ui
