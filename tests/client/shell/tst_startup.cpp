// The program's start under an X server of 144 dpi (xvfb-run, see
// CMakeLists.txt): windows scale by the screen's exact factor, 1.5, not by a
// whole number; this holds only when the rounding policy is set before the
// application object exists.
//
// The test runs without the X platform's OpenGL integration, so that the
// machine's GL driver (and what the leak checker finds in it) has no part in
// it: no driver is loaded while windows are made.

#include "shell/fontaliases.h"
#include "shell/startup.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QWidget>
#include <QtTest>

#include <memory>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fractionalScaleIsKept();
    void noGlDriverIsLoaded();

private:
    std::unique_ptr<QWidget> m_window;
};

// Each check runs with a window shown on the X server.
void TestStartup::init()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the 144 dpi X server that the test is started with");
    m_window.reset(new QWidget);
    m_window->resize(200, 100);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestStartup::cleanup()
{
    m_window.reset();
}

void TestStartup::fractionalScaleIsKept()
{
    QVERIFY2(qAbs(m_window->devicePixelRatioF() - 1.5) < 0.01,
             qPrintable(QString::number(m_window->devicePixelRatioF())));
}

void TestStartup::noGlDriverIsLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = maps.readAll().split('\n');
    for (const QByteArray& line : lines) {
        for (const char* driver : {"libGLX_", "_dri.so", "libEGL_"})
            QVERIFY2(!line.contains(driver), line.constData());
    }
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
