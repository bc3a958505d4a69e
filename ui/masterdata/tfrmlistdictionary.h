#pragma once

#include "framework/dictionary.h"
#include "framework/tfrmbaseedit.h"
#include "framework/tfrmbaselist.h"

#include <QHash>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace varelo::ui {

class TLookupEdit;

// The list of one dictionary, driven by its descriptor: statement parts, title, minimum size,
// buttons, filter and search bar, the built-in row, reference checks and picking.
class TfrmListDictionary : public TfrmBaseList
{
    Q_OBJECT
public:
    TfrmListDictionary(const DictionaryDescriptor &descriptor, int mode, QWidget *parent = nullptr);

    const DictionaryDescriptor &descriptor() const { return m_desc; }
    void selectRecord() override;
    void showEditor(int mode) override;
    void deleteRecord() override;
    void openList() override;
    // The picked row, every column by name (select mode, after "选择").
    const QVariantMap &selectedRow() const { return m_selectedRow; }

protected:
    QList<ReferenceCheck> referenceChecks() const override { return m_desc.references; }

private:
    DictionaryDescriptor m_desc;
    QVariantMap m_selectedRow;
};

// The dialog of one dictionary: one labelled control per descriptor field.
class TfrmEditDictionary : public TfrmBaseEdit
{
    Q_OBJECT
public:
    TfrmEditDictionary(const DictionaryDescriptor &descriptor, const EditContext &context,
                       QWidget *parent = nullptr);

    const DictionaryDescriptor &descriptor() const { return m_desc; }
    // The values of the controls by column name (key fields: the kept ID, 0 while empty).
    QVariantMap values() const;
    // The control of a column (QLineEdit, QCheckBox, TLookupEdit or the first QRadioButton).
    QWidget *control(const QString &column) const;
    QLineEdit *edit(const QString &column) const { return m_edits.value(column); }
    TLookupEdit *lookup(const QString &column) const { return m_lookups.value(column); }
    QList<QRadioButton *> choiceButtons(const QString &column) const
    {
        return m_choices.value(column);
    }
    // The ID of the last record added by this dialog.
    qint64 lastNewId() const { return m_lastNewId; }

protected:
    bool checkInput() override;
    bool saveRecord() override;
    void initNewRecord() override;
    void loadRecord() override;
    QList<Statement> buildSaveSql() override;
    void focusFirstField() override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *createControl(const DictionaryField &f);
    void setValue(const DictionaryField &f, const QVariant &value);

    DictionaryDescriptor m_desc;
    QObject *m_keptSelector = nullptr; // selects texts kept for the next new record
    bool m_newBegun = false;           // a first new record was begun
    QHash<QString, QLineEdit *> m_edits;
    QHash<QString, QCheckBox *> m_flags;
    QHash<QString, TLookupEdit *> m_lookups;
    QHash<QString, QList<QRadioButton *>> m_choices;
    qint64 m_lastNewId = 0;
    bool m_sized = false;
};

} // namespace varelo::ui
