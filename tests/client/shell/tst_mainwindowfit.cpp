// The main window on the whole screen of an X server with a window manager
// (xvfb-run and openbox, see CMakeLists.txt), at the screen sizes the
// console runs on: maximised and restored from maximised, it lies wholly on
// the screen, as far as its least size lets it; so do the dialogs it opens.

#include "shell/cvelmorant.h"
#include "shell/fontaliases.h"
#include "tessafoldmanage.h"
#include "widgets/wheelguard.h"

#include <QApplication>
#include <QScreen>
#include <QtTest>

namespace {

bool onScreen(const QWidget* window)
{
    return window->screen()->availableGeometry().contains(window->frameGeometry());
}

QString where(const QWidget* window)
{
    QString out;
    QDebug(&out) << window->frameGeometry() << "on" << window->screen()->availableGeometry() << "least"
                 << window->minimumSizeHint() << window->minimumSize();
    return out;
}

// The bound of each wait for the window system: generous, as the window
// manager runs in a process of its own on a busy machine.
constexpr int kPlacedMs = 30000;

bool maximised(const QWidget* window)
{
    return window->windowState() == Qt::WindowMaximized
        && window->frameGeometry().size() == window->screen()->availableGeometry().size();
}

// Restored, placed by the window system (no longer where it lay while
// maximised, `maximisedAt`) and on its screen.
bool restoredOnScreen(const QWidget* window, const QRect& maximisedAt)
{
    return window->windowState() == Qt::WindowNoState && window->geometry() != maximisedAt && onScreen(window);
}

QMargins border(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

} // namespace

class TestMainWindowFit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void restoredFromMaximised();
    void restoredAgainFromWhereItWas();

private:
    std::unique_ptr<CVelmorant> m_window;
    QRect m_maximisedAt; // where it lies while maximised, its frame aside
};

void TestMainWindowFit::init()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the X server with a window manager that the test is started with");
    m_window = std::make_unique<CVelmorant>();
    m_window->setNoUserMode();
    m_window->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY2_WITH_TIMEOUT(maximised(m_window.get()), qPrintable(where(m_window.get())), kPlacedMs);
    m_maximisedAt = m_window->geometry();
}

void TestMainWindowFit::cleanup()
{
    m_window.reset();
}

// The first restore gives the window a size of its own: 1400 × 640 where
// the screen holds it (its least height, more than 640, holds), and
// otherwise as much of it as the screen holds.
void TestMainWindowFit::restoredFromMaximised()
{
    m_window->showNormal();
    QTRY_VERIFY2_WITH_TIMEOUT(restoredOnScreen(m_window.get(), m_maximisedAt), qPrintable(where(m_window.get())), kPlacedMs);
    const QSize least = m_window->minimumSizeHint().expandedTo(m_window->minimumSize());
    const QSize room = m_window->screen()->availableGeometry().size().shrunkBy(border(m_window.get()));
    const QSize own = QSize(1400, 640).boundedTo(room).expandedTo(least);
    QCOMPARE(m_window->size(), own);

    // Given a size that the screen holds, it keeps it from then on.
    const QSize chosen(1300, 680);
    m_window->resize(chosen);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->size(), chosen, kPlacedMs);
    m_window->showMaximized();
    QTRY_VERIFY2_WITH_TIMEOUT(maximised(m_window.get()), qPrintable(where(m_window.get())), kPlacedMs);
    QCOMPARE(m_window->geometry(), m_maximisedAt);
    m_window->showNormal();
    QTRY_VERIFY2_WITH_TIMEOUT(restoredOnScreen(m_window.get(), m_maximisedAt), qPrintable(where(m_window.get())), kPlacedMs);
    QCOMPARE(m_window->size(), chosen);
}

// Made larger than the screen and moved off its right and bottom edges,
// then maximised and restored: back on the screen, as large as it holds.
void TestMainWindowFit::restoredAgainFromWhereItWas()
{
    m_window->showNormal();
    QTRY_VERIFY2_WITH_TIMEOUT(restoredOnScreen(m_window.get(), m_maximisedAt), qPrintable(where(m_window.get())), kPlacedMs);
    const QRect screen = m_window->screen()->availableGeometry();
    const QRect off(screen.width() / 2, screen.height() / 2, screen.width() + 200, screen.height() + 100);
    m_window->setGeometry(off);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->geometry(), off, kPlacedMs);
    m_window->showMaximized();
    QTRY_VERIFY2_WITH_TIMEOUT(maximised(m_window.get()), qPrintable(where(m_window.get())), kPlacedMs);
    QCOMPARE(m_window->geometry(), m_maximisedAt);
    m_window->showNormal();
    QTRY_VERIFY2_WITH_TIMEOUT(restoredOnScreen(m_window.get(), m_maximisedAt), qPrintable(where(m_window.get())), kPlacedMs);
    QCOMPARE(m_window->frameGeometry(), screen);
}

int main(int argc, char** argv)
{
    FontAliases::install();
    QApplication app(argc, argv);
    WheelGuard::install();
    app.setStyleSheet(QString()); // the window sets the console's own
    TestMainWindowFit tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_mainwindowfit.moc"
