// Every coloured push button of the console's pages and dialogs has a label
// that reads on its face. The console's style sheet writes white on every
// button; on the light greens, cyans and greys that some buttons carry,
// white falls to 1.1 to 1.9 : 1 and those buttons carry dark text instead.
// Measured on the drawn button, so that what the style sheets make of it
// together is what is checked.

#include "devices/cbatchset.h"
#include "devices/cdevicemgr.h"
#include "devices/cserverconfig.h"
#include "devices/csetdev.h"
#include "operation/cgridlinesetdlg.h"
#include "operation/cmodeedit.h"
#include "operation/coptinterface.h"
#include "shell/cabout.h"
#include "shell/cmanager.h"
#include "shell/cnouserlogindlg.h"
#include "shell/csystemset.h"
#include "signals/cgroupproperty.h"
#include "signals/cinputsignalresmgr.h"
#include "signals/cmovedlg.h"
#include "signals/cmulfuncdevdlg.h"
#include "signals/coutputsignalresmgr.h"
#include "signals/csearchdlg.h"
#include "signals/csigrespropertydlg.h"
#include "users/calluser.h"
#include "users/cnewedit.h"
#include "users/cusrtemprights.h"
#include "walls/caddshowwalldlg.h"
#include "walls/cshowareamgr.h"
#include "walls/cshowwallmgr.h"
#include "tessafoldmanage.h"
#include "widgets/cgenedlg.h"
#include "widgettest.h"

#include <QHash>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <memory>

using WidgetFactory = std::function<QWidget*()>;
Q_DECLARE_METATYPE(WidgetFactory)

namespace {

// Below this a label does not read; the console's white on its blues stays
// above it (2.4 : 1 and more).
constexpr double kLeastContrast = 2.0;

double luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The label's contrast on the drawn button: the face is the commonest
// colour inside the border, the label the pixel that stands out most.
double labelContrast(QPushButton* button)
{
    const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int inset = qCeil(6 * button->devicePixelRatioF());
    const QRect inner = image.rect().adjusted(inset, inset, -inset, -inset);
    QHash<QRgb, int> counts;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb face = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            face = it.key();
        }
    }
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = qMax(best, contrast(face, it.key()));
    return best;
}

} // namespace

class TestButtonFaces : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void labelsRead_data();
    void labelsRead();

private:
    QTemporaryDir m_workDir; // files the settings dialogs write land here
    QString m_previousDir;
    QVector<DEVICE_ITEM> m_devices;
    QVector<ClientLib::MDEV_RESOURCE*> m_mdevs;
    QVector<ClientLib::MDEV_RESOURCE*>* m_mdevList = &m_mdevs;
};

void TestButtonFaces::initTestCase()
{
    m_previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_workDir.path()));
}

void TestButtonFaces::cleanupTestCase()
{
    QDir::setCurrent(m_previousDir);
}

void TestButtonFaces::labelsRead_data()
{
    QTest::addColumn<WidgetFactory>("make");
    QTest::newRow("input signal page") << WidgetFactory([] { return new CInputSignalResMgr; });
    QTest::newRow("output signal page") << WidgetFactory([] { return new COutputSignalResMgr; });
    QTest::newRow("device page") << WidgetFactory([] { return new CDeviceMgr; });
    QTest::newRow("display wall page") << WidgetFactory([] { return new CShowWallMgr; });
    QTest::newRow("wall-group page") << WidgetFactory([] { return new CShowAreaMgr; });
    QTest::newRow("user page") << WidgetFactory([] { return new CAllUser; });
    QTest::newRow("temporary rights page") << WidgetFactory([] { return new CUsrTempRights; });
    QTest::newRow("operation screen") << WidgetFactory([] { return new COptInterface; });
    QTest::newRow("settings") << WidgetFactory([] { return new CSystemSet; });
    QTest::newRow("input") << WidgetFactory([] { return new CGeneDlg("组属性", "名字"); });
    QTest::newRow("grid lines") << WidgetFactory([] { return new CGridLineSetDlg; });
    QTest::newRow("tools") << WidgetFactory([] {
        auto* manager = new CManager;
        manager->BtnCreate(); // a row with its "更改" button
        return manager;
    });
    QTest::newRow("about") << WidgetFactory([] { return new CAbout; });
    QTest::newRow("device-only login") << WidgetFactory([] { return new CNoUserLoginDlg; });
    QTest::newRow("signal property") << WidgetFactory([] { return new CSigResPropertyDlg(true); });
    QTest::newRow("group property") << WidgetFactory([] { return new CGroupProperty("", true); });
    QTest::newRow("move") << WidgetFactory([] { return new CMoveDlg; });
    QTest::newRow("search") << WidgetFactory([] { return new CSearchDlg(nullptr); });
    QTest::newRow("multi-function device")
        << WidgetFactory([this] { return new CMulFuncDevDlg(m_mdevList); });
    QTest::newRow("user edit") << WidgetFactory([] { return new CNewEdit; });
    QTest::newRow("add wall") << WidgetFactory([] { return new CAddShowWallDlg(2, 3); });
    QTest::newRow("device settings") << WidgetFactory([] { return new CSetDev; });
    QTest::newRow("batch settings") << WidgetFactory([this] { return new CBatchSet(&m_devices); });
    QTest::newRow("configuration file") << WidgetFactory([] { return new CServerConfig(QStringLiteral("127.0.0.1")); });
    // The editor owns the two lists.
    QTest::newRow("scene mode")
        << WidgetFactory([] { return new CModeEdit(new QVector<WINDOW_DESC>, new QVector<AUDIO_DESC>); });
}

void TestButtonFaces::labelsRead()
{
    QFETCH(WidgetFactory, make);
    std::unique_ptr<QWidget> window(make());
    // A page takes the shared style sheet from the main window it sits in.
    if (window->styleSheet().isEmpty())
        window->setStyleSheet(TessafoldManage::getInstance()->m_styleSheet);
    window->resize(window->size().expandedTo(QSize(1366, 768)).boundedTo(window->maximumSize()));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    QStringList unreadable;
    int coloured = 0;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (!button->isVisible() || button->text().isEmpty() || !button->styleSheet().contains(QLatin1String("background")))
            continue;
        ++coloured;
        // Measured as the operator sees it ready to be pressed.
        button->setEnabled(true);
        const double ratio = labelContrast(button);
        if (ratio < kLeastContrast)
            unreadable << QStringLiteral("%1 \"%2\" %3 : 1").arg(button->objectName(), button->text()).arg(ratio, 0, 'f', 2);
    }
    QVERIFY(coloured > 0);
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QStringLiteral("; "))));
}

VELMORANT_WIDGET_TEST_MAIN(TestButtonFaces)
#include "tst_buttonfaces.moc"
