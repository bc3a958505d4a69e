#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QGridLayout;
class QLineEdit;
class QToolButton;
class QWidget;

namespace varelo {
struct LookupResult;
struct ProductInfo;
} // namespace varelo

namespace varelo::ui {

// A header field of a bill that names a master row: the text is looked up when the field is
// left (or Enter pressed), the picker button chooses from the list. A hit keeps the row's ID
// and shows its name; a miss shows `missMessage`, forgets the ID held before, keeps the focus
// and, where the field asks for it, clears the text. An empty text means nothing chosen.
class HeaderLookup : public QObject
{
    Q_OBJECT
public:
    using Find = std::function<LookupResult(const QString &text)>;
    using Pick = std::function<bool(QWidget *parent, qint64 *id, QString *name)>;

    HeaderLookup(QLineEdit *field, QToolButton *picker, Find find, Pick pick,
                 const QString &missMessage, bool clearOnMiss);

    // The ID to store: `empty` when the field is blank (nothing chosen) or its text names no row.
    int idOr(int empty) const;
    // Looks the text up again unless it is the name of the row held; false on a miss.
    bool resolve();
    const QString &missMessage() const { return m_miss; }
    void set(int id, const QString &name);
    QLineEdit *field() const { return m_field; }

    void lookUp();
    void pick();

private:
    QLineEdit *m_field;
    Find m_find;
    Pick m_pick;
    QString m_miss;
    bool m_clearOnMiss;
    int m_id = 0;
    bool m_hasId = false; // m_id belongs to the text shown (m_idText)
    QString m_idText;
};

// Before a save: every header look-up of `window` whose text names no row refuses the save with
// its message and takes the focus. True when all are resolved.
bool resolveHeaderLookups(QWidget *window);

// The look-ups of the master rows a bill header names, with their messages. The pickers are
// looked up when pressed: the master-data windows install them. A warehouse that is not found
// is cleared; the others keep the text for correction.
HeaderLookup *warehouseLookup(QLineEdit *field, QToolButton *picker);
HeaderLookup *departmentLookup(QLineEdit *field, QToolButton *picker);
HeaderLookup *companyLookup(QLineEdit *field, QToolButton *picker);
HeaderLookup *employeeLookup(QLineEdit *field, QToolButton *picker);

// Looks up the product typed into `field` (code, name or bar code). A miss says "无此商品编号！",
// empties the field and keeps the focus there.
bool lookUpProduct(QLineEdit *field, ProductInfo *product);

// A line edit with its picker button beside it, as one widget for a form layout.
QWidget *withPicker(QLineEdit *field, QToolButton *button);
QToolButton *pickerButton(QWidget *parent, const char *objectName);
// A header field with its picker button, placed with its label at (row, col) of a bill header's
// grid: the label right-aligned in `col`, the field and button in `col` + 1.
QLineEdit *addPickerField(QGridLayout *grid, int row, int col, const QString &label,
                          const char *fieldName, const char *buttonName, QToolButton **button);

} // namespace varelo::ui
