/*
 * Drives TActiveButton and its check-box and radio-button variants with hand-sent enter, leave and
 * mouse events, and checks which picture each state paints. The helpers build one-colour pixmaps
 * and sample the rendered widget, so a picture can be identified by its colour. The tests expect
 * this order of looks: Normal, then MouseIn on enter, MouseDown on press, MouseIn again on
 * release, and Normal on leave. Disabled overrides hover for as long as the widget is disabled.
 */
#include "framework/tactivebutton.h"

#include <QEnterEvent>
#include <QtTest>

using namespace varelo::ui;
using Look = TActiveButton::Look;

namespace {
// A 40x30 picture in one colour, so any pixel of the painted button identifies the picture, and
// autosize can be checked against 40x30.
QPixmap solid(const QColor &c)
{
    QPixmap pm(40, 30);
    pm.fill(c);
    return pm;
}

// Samples the middle column two pixels from the top of a grab; with a one-colour picture, any
// pixel inside it gives that colour.
QColor shown(QWidget &w)
{
    return w.grab().toImage().pixelColor(w.width() / 2, 2);
}

// Enter and leave normally come from real pointer movement, so the tests send them directly; the
// point 5,5 lies inside the 40x30 button.
void enter(QWidget *w)
{
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &e);
}

void leave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}
} // namespace

class TestActiveButton : public QObject
{
    Q_OBJECT
private slots:
    void pictures()
    {
        TActiveButton b;
        b.setAutoSize(true);
        b.setPicNormal(solid(Qt::red));
        // Autosize takes the widget size from the normal picture.
        QCOMPARE(b.size(), QSize(40, 30));
        // without a hover picture the normal one stays
        enter(&b);
        QCOMPARE(b.look(), Look::Normal);
        leave(&b);

        b.setPicOnMouseIn(solid(Qt::green));
        b.setPicOnMouseDown(solid(Qt::blue));
        b.setPicDisabled(solid(Qt::gray));
        QCOMPARE(shown(b), QColor(Qt::red));
        enter(&b);
        QCOMPARE(b.look(), Look::MouseIn);
        QCOMPARE(shown(b), QColor(Qt::green));
        // One press and release at the same point inside the button must give exactly one clicked
        // emission.
        QSignalSpy clicked(&b, &TActiveButton::clicked);
        QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(b.look(), Look::MouseDown);
        QCOMPARE(shown(b), QColor(Qt::blue));
        QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(b.look(), Look::MouseIn);
        QCOMPARE(clicked.count(), 1);
        leave(&b);
        QCOMPARE(b.look(), Look::Normal);

        b.setEnabled(false);
        QCOMPARE(b.look(), Look::Disabled);
        QCOMPARE(shown(b), QColor(Qt::gray));
        enter(&b);
        QCOMPARE(b.look(), Look::Disabled);
    }

    void checkBoxSwitchesPictureSet()
    {
        TActiveCheckBox c;
        c.setAutoSize(true);
        c.setPicNormal(solid(Qt::red));
        c.setPicCheckedNormal(solid(Qt::yellow));
        QSignalSpy clicked(&c, &TActiveCheckBox::clicked);
        QVERIFY(!c.isChecked());
        QTest::mouseClick(&c, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(c.isChecked());
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).toBool(), true);
        QCOMPARE(shown(c), QColor(Qt::yellow));
        QTest::mouseClick(&c, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!c.isChecked());
        QCOMPARE(shown(c), QColor(Qt::red));
    }

    void radioGroups()
    {
        QWidget parent, other;
        // d has a different parent from a and b, so giving it group index 1 too checks that
        // grouping is per parent.
        TActiveRadioButton a(&parent), b(&parent), c(&parent), d(&other);
        a.setGroupIndex(1);
        b.setGroupIndex(1);
        c.setGroupIndex(2);
        d.setGroupIndex(1);
        for (TActiveRadioButton *r : {&a, &b, &c, &d})
            r->resize(40, 30);
        // c and d are checked before the clicks, so the later checks show that clicking a and b
        // does not clear them.
        c.setChecked(true);
        d.setChecked(true);
        QTest::mouseClick(&a, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(a.isChecked());
        QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(b.isChecked());
        QVERIFY(!a.isChecked());
        // a click leaves a radio button checked
        QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(b.isChecked());
        // other groups and other parents are left alone
        QVERIFY(c.isChecked());
        QVERIFY(d.isChecked());
        // Checking from code also clears the sibling in the same group, not only a click does.
        a.setChecked(true);
        QVERIFY(!b.isChecked());
    }
};

QTEST_MAIN(TestActiveButton)
#include "tst_activebutton.moc"
