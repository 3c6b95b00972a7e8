// The two range validators of the console behave alike: empty is
// Intermediate, a number in range Acceptable, everything else Invalid.

#include "operation/myintvalidator0.h"
#include "widgets/myintvalidator.h"

#include <QLineEdit>
#include <QtTest>

#include <climits>
#include <memory>

// Rows from validate_data run in validate against both validator classes at once, so any row where
// the two disagree fails; the other two slots check the base range accessors and what a QLineEdit
// lets through key by key.
class TestValidators : public QObject
{
    Q_OBJECT

private slots:
    void validate_data();
    void validate();
    void baseRangeStaysWhole();
    void typingIsFiltered();
};

void TestValidators::validate_data()
{
    QTest::addColumn<int>("bottom");
    QTest::addColumn<int>("top");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("state");

    // The states are stored as plain ints so that validate can compare them with the result cast
    // to int.
    const int I = QValidator::Invalid, M = QValidator::Intermediate, A = QValidator::Acceptable;
    QTest::newRow("1-32 empty") << 1 << 32 << "" << M;
    QTest::newRow("1-32 lowest") << 1 << 32 << "1" << A;
    QTest::newRow("1-32 highest") << 1 << 32 << "32" << A;
    QTest::newRow("1-32 zero") << 1 << 32 << "0" << I;
    QTest::newRow("1-32 above") << 1 << 32 << "33" << I;
    // A lone minus is expected Invalid, not Intermediate, because it cannot start any number in
    // these positive ranges.
    QTest::newRow("1-32 lone minus") << 1 << 32 << "-" << I;
    QTest::newRow("1-32 minus one") << 1 << 32 << "-1" << I;
    QTest::newRow("1-32 trailing letter") << 1 << 32 << "3a" << I;
    QTest::newRow("1-32 letter") << 1 << 32 << "a" << I;
    // The leading zero is accepted because "01" reads as 1, which is in range; typed alone, "0" is
    // still Invalid (see typingIsFiltered).
    QTest::newRow("1-32 leading zero") << 1 << 32 << "01" << A;
    QTest::newRow("1-32 hex is not read") << 1 << 32 << "0x1" << I;
    // Eleven digits do not fit in an int; the row expects Invalid rather than a wrapped value that
    // might land in range.
    QTest::newRow("1-32 beyond int") << 1 << 32 << "99999999999" << I;
    QTest::newRow("0-2 zero") << 0 << 2 << "0" << A;
    QTest::newRow("0-2 three") << 0 << 2 << "3" << I;
    QTest::newRow("1-9 nine") << 1 << 9 << "9" << A;
    QTest::newRow("1-4096 top") << 1 << 4096 << "4096" << A;
    QTest::newRow("1-2160 above") << 1 << 2160 << "2161" << I;
}

void TestValidators::validate()
{
    QFETCH(int, bottom);
    QFETCH(int, top);
    QFETCH(QString, input);
    QFETCH(int, state);

    MyIntValidator first(bottom, top, nullptr);
    MyIntValidator0 second(bottom, top, nullptr);
    QString text = input;
    // The cursor sits at the end, as after the last key. Both calls share text and pos, so the
    // second check only holds if the first validator leaves them unchanged, which the last compare
    // confirms.
    int pos = text.size();
    QCOMPARE(int(first.validate(text, pos)), state);
    QCOMPARE(int(second.validate(text, pos)), state);
    QCOMPARE(text, input); // never rewritten
}

void TestValidators::baseRangeStaysWhole()
{
    // The range lives in the validators' own members only.
    MyIntValidator first(1, 32, nullptr);
    MyIntValidator0 second(1, 9, nullptr);
    // Whichever range each is built with, 1-32 or 1-9, the inherited accessors report the full int
    // range.
    QCOMPARE(first.bottom(), INT_MIN);
    QCOMPARE(first.top(), INT_MAX);
    QCOMPARE(second.bottom(), INT_MIN);
    QCOMPARE(second.top(), INT_MAX);
}

void TestValidators::typingIsFiltered()
{
    // In a line edit a field can never start with 0 or a minus sign.
    QLineEdit edit;
    edit.setValidator(new MyIntValidator(1, 32, &edit));
    // Each key is checked against the text it would make: "0" is Invalid (below 1), and "-" and
    // "a" are too, so none of the three is kept.
    QTest::keyClicks(&edit, "0-a");
    QCOMPARE(edit.text(), QString());
    // "3" is Acceptable but "33" is above 32, so the second 3 is dropped.
    QTest::keyClicks(&edit, "33");
    QCOMPARE(edit.text(), QStringLiteral("3"));
    edit.clear();
    QTest::keyClicks(&edit, "32");
    QCOMPARE(edit.text(), QStringLiteral("32"));
}

QTEST_MAIN(TestValidators)
#include "tst_validators.moc"
