// Screenshots of the console's dialogs and shared widgets with the style
// sheet applied, for checking them by eye. Not a test: run it through
// scripts/screenshots, which starts it under Xvfb at 100 % and 150 %.
// Inside the private network namespace it also runs the simulated demo
// installation and shows the login dialog and the main window after
// logging in to it.
//
//   velmorant-shots <output folder>

#include "operation/cgetimage.h"
#include "operation/cgridlinesetdlg.h"
#include "operation/csignalpreview.h"
#include "operation/cvirwnd.h"
#include "operation/imagemetatype.h"
#include "shell/cabout.h"
#include "shell/cmanager.h"
#include "shell/csystemset.h"
#include "platform/accesscode.h"
#include "shell/clogindlg.h"
#include "shell/cnouserlogindlg.h"
#include "shell/cvelmorant.h"
#include "shell/fontaliases.h"
#include "shell/startup.h"
#include "siminstallation.h"
#include "tessafoldmanage.h"
#include "widgets/cgenedlg.h"
#include "widgets/customlabel.h"
#include "widgets/customtabstyle.h"
#include "widgets/mybutton.h"
#include "widgets/mycombobox.h"
#include "widgets/myheadview.h"
#include "widgets/mylineedit.h"

#include <QAction>
#include "simaddress.h"
#include "simpreviewnode.h"
#include "simthread.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QGroupBox>
#include <QJsonObject>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Output folder taken from the single command-line argument in main; every shot writes its PNG
// here under the shot's name.
QDir g_out;

