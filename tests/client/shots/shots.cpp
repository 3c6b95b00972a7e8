/*
 * Writes PNG pictures of the console's windows into a folder given on the command line. Each
 * Shots::Registration adds a set of shots, with its order, its modes and its function, to a
 * registry; main starts Qt as the program itself does, prepares a temporary working and
 * configuration folder with a settings file, then runs every set whose modes include the chosen
 * mode, in order. The sets use the helpers here: settle turns the event loop over, shoot shows a
 * window and saves either the window or, with "--screen", the whole screen, and mainWindow starts
 * a simulated installation once and logs in through the login dialog. Folder, mode, installation,
 * login dialog and main window are kept in file-level globals shared by all sets.
 */
#include "shots.h"

#include "platform/accesscode.h"
#include "shell/clogindlg.h"
#include "shell/cvelmorant.h"
#include "shell/fontaliases.h"
#include "shell/startup.h"
#include "siminstallation.h"
#include "tessafoldmanage.h"
#include "widgets/tooltipwrap.h"
#include "widgets/wheelguard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// One registered set of shots: order decides when it runs among the others, and modes is a bit
// mask tested against ScreenShots or WindowShots.
struct Set
{
    const char* name;
    int order;
    int modes;
    void (*run)();
};

std::vector<Set>& registry()
{
    // A function-local static is built on first use, so a Registration constructed before main, in
    // whatever order, finds it ready.
    static std::vector<Set> sets;
    return sets;
}

QDir g_out;
bool g_screen = false;
std::unique_ptr<SimInstallation> g_installation;
// QPointer reads null once the widget is deleted elsewhere, so a later call makes or finds a new
// one.
QPointer<CVelmorant> g_main;
QPointer<CLoginDlg> g_login;

void write(const QPixmap& picture, const QString& name)
{
    const QString path = g_out.filePath(name + QStringLiteral(".png"));
    // Each picture's path goes to standard output, a failure to standard error; no shot stops the
    // run.
    if (!picture.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

bool startInstallation()
{
    // Started at most once; later calls reuse the running installation.
    if (g_installation)
        return true;
    QJsonObject seed;
    QString error;
    auto installation = std::make_unique<SimInstallation>();
    installation->setCameraDiscovery(true);
    // If reading the seed, loading or starting fails, the partial installation is discarded and
    // g_installation stays empty, so a later call tries again.
    if (!SimInstallation::readSeedFile(QStringLiteral(VELMORANT_DEMO_SEED), &seed, &error)
        || !installation->load(seed, &error) || !installation->start(&error)) {
        std::fprintf(stderr, "simulated installation: %s\n", qPrintable(error));
        return false;
    }
    g_installation = std::move(installation);
    return true;
}

} // namespace

namespace Shots {

Registration::Registration(const char* name, int order, int modes, void (*run)())
{
    registry().push_back({name, order, modes, run});
}

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        // Each call handles events for at most 20 ms, so the loop ends close to ms.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // As a running event loop would: no loop runs here, so what the
        // shots themselves released with deleteLater would never go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void click(QWidget* target, const QPoint& at)
{
    // The release carries NoButton as the buttons held, since none is down once it ends; both give
    // local and global positions.
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

void shootNextBox(const QString& name, int waitMs)
{
    // Made on the heap so it outlives this function; it deletes itself with deleteLater once it
    // has shot a box or given up.
    auto* poll = new QTimer;
    poll->setInterval(100);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name, waited, waitMs] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Polls every 100 ms while no box is up; with waitMs of 3000 that is about 30 polls before
        // giving up.
        if (!box && !waited.hasExpired(waitMs))
            return;
        poll->stop();
        poll->deleteLater();
        if (!box) {
            std::fprintf(stderr, "velmorant-shots: no box for %s\n", qPrintable(name));
            return;
        }
        shoot(box, name, true);
        // Closing the box ends its modal loop, so the code that opened it goes on.
        box->done(0);
    });
    poll->start();
}

void answeringBoxes(const QString& button, const std::function<void()>& step)
{
    // Lives only while step runs; boxes that come up in that time are answered from their own
    // modal loops, in which this timer still fires.
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // A button shows its key underlined: "否(&N)" for "否(N)".
        for (QAbstractButton* b : box->buttons()) {
            if (b->text().remove(QLatin1Char('&')) == button) {
                b->click();
                return;
            }
        }
    });
    poll.start();
    step();
}

void shootAsItIs(QWidget* widget, const QString& name)
{
    // Window 0 grabs the whole screen, frame and other windows included; otherwise only the widget
    // is rendered.
    write(g_screen ? QGuiApplication::primaryScreen()->grabWindow(0) : widget->grab(), name);
}

bool screenMode()
{
    return g_screen;
}

QDir outputFolder()
{
    return g_out;
}

