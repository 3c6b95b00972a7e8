// The program's start under an X server of 144 dpi (xvfb-run, see
// CMakeLists.txt): windows scale by the screen's exact factor, 1.5, not by a
// whole number; this holds only when the rounding policy is set before the
// application object exists.

#include "shell/fontaliases.h"
#include "shell/startup.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QtTest>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void fractionalScaleIsKept();
};

void TestStartup::fractionalScaleIsKept()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the 144 dpi X server that the test is started with");
    QWidget window;
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY2(qAbs(window.devicePixelRatioF() - 1.5) < 0.01,
             qPrintable(QString::number(window.devicePixelRatioF())));
}

int main(int argc, char** argv)
{
    Startup::prepare();
    FontAliases::install();
    QApplication app(argc, argv);
    TestStartup tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_startup.moc"
