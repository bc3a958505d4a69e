#pragma once

#include "framework/dictionary.h"
#include "framework/tfrmbaseedit.h"
#include "framework/tfrmbaselist.h"

#include <QHash>

class QLineEdit;
class QRadioButton;

namespace varelo::ui {

// The list of one dictionary, driven by its descriptor: statement parts, title, minimum size,
// buttons, reference checks and picking.
class TfrmListDictionary : public TfrmBaseList
{
    Q_OBJECT
public:
    TfrmListDictionary(const DictionaryDescriptor &descriptor, int mode, QWidget *parent = nullptr);

    const DictionaryDescriptor &descriptor() const { return m_desc; }
    void selectRecord() override;

protected:
    QList<ReferenceCheck> referenceChecks() const override { return m_desc.references; }

private:
    DictionaryDescriptor m_desc;
};

// The dialog of one dictionary: one labelled control per descriptor field.
class TfrmEditDictionary : public TfrmBaseEdit
{
    Q_OBJECT
public:
    TfrmEditDictionary(const DictionaryDescriptor &descriptor, const EditContext &context,
                       QWidget *parent = nullptr);

    // The values of the controls by column name.
    QVariantMap values() const;
    // The control of a column (QLineEdit, or the first QRadioButton of a choice).
    QWidget *control(const QString &column) const;

protected:
    bool checkInput() override;
    void initNewRecord() override;
    void loadRecord() override;
    QList<Statement> buildSaveSql() override;
    void focusFirstField() override;

private:
    void setValue(const DictionaryField &f, const QVariant &value);

    DictionaryDescriptor m_desc;
    QHash<QString, QLineEdit *> m_edits;
    QHash<QString, QList<QRadioButton *>> m_choices;
};

// Open routines of any dictionary: the browse window (single instance) and the picker.
void showDictionaryList(const DictionaryDescriptor &descriptor);
bool pickFromDictionary(const DictionaryDescriptor &descriptor, qint64 *id, QString *name,
                        QWidget *parent = nullptr);

} // namespace varelo::ui
