#pragma once

#include <QFrame>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace varelo::ui {

class ColumnTintDelegate;
class TfrmBaseList;

// The search bar of a list: jumps to the next row, in 排序 order after the current one, whose
// chosen column contains a text. It searches the whole table or view it was given, not only
// the rows the list shows; a match the list does not show leaves the cursor where it is.
class TFamSearch : public QFrame
{
    Q_OBJECT
public:
    TFamSearch(QWidget *panel, TfrmBaseList *list, const QStringList &fields, const QString &table);

    // "查找&S": false when nothing was found (after telling the user).
    bool search();
    QComboBox *cbbItem() const { return m_cbbItem; }
    QLineEdit *edtValue() const { return m_edtValue; }
    qint64 lastFoundId() const { return m_lastId; }

private:
    void columnChosen(int index);

    TfrmBaseList *m_list;
    QString m_table;
    QStringList m_fields;
    QComboBox *m_cbbItem;
    QLineEdit *m_edtValue;
    QPushButton *m_btnSearch;
    ColumnTintDelegate *m_tint;
    qint64 m_lastId = -1;
};

} // namespace varelo::ui
