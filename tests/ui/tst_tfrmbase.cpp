/*
 * Checks TfrmBase's keyboard handling on a form built from plain line edits: Return and Enter move
 * focus to the next control and wrap from the last to the first without reaching the edit's own
 * returnPressed, and Escape hides the form with a Rejected result.
 */
#include "framework/tfrmbase.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

using namespace varelo::ui;

class TestTfrmBase : public QObject
{
    Q_OBJECT
private slots:
    void enterMovesAndWraps()
    {
        TfrmBase form;
        auto *lay = new QVBoxLayout(&form);
        QLineEdit *edits[3];
        for (auto *&e : edits) {
            e = new QLineEdit;
            lay->addWidget(e);
        }
        form.show();
        form.activateWindow();
        // Key clicks only move focus as a user's would once the window is really active, so the
        // test waits for that before pressing any key.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        edits[0]->setFocus();
        QTest::keyClick(edits[0], Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), edits[1]);
        QTest::keyClick(edits[1], Qt::Key_Enter);
        QCOMPARE(QApplication::focusWidget(), edits[2]);
        // the last control wraps to the first, as Tab does
        QTest::keyClick(edits[2], Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), edits[0]);
        // Enter never reaches the edit itself
        QSignalSpy returned(edits[0], &QLineEdit::returnPressed);
        QTest::keyClick(edits[0], Qt::Key_Return);
        // A spy that stays at zero shows the key was taken by the form before the line edit could
        // emit returnPressed.
        QCOMPARE(returned.count(), 0);
    }

    void escapeCloses()
    {
        TfrmBase form;
        auto *lay = new QVBoxLayout(&form);
        auto *edit = new QLineEdit;
        lay->addWidget(edit);
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        edit->setFocus();
        QSignalSpy rejected(&form, &QDialog::rejected);
        QTest::keyClick(edit, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        // Escape both hides the form and leaves QDialog::Rejected as its result.
        QCOMPARE(form.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(TestTfrmBase)
#include "tst_tfrmbase.moc"
