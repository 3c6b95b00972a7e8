#pragma once

#include "shell/fontaliases.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QtTest>

// The named child of a form; a test that asks for one the form lacks stops.
template <typename T>
T* field(QWidget* parent, const char* name)
{
    T* w = parent->findChild<T*>(QLatin1String(name));
    if (!w)
        qFatal("no field %s", name);
    return w;
}

// main() of a widget test: the console's font aliases are in place before
// the application object, as in the program, so texts lay out alike.
#define VELMORANT_WIDGET_TEST_MAIN(TestObject)                                                    \
    int main(int argc, char** argv)                                                               \
    {                                                                                             \
        FontAliases::install();                                                                   \
        QApplication app(argc, argv);                                                             \
        TestObject tc;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                \
        return QTest::qExec(&tc, argc, argv);                                                     \
    }

namespace WidgetTest {

// The ways an operator closes a dialog without confirming it.
enum class CloseBy { CancelButton, CancelKey, Escape, TitleBar };

inline void close(QDialog* dialog, QAbstractButton* cancel, CloseBy how)
{
    switch (how) {
    case CloseBy::CancelButton:
        QTest::mouseClick(cancel, Qt::LeftButton);
        break;
    case CloseBy::CancelKey:
        // The Cancel key has no character, so it goes in as a raw key event.
        QTest::sendKeyEvent(QTest::Click, dialog, Qt::Key_Cancel, QString(), Qt::NoModifier);
        break;
    case CloseBy::Escape:
        QTest::keyClick(dialog, Qt::Key_Escape);
        break;
    case CloseBy::TitleBar:
        dialog->close();
        break;
    }
}

// A data table with one row per way of closing, column "how".
inline void closeWays()
{
    QTest::addColumn<CloseBy>("how");
    QTest::newRow("cancel button") << CloseBy::CancelButton;
    QTest::newRow("cancel key") << CloseBy::CancelKey;
    QTest::newRow("escape") << CloseBy::Escape;
    QTest::newRow("title bar") << CloseBy::TitleBar;
}

} // namespace WidgetTest

Q_DECLARE_METATYPE(WidgetTest::CloseBy)
