#pragma once

#include "shell/fontaliases.h"

#include <QApplication>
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