// Busy-waits for at least ms milliseconds while pumping the event loop, each pass capped at 20 ms,
// so timers, paints and socket answers are handled while the calling code stays sequential;
// settle(300) therefore makes fifteen or more passes.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Shows the window, lets 300 ms of events pass so layout and style sheet take effect, grabs it
// into name.png and hides it again so the next window is shot alone; the path goes to stdout on
// success and to stderr on failure, and a failed save never stops the run.
void shoot(QWidget* window, const QString& name)
{
    window->show();
    settle(300);
    const QString path = g_out.filePath(name + QStringLiteral(".png"));
    if (!window->grab().save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
    window->hide();
}

// Builds a parentless dialog of the shared widgets with the application's style sheet and font;
// the caller owns the result, and every child belongs to it through the layouts.
QWidget* widgetGallery()
{
    auto* page = new QDialog;
    page->setWindowTitle(QStringLiteral("共享控件"));
    page->setStyleSheet(TessafoldManage::getInstance()->m_styleSheet);
    page->setFont(QFont(QStringLiteral("微软雅黑"), 10));
    auto* grid = new QGridLayout(page);

    // Tab bars as the main window and the operation screen set them up.
    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("tabWidget"));
    tabs->tabBar()->setStyle(new CustomTabStyle(150, 30, false));
    tabs->addTab(new QWidget, QIcon(QStringLiteral(":/icons/explorer.png")), QStringLiteral("系统管理"));
    tabs->addTab(new QWidget, QIcon(QStringLiteral(":/icons/graph.png")), QStringLiteral("操作界面"));
    auto* west = new QTabWidget;
    west->setTabPosition(QTabWidget::West);
    west->tabBar()->setStyle(new CustomTabStyle(120, 50, true));
    for (const char* text : {"设备管理", "显示区域管理", "用户管理", "信号源管理"})
        west->addTab(new QWidget, QString::fromUtf8(text));
    // Index 3 is the fourth tab, the signal source tab, disabled so the shot also shows the
    // disabled tab look.
    west->setTabEnabled(3, false);
    grid->addWidget(tabs, 0, 0, 1, 2);
    grid->addWidget(west, 1, 0, 3, 1);

    // A device table with the check-box header, checked.
    auto* table = new QTableWidget(3, 3);
    auto* header = new MyHeadview(0, Qt::Horizontal, table);
    table->setHorizontalHeader(header);
    table->setHorizontalHeaderLabels({QString(), QStringLiteral("设备地址"), QStringLiteral("名字")});
    table->setAlternatingRowColors(true);
    for (int row = 0; row < 3; ++row) {
        table->setItem(row, 1, new QTableWidgetItem(QStringLiteral("198.51.100.%1").arg(10 + row)));
        table->setItem(row, 2, new QTableWidgetItem(QStringLiteral("解码器 %1").arg(row + 1)));
    }
    table->selectRow(1);
    header->setUnchecked();
    grid->addWidget(table, 1, 1);

    auto* fields = new QGroupBox(QStringLiteral("输入与选择"));
    auto* form = new QGridLayout(fields);
    auto* combo = new MyCombobox;
    combo->addItems({QStringLiteral("HDMI 输入"), QStringLiteral("网络摄像机")});
    form->addWidget(combo, 0, 0);
    auto* warn = new MyLineEdit;
    warn->setText(QStringLiteral("192.168.1.300"));
    // The last octet 300 is above 255, so this field is shown with MyLineEdit's warning look.
    warn->setWarning(true);
    form->addWidget(warn, 0, 1);
    auto* elided = new MyButton;
    elided->setText(QStringLiteral("推送临时显示权限给所有用户"));
    // A width of 110 is far narrower than the long caption, so the shot shows how MyButton renders
    // text that does not fit.
    elided->setFixedWidth(110);
    form->addWidget(elided, 1, 0);
    auto* label = new CustomLabel(QStringLiteral("单元 1-2 解码器"));
    label->setFixedSize(160, 40);
    form->addWidget(label, 1, 1);
    auto* on = new QRadioButton(QStringLiteral("功能键"));
    on->setChecked(true);
    form->addWidget(on, 2, 0);
    auto* check = new QCheckBox(QStringLiteral("全选"));
    check->setChecked(true);
    form->addWidget(check, 2, 1);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setValue(60);
    form->addWidget(slider, 3, 0, 1, 2);
    auto* disabled = new QPushButton(QStringLiteral("不可用"));
    disabled->setEnabled(false);
    form->addWidget(disabled, 4, 0);
    auto* edit = new QLineEdit(QStringLiteral("普通输入"));
    form->addWidget(edit, 4, 1);
    grid->addWidget(fields, 2, 1);

    // Trees and the toolbar icons.
    auto* tree = new QTreeWidget;
    tree->setHeaderLabel(QStringLiteral("名字"));
    tree->setIconSize(QSize(24, 24));
    auto* walls = new QTreeWidgetItem(tree, {QStringLiteral("显示墙")});
    walls->setIcon(0, QIcon(QStringLiteral(":/icons/folder.png")));
    auto* wall = new QTreeWidgetItem(walls, {QStringLiteral("大厅拼接墙")});
    wall->setIcon(0, QIcon(QStringLiteral(":/icons/wall.png")));
    auto* seats = new QTreeWidgetItem(tree, {QStringLiteral("坐席")});
    seats->setIcon(0, QIcon(QStringLiteral(":/icons/folder.png")));
    auto* seat = new QTreeWidgetItem(seats, {QStringLiteral("值班席 1")});
    seat->setIcon(0, QIcon(QStringLiteral(":/icons/seat.png")));
    auto* sig = new QTreeWidgetItem(tree, {QStringLiteral("摄像机 A")});
    sig->setIcon(0, QIcon(QStringLiteral(":/icons/signal.png")));
    auto* audio = new QTreeWidgetItem(tree, {QStringLiteral("音频 1")});
    audio->setIcon(0, QIcon(QStringLiteral(":/icons/signalaudio.png")));
    tree->expandAll();
    tree->setCurrentItem(wall);
    auto* icons = new QWidget;
    auto* row = new QHBoxLayout(icons);
    // Toolbar icons come from :/icons/ at 35×35, while the page arrows below come from :/image/ on
    // a transparent background at 40×110.
    for (const char* name : {"cell4", "cell3", "cell2", "cell1", "cellmax", "close", "closeall", "refresh"}) {
        auto* b = new QToolButton;
        b->setIcon(QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(name))));
        b->setIconSize(QSize(35, 35));
        row->addWidget(b);
    }
    for (const char* name : {"prepage", "nextpage"}) {
        auto* b = new QToolButton;
        b->setStyleSheet(QStringLiteral("QToolButton{background-color:transparent;}"));
        b->setIcon(QIcon(QStringLiteral(":/image/%1.png").arg(QLatin1String(name))));
        b->setIconSize(QSize(40, 110));
        row->addWidget(b);
    }
    auto* play = new QToolButton;
    play->setObjectName(QStringLiteral("PlayBtn"));
    QIcon sound;
    // The voice picture is the On state and mute is Off; since the button is checked below, the
    // shot shows the voice picture.
    sound.addFile(QStringLiteral(":/image/voice.png"), QSize(), QIcon::Normal, QIcon::On);
    sound.addFile(QStringLiteral(":/image/mute.png"), QSize(), QIcon::Normal, QIcon::Off);
    play->setIcon(sound);
    play->setIconSize(QSize(50, 50));
    play->setCheckable(true);
    play->setChecked(true);
    row->addWidget(play);
    auto* nosignal = new QLabel;
    nosignal->setPixmap(QPixmap(QStringLiteral(":/image/nosignal.png"))
                            .scaled(160, 90, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    row->addWidget(nosignal);
    grid->addWidget(tree, 3, 1);
    grid->addWidget(icons, 4, 0, 1, 2);
    // A fixed 1000×900 size keeps the grabbed picture the same from run to run.
    page->resize(1000, 900);
    return page;
}

// The login dialog, the device-only entry and the main window after a login
// to the simulated demo installation (as scripts/run brings it up).
int loginShots()
{
    QJsonObject seed;
    QString error;
    SimInstallation installation;
    // The three steps short-circuit, so error holds the message of whichever step failed first;
    // any failure ends the login shots with exit status 1.
    if (!SimInstallation::readSeedFile(QStringLiteral(VELMORANT_DEMO_SEED), &seed, &error)
        || !installation.load(seed, &error) || !installation.start(&error)) {
        std::fprintf(stderr, "simulated installation: %s\n", qPrintable(error));
        return 1;
    }
    // Stores the hash of 135790 as the access code that the device-only entry is given near the
    // end; a failure is only reported and the run goes on.
    if (!AccessCode::save(AccessCode::makeHash(QStringLiteral("135790")), &error))
        std::fprintf(stderr, "access code: %s\n", qPrintable(error));
    CLoginDlg login;
    login.setStyleSheet(TessafoldManage::getInstance()->m_styleSheet);
    // The password field is filled before the shot so the picture shows a filled-in form; the same
    // text is used by the login below.
    login.findChild<QLineEdit*>(QStringLiteral("lineEditPassword"))->setText(QStringLiteral("demo1234"));
    shoot(&login, QStringLiteral("login"));

    // Opens the device-only entry; the top-level widgets are listed after this call so its dialog
    // can be found by type and shot.
    login.shortcutLogin();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        if (qobject_cast<CNoUserLoginDlg*>(w))
            shoot(w, QStringLiteral("login-device-only"));

    login.show();
    // Shows the login dialog again and presses its login button; the loop below keeps the first
    // CVelmorant among the top-level widgets, and finding none means the login failed.
    login.findChild<QPushButton*>(QStringLiteral("btnLogin"))->click();
    CVelmorant* window = nullptr;
    const QWidgetList opened = QApplication::topLevelWidgets();
    for (QWidget* w : opened)
        window = window ? window : qobject_cast<CVelmorant*>(w);
    if (!window) {
        std::fprintf(stderr, "the login to the simulated installation failed\n");
        return 1;
    }
    settle(1500); // the device search's answers and the first heartbeat
    shoot(window, QStringLiteral("main-system"));
    // Switches the main window's tabWidget to its second tab so the second shot shows the
    // operation screen.
    window->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
    shoot(window, QStringLiteral("main-operation"));

    // Logout, then the device-only entry with the code set above.
    window->findChild<QAction*>(QStringLiteral("action_U"))->trigger();
    // Gives the logout's events time to run before the device-only entry is opened again.
    settle(300);
    login.shortcutLogin();
    // Fills in the access code saved above and confirms in each CNoUserLoginDlg found in the list
    // taken after the first shortcutLogin.
    for (QWidget* w : windows) {
        if (qobject_cast<CNoUserLoginDlg*>(w)) {
            w->findChild<QLineEdit*>(QStringLiteral("editPwd"))->setText(QStringLiteral("135790"));
            w->findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
        }
    }
    const QWidgetList after = QApplication::topLevelWidgets();
    for (QWidget* w : after) {
        // Only visible main windows are shot, so a main window that is hidden at this point is
        // skipped.
        if (qobject_cast<CVelmorant*>(w) && w->isVisible())
            shoot(w, QStringLiteral("main-device-only"));
    }
    // Returns 0 even if no device-only main window appeared, since that case is not checked.
    return 0;
}
// Window views on a wall panel and a row of preview tiles, showing live
// pictures from a simulated preview node in this process.
class PictureGallery
{
public:
    // Starts a simulated preview node with one channel per name on node 231, port 8203, then
    // creates one CGetImage per name at 15 fps; if listening fails it only reports it, and every
    // view keeps the no-signal picture.
    PictureGallery()
    {
        const QStringList names{QStringLiteral("主席台电脑"), QStringLiteral("大厅AHD摄像机"),
                                QStringLiteral("模拟摄像机一"), QStringLiteral("值班电脑一")};
        auto* node = m_sim.create<SimPreviewNode>();
        QList<SimPreviewNode::Channel> channels;
        for (int c = 0; c < names.size(); ++c)
            channels.append({1, c, names.at(c)});
        node->setChannels(channels);
        if (!node->listen(SimAddress::node(231), 8203))
            std::fprintf(stderr, "no simulated preview node; the pictures stay empty\n");
        for (int c = 0; c < names.size(); ++c) {
            ClientLib::SIGNAL_RESOURCE sig;
            sig.id = QUuid::createUuid();
            sig.name = names.at(c);
            sig.signalType = 1;
            const QByteArray host = SimAddress::nodeText(231).toUtf8();
            // The node's address text fills the start of cmd, cut to at most 15 bytes, and the
            // channel index goes at offset 20 as a little-endian 32-bit value; for c = 2 those
            // four bytes are 02 00 00 00.
            std::memcpy(sig.cmd, host.constData(), size_t(qMin(host.size(), 15)));
            qToLittleEndian<qint32>(c, sig.cmd + 20);
            m_clients.emplace_back(new CGetImage(sig, nullptr));
            m_clients.back()->setFps(15);
        }

        page.setWindowTitle(QStringLiteral("预览与窗口"));
        page.setStyleSheet(TessafoldManage::getInstance()->m_styleSheet);
        page.setFont(QFont(QStringLiteral("微软雅黑"), 10));
        auto* column = new QVBoxLayout(&page);
        auto* panel = new QWidget;
        panel->setFixedSize(880, 440);
        panel->setAutoFillBackground(true);
        QPalette dark = panel->palette();
        dark.setColor(QPalette::Window, QColor(40, 44, 52));
        panel->setPalette(dark);
        column->addWidget(panel);
        // Three window views on the 880×440 panel; the third is created last and so lies above the
        // first two where it overlaps them, and it is the one marked active.
        const QRect windows[] = {QRect(20, 20, 400, 225), QRect(450, 40, 400, 225), QRect(240, 230, 320, 180)};
        for (int i = 0; i < 3; ++i) {
            ClientLib::tagWININFO info;
            info.winId = quint32(i + 1);
            auto* view = new CVirWnd(&info, panel);
            view->m_name = names.at(i);
            view->setGeometry(windows[i]);
            attach(i, view);
            view->setActive(i == 2);
        }
        auto* row = new QHBoxLayout;
        column->addLayout(row);
        // Five tiles for four names, so tile 4 has no client and keeps the no-signal picture; tile
        // 1 is shown selected.
        for (int i = 0; i < 5; ++i) {
            auto* tile = new CSignalPreView;
            tile->setFixedSize(170, 110);
            row->addWidget(tile);
            if (i < names.size()) {
                tile->m_name = names.at(i);
                attach(i, tile);
            } else {
                QImage none(QStringLiteral(":/image/nosignal.png"));
                tile->updatePixmap(none);
            }
            tile->setSelected(i == 1);
        }
    }

    // Public so main can show and shoot it; as the first member it is built before the simulation
    // thread and the clients.
    QDialog page;

private:
    // Starts the view on the no-signal picture and then wires the client at that index to the
    // view's updatePixmap; the index must be below the four clients created in the constructor.
    template <typename View>
    void attach(int client, View* view)
    {
        QImage none(QStringLiteral(":/image/nosignal.png"));
        view->updatePixmap(none);
        QObject::connect(m_clients[size_t(client)].get(), &PictureClient::sendImage, view, &View::updatePixmap);
    }

    SimThread m_sim;
    // Declared last, so the clients are destroyed first, before the simulation thread and before
    // the views in page that their images feed.
    std::vector<std::unique_ptr<CGetImage>> m_clients;
};

} // namespace

