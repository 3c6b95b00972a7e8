#pragma once

#include "shell/fontaliases.h"

#include <QApplication>
#include <QtTest>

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
