/*
 * Checks that a number field of the edit dialog base drops any keystroke that would make a value
 * larger than the books hold, and that BookNumberValidator lets a lone sign or point through as
 * partial input. The typing test needs a fresh SQLite TDM set in app().dm before NumberEdit is
 * built. It types each row into the field and compares the text left in the field. partialInput
 * calls the validator directly and needs no database.
 */
#include "data/tdm.h"
#include "framework/appcontext.h"
#include "framework/booknumbervalidator.h"
#include "framework/tfrmbaseedit.h"
#include "testsupport.h"

#include <QLineEdit>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

namespace {

// A dialog with one number field of the edit dialog base.
class NumberEdit : public TfrmBaseEdit
{
public:
    NumberEdit()
        : TfrmBaseEdit({nullptr, -1, 0, QStringLiteral("数字"), 1, QStringLiteral("仓库表")})
    {
        // m_field is set once here, so field() returns the same widget for the whole life of the
        // dialog.
        m_field = numberField("edtSL");
    }
    QLineEdit *field() const { return m_field; }

protected:
    // Nothing is ever saved in these tests, so both overrides only satisfy the base class.
    bool checkInput() override { return false; }
    QList<Statement> buildSaveSql() override { return {}; }

private:
    QLineEdit *m_field = nullptr;
};

} // namespace

// Number fields do not take a digit that makes a number the books cannot hold.
class TestBookNumberField : public QObject
{
    Q_OBJECT

private slots:
    void typing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("largest held") << "99999999999.99"
                                      << "99999999999.99";
        // Only eleven integer digits are held, so the twelfth key is dropped and "123456789012"
        // shows "12345678901".
        QTest::newRow("twelfth digit") << "123456789012"
                                       << "12345678901";
        QTest::newRow("1e20") << "100000000000000000000"
                              << "10000000000";
        // The "e" key is refused and the digits around it are kept, so "1e20" shows "120".
        QTest::newRow("no exponent") << "1e20"
                                     << "120";
        QTest::newRow("small") << "2.5"
                               << "2.5";
    }
    void typing()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        ServerInfo server;
        QVERIFY(test::serverFor(QStringLiteral("sqlite"), &server));
        std::unique_ptr<TDM> dm = test::freshTDM(server);
        QVERIFY(dm);
        // The dialog lives in the inner scope, so it is destroyed while app().dm still points at
        // the live TDM.
        app().dm = dm.get();
        {
            NumberEdit dlg;
            dlg.show();
            dlg.field()->setFocus();
            // keyClicks sends one key at a time. The field judges each prefix separately and drops
            // only the refused key, not the whole string.
            QTest::keyClicks(dlg.field(), typed);
            QCOMPARE(dlg.field()->text(), shown);
        }
        app().dm = nullptr;
    }

    // The sign and decimal point alone are partial input, not refused.
    void partialInput()
    {
        BookNumberValidator v(QRegularExpression(QStringLiteral("-?[0-9]*\\.?[0-9]*")), nullptr);
        int pos = 0;
        for (QString s :
             {QStringLiteral("-"), QStringLiteral("."), QStringLiteral("-99999999999")}) {
            // "-99999999999" has eleven digits and passes; the sign does not count as a digit.
            QVERIFY2(v.validate(s, pos) != QValidator::Invalid, qPrintable(s));
        }
        QString tooBig = QStringLiteral("-100000000000");
        QCOMPARE(v.validate(tooBig, pos), QValidator::Invalid);
    }
};

QTEST_MAIN(TestBookNumberField)
#include "tst_booknumberfield.moc"