int main(int argc, char** argv)
{
    // As the program starts: exact fractional scaling, sharp pictures.
    Startup::prepare();
    // Called before QApplication is constructed, as Startup::prepare is.
    FontAliases::install();
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/logo.png")));
    // The argument check comes after the application is built; a wrong count exits with status 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmorant-shots <output folder>\n");
        return 2;
    }
    g_out = QDir(QString::fromLocal8Bit(argv[1]));
    // Creates the output folder and any missing parents.
    g_out.mkpath(QStringLiteral("."));

    // The settings dialog reads "systemset.init" from the working directory;
    // a login keeps its key in the configuration directory: both temporary.
    QTemporaryDir work;
    // Both the configuration directory and the working directory point into the temporary folder,
    // and they are set before any dialog is built, so nothing outside it is read or written; the
    // folder is removed when main returns.
    qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toLocal8Bit());
    QDir::setCurrent(work.path());
    QFile settings(QStringLiteral("systemset.init"));
    // If the file cannot be opened, nothing is written and the settings dialog below opens without
    // these values.
    if (settings.open(QIODevice::WriteOnly))
        settings.write("[General]\nnFps=15\nnIpcDecoLimit=8\nnPicDecoLimit=16\n");
    settings.close();

    // Built only after systemset.init is written, so the dialog reads the values above.
    CSystemSet systemSet;
    shoot(&systemSet, QStringLiteral("settings"));

    CGeneDlg addDevice(QStringLiteral("添加设备"), QStringLiteral("IP"));
    addDevice.findChild<QLineEdit*>(QStringLiteral("lineEdit"))->setText(QStringLiteral("198.51.100.20"));
    shoot(&addDevice, QStringLiteral("input-device"));

    CGeneDlg group(QStringLiteral("组属性"), QStringLiteral("名字"));
    shoot(&group, QStringLiteral("input-group"));

    CGridLineSetDlg gridLines;
    gridLines.findChild<QLineEdit*>(QStringLiteral("lineEdit"))->setText(QStringLiteral("3"));
    shoot(&gridLines, QStringLiteral("gridlines"));

    CManager tools;
    // Three rows are created; only the second column of the first two is filled, leaving the third
    // row empty.
    for (int i = 0; i < 3; ++i)
        tools.BtnCreate();
    auto* table = tools.findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    table->setItem(0, 1, new QTableWidgetItem(QStringLiteral("远程桌面")));
    table->setItem(1, 1, new QTableWidgetItem(QStringLiteral("记事本")));
    table->setCurrentCell(1, 1);
    shoot(&tools, QStringLiteral("tools"));

    CAbout about;
    shoot(&about, QStringLiteral("about"));

    // The gallery has no parent, so the unique_ptr deletes it when main returns.
    std::unique_ptr<QWidget> gallery(widgetGallery());
    shoot(gallery.get(), QStringLiteral("widgets"));

    // Called before the picture clients are created in the block below.
    registerImageReferenceType();
    {
        // The block scope destroys the clients, the simulated node and the page before the login
        // shots start.
        PictureGallery pictures;
        pictures.page.show();
        settle(1500); // the first frames arrive and are shown
        shoot(&pictures.page, QStringLiteral("pictures"));
    }

    // A login starts a device search by broadcast: only inside the namespace.
    if (qgetenv("VELMORANT_NETNS") != "1") {
        std::fprintf(stderr, "not in the private network namespace: no login shots\n");
        return 0;
    }
    // The exit status is that of the login shots: 0, or 1 when the simulated installation or the
    // login fails.
    return loginShots();
}