void shoot(QWidget* window, const QString& name, bool keepShown)
{
    if (g_screen) {
        // A window of its own lies in the middle of the screen, as a dialog
        // opened from the main window would; the main window is maximised.
        if (window != g_main.data() && window->isWindow()) {
            window->adjustSize();
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            // The window's centre meets the screen's: a 600 × 400 window on a screen of 1920 ×
            // 1040 at the origin moves to 660, 320.
            window->move(screen.center() - window->rect().center());
        }
        window->show();
        window->raise();
        window->activateWindow();
        // Longer than without a screen, as the window system has to show, raise and activate the
        // window before the grab.
        settle(700);
        write(QGuiApplication::primaryScreen()->grabWindow(0), name);
    } else {
        window->show();
        settle(300);
        write(window->grab(), name);
    }
    if (!keepShown)
        window->hide();
}

CVelmorant* mainWindow()
{
    if (g_main)
        return g_main;
    // The main window is only logged into with this variable set to 1; without it every set that
    // needs the window gets null.
    if (qgetenv("VELMORANT_NETNS") != "1") {
        std::fprintf(stderr, "not in the private network namespace: no shots of the main window\n");
        return nullptr;
    }
    if (!loginDialog())
        return nullptr;
    g_login->findChild<QLineEdit*>(QStringLiteral("lineEditPassword"))->setText(QStringLiteral("demo1234"));
    g_login->show();
    g_login->findChild<QPushButton*>(QStringLiteral("btnLogin"))->click();
    // A visible CVelmorant among the top-level windows counts as a login that went through; the
    // last one found is kept.
    const QWidgetList opened = QApplication::topLevelWidgets();
    for (QWidget* w : opened) {
        auto* window = qobject_cast<CVelmorant*>(w);
        if (window && window->isVisible())
            g_main = window;
    }
    if (!g_main) {
        std::fprintf(stderr, "the login to the simulated installation failed\n");
        return nullptr;
    }
    g_main->showMaximized();
    settle(1500); // the device search's answers and the first heartbeat
    return g_main;
}

void showPage(int top, int area, int page)
{
    CVelmorant* window = mainWindow();
    if (!window)
        return;
    // An area of -1 leaves both the area and page tabs as they are, whatever page is given.
    window->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(top);
    if (area >= 0)
        window->findChild<QTabWidget*>(QStringLiteral("tabWidget_sysmgr"))->setCurrentIndex(area);
    if (page >= 0 && area >= 0) {
        // The page tabs of each area, in the order of "tabWidget_sysmgr".
        static const char* const pageTabs[] = {nullptr, "tabWidget_ShowAreaMgr", "tabWidget_UserMgr",
                                               "tabWidget_SigResMgr"};
        // Area 0 has no page tabs, and an area of 4 or more is ignored.
        if (area < 4 && pageTabs[area])
            window->findChild<QTabWidget*>(QLatin1String(pageTabs[area]))->setCurrentIndex(page);
    }
    settle(800);
}

void forgetMainWindow()
{
    // Only the pointer is cleared; the window itself is not deleted.
    g_main.clear();
}

CLoginDlg* loginDialog()
{
    // The dialog is made only once the installation runs, so a failed start leaves the caller with
    // null.
    if (!g_login && startInstallation()) {
        g_login = new CLoginDlg;
        g_login->setStyleSheet(TessafoldManage::getInstance()->m_styleSheet);
    }
    return g_login;
}

} // namespace Shots

int main(int argc, char** argv)
{
    // As the program starts: exact fractional scaling, sharp pictures, Qt's
    // own texts in Chinese.
    Startup::prepare();
    FontAliases::install();
    QApplication app(argc, argv);
    Startup::translate();
    WheelGuard::install();
    ToolTipWrap::install();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/logo.png")));
    QStringList args = QApplication::arguments().mid(1);
    // removeAll takes "--screen" wherever it stands; exactly one argument has to remain, the
    // folder.
    g_screen = args.removeAll(QStringLiteral("--screen")) > 0;
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: velmorant-shots [--screen] <output folder>\n");
        return 2;
    }
    g_out = QDir(args.first());
    // Makes the folder and any missing parents.
    g_out.mkpath(QStringLiteral("."));

    // The settings dialog reads "systemset.init" from the working directory;
    // a login keeps its key in the configuration directory: both temporary.
    QTemporaryDir work;
    // The variable is set before any set runs, so every later lookup of the configuration folder
    // lands in the temporary folder.
    qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toLocal8Bit());
    QDir::setCurrent(work.path());
    QFile settings(QStringLiteral("systemset.init"));
    if (settings.open(QIODevice::WriteOnly))
        settings.write("[General]\nnFps=15\nnIpcDecoLimit=8\nnPicDecoLimit=16\n");
    settings.close();

    // A sorted copy; stable_sort keeps sets with the same order in the order they were registered.
    std::vector<Set> sets = registry();
    std::stable_sort(sets.begin(), sets.end(), [](const Set& a, const Set& b) { return a.order < b.order; });
    const int mode = g_screen ? Shots::ScreenShots : Shots::WindowShots;
    for (const Set& set : sets) {
        // A set runs only when its mask holds the bit of the chosen mode.
        if (set.modes & mode)
            set.run();
    }
    // The login dialog owns the main window it opened: deleting that window
    // here as well left the dialog a dangling pointer to delete again.
    delete g_login.data();
    // The installation goes last, after the windows that talked to it.
    g_installation.reset();
    return 0;
}
