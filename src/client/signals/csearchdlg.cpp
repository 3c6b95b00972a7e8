#include "signals/csearchdlg.h"

#include "common/logging.h"
#include "signals/onvifcodec.h"
#include "signals/onvifhelper.h"
#include "signals/signalcmd.h"
#include "ui_search.h"
#include "widgets/dialogconventions.h"
#include "widgets/messageboxes.h"

#include "devmgr.h"
#include "helper.h"
#include "netsdk.h"
#include "tessafoldmanage.h"

#include <QApplication>
#include <QColor>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QHostAddress>
#include <QShortcut>
#include <QTableWidgetItem>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <memory>

using namespace ClientLib;

namespace {

constexpr int kCameraSearchMs = 5000;
int g_cameraSearchMs = kCameraSearchMs;
constexpr int kCameraCheckMs = 15000;
int g_cameraCheckMs = kCameraCheckMs;
constexpr int kCheckPatienceMs = 1000;
int g_checkPatienceMs = kCheckPatienceMs;
int g_checksAtOnce = CSearchDlg::kChecksAtOnce;

const QString kCameraKind = QStringLiteral("网络摄像头");
const QString kInputKind = QStringLiteral("输入设备");
const QString kVideoInput = QStringLiteral("视频输入");
constexpr quint16 kDevicePort = 8204;

// An input row, "address-number": the device's IPv4 address and the
// 1-based number of its video input. False for anything else.
bool readInputRow(const QString& text, QString* host, int* number)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 2 || !Helper::isIP(parts.at(0)))
        return false;
    bool ok = false;
    const int n = parts.at(1).toInt(&ok);
    if (!ok || n < 1 || parts.at(1).startsWith(QLatin1Char('+')))
        return false;
    *host = parts.at(0);
    *number = n;
    return true;
}

// A camera row: the first address of the camera's XAddrs, whose host the
// record is made for. False for anything else (an input row has no host).
bool readCameraRow(const QString& text, QString* host, quint16* port)
{
    *host = OnvifCodec::hostOf(text);
    *port = OnvifCodec::portOf(text);
    return !host->isEmpty();
}

// Sources are compared by what they name: an input by its device address
// and 0-based channel, a camera by its address, port and channel.
QString normalHost(const QString& text)
{
    QHostAddress address;
    return address.setAddress(text) ? address.toString() : text.toLower();
}

QString inputKey(const QString& host, int channel)
{
    return QStringLiteral("in|%1|%2").arg(normalHost(host)).arg(channel);
}

QString cameraKey(const QString& host, int port, int channel)
{
    return QStringLiteral("ipc|%1|%2|%3").arg(normalHost(host)).arg(port).arg(channel);
}

// The source a row names; empty for a row that names none.
QString rowKey(const QString& text)
{
    QString host;
    int number = 0;
    if (readInputRow(text, &host, &number))
        return inputKey(host, number - 1);
    quint16 port = 0;
    if (readCameraRow(text, &host, &port))
        return cameraKey(host, port, 0);
    return QString();
}

// The source a stored signal names; empty when it names no address. A
// camera's address is its main stream URL's host, or the URL itself when
// it is a bare address (as a search stores it).
QString storedKey(SIGNAL_RESOURCE record)
{
    TessafoldManage* lib = TessafoldManage::getInstance();
    if (record.signalType == SIGTYPE_IPC) {
        IPC ipc;
        lib->getCmdParse(ipc, record.cmd);
        const QString host = ipc.mainUrl.contains(QLatin1String("://"))
            ? QUrl(ipc.mainUrl.trimmed()).host(QUrl::FullyDecoded)
            : ipc.mainUrl;
        return host.trimmed().isEmpty() ? QString() : cameraKey(host, ipc.port, ipc.channel);
    }
    tagSIGNAL block;
    lib->getCmdParse(block, record.cmd);
    const QString host = QString::fromUtf8(block.host, int(qstrnlen(block.host, sizeof block.host)));
    return host.trimmed().isEmpty() ? QString() : inputKey(host, block.channel);
}

// Every source that a signal on the server already stands for, with the
// name of the first such signal.
QHash<QString, QString> storedSources()
{
    QHash<QString, QString> stored;
    const QVector<SIGNAL_RESOURCE*>* cache = TessafoldManage::getInstance()->getSignalRes();
    if (!cache)
        return stored;
    for (const SIGNAL_RESOURCE* record : *cache) {
        const QString key = record ? storedKey(*record) : QString();
        if (!key.isEmpty() && !stored.contains(key))
            stored.insert(key, record->name);
    }
    return stored;
}

// A row's own text, without what the listing added to it.
constexpr int kSourceRole = Qt::UserRole;
// A camera row's place in the order the cameras answered the search.
constexpr int kOrderRole = Qt::UserRole + 1;

bool isChoosable(const QTableWidgetItem* item)
{
    return item && (item->flags() & Qt::ItemIsUserCheckable);
}

// OK asks again: a source stored since it was listed gets no second signal.
bool storedMeanwhile(const QString& key, const QString& row, const QHash<QString, QString>& stored)
{
    if (!stored.contains(key))
        return false;
    qCDebug(lcSignals).noquote() << "已存储，跳过：" << row;
    return true;
}

} // namespace

CSearchDlg::CSearchDlg(QList<SIGNAL_RESOURCE>* results, QWidget* parent)
    : QDialog(parent), ui(new Ui::Search), m_results(results)
{
    ui->setupUi(this);
    DialogConventions::apply(this, ui->pushButton_OK, ui->pushButton_Cancel);
    ui->tableWidget->horizontalHeader()->setStretchLastSection(true);

    connect(ui->pushButton_OK, &QPushButton::clicked, this, &CSearchDlg::Button_Ok);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->pushButton_DevSearch, &QPushButton::clicked, this, &CSearchDlg::Button_DevSearch);
    connect(ui->comboBox, &QComboBox::currentTextChanged, this, &CSearchDlg::deviceTypeChange);
    connect(ui->pushButton_IPCSearch, &QPushButton::clicked, this, &CSearchDlg::Button_IPCSearch);
    connect(TessafoldManage::getInstance(), &TessafoldManage::findDevice, this, &CSearchDlg::InsertSingleIPDevInfo);
    connect(ui->tableWidget, &QTableWidget::itemClicked, this, &CSearchDlg::clickedItem);
    connect(ui->checkBox_All, &QCheckBox::clicked, this, &CSearchDlg::setItemAllSelected);
    auto* selectAll = new QShortcut(QKeySequence(QStringLiteral("Ctrl+A")), this);
    connect(selectAll, &QShortcut::activated, this, [this] { setItemAllSelected(true); });
}

CSearchDlg::~CSearchDlg()
{
    delete ui;
}

void CSearchDlg::setCameraSearchTime(int msec)
{
    g_cameraSearchMs = msec > 0 ? msec : kCameraSearchMs;
}

void CSearchDlg::setCameraCheckTime(int msec)
{
    g_cameraCheckMs = msec > 0 ? msec : kCameraCheckMs;
}

void CSearchDlg::setCheckPatience(int msec)
{
    g_checkPatienceMs = msec > 0 ? msec : kCheckPatienceMs;
}

void CSearchDlg::setChecksAtOnce(int count)
{
    g_checksAtOnce = count > 0 ? count : kChecksAtOnce;
}

void CSearchDlg::done(int result)
{
    // The search's loops run on this dialog's stack: they are ended now,
    // and the dialog ends once they have returned.
    if (m_searching) {
        m_donePending = true;
        m_pendingResult = result;
        if (m_onvif)
            m_onvif->stopSearch();
        if (m_checksWait)
            m_checksWait->quit();
        return;
    }
    QDialog::done(result);
}

void CSearchDlg::Button_Ok()
{
    if (m_searching)
        return;
    if (!TessafoldManage::getInstance()->m_connected) {
        MessageBoxes::warning(nullptr, QStringLiteral("提示"), QStringLiteral("操作失败！"), QStringLiteral("是(Y)"));
        close();
        return;
    }
    if (ui->tableWidget->rowCount() == 0)
        return;
    if (cameraMode()) {
        appendCameras();
        return;
    }
    appendInputs();
}

void CSearchDlg::appendCameras()
{
    const bool h264 = ui->radioButton_h264->isChecked();
    const QHash<QString, QString> stored = storedSources();
    QList<SIGNAL_RESOURCE> records;
    const QStringList rows = checkedRows();
    for (const QString& address : rows) {
        QString host;
        quint16 port = 0;
        // An input row left from an earlier search names no camera.
        if (!readCameraRow(address, &host, &port)) {
            qCWarning(lcSignals).noquote() << "不是摄像头地址，跳过：" << address;
            continue;
        }
        if (storedMeanwhile(cameraKey(host, port, 0), address, stored))
            continue;
        IPC ipc;
        ipc.userName = ui->lineEdit_Name->text();
        ipc.password = ui->lineEdit_Password->text();
        ipc.cameraType = CAMERA_NONE;
        ipc.protocol = PROTOCOL_ONVIF;
        ipc.mainCodec = h264 ? CODEC_H264 : CODEC_H265;
        ipc.subCodec = CODEC_H264;
        ipc.port = port;
        ipc.channel = 0;
        ipc.mainUrl = host;

        SIGNAL_RESOURCE record;
        record.length = 0;
        record.id = QUuid::createUuid();
        record.name = QStringLiteral("ipc_") + ipc.mainUrl;
        record.kind = RES_SIGNAL;
        record.signalType = SIGTYPE_IPC;
        // The texts must fit the camera block whole: a cut would change the
        // credentials unseen. Nothing is appended then.
        if (ipc.userName.toUtf8().size() > kIpcTextBytes) {
            warn(QStringLiteral("用户名超过%1字节！").arg(kIpcTextBytes));
            return;
        }
        if (ipc.password.toUtf8().size() > kIpcTextBytes) {
            warn(QStringLiteral("密码超过%1字节！").arg(kIpcTextBytes));
            return;
        }
        if (!packIpcCmd(ipc, record)) {
            warn(QStringLiteral("用户名、密码和摄像机地址合计超过242字节！"));
            return;
        }
        records.append(record);
    }
    for (const SIGNAL_RESOURCE& record : qAsConst(records)) {
        m_results->append(record);
        emit notifyInfoInsertList();
    }
    close();
}

void CSearchDlg::appendInputs()
{
    const bool audio = ui->checkBox_Audio->isChecked();
    const QHash<QString, QString> stored = storedSources();
    const QStringList rows = checkedRows();
    for (const QString& text : rows) {
        QString host;
        int number = 0;
        SIGNAL_RESOURCE record;
        // A camera row left from an earlier search names no device input.
        if (!readInputRow(text, &host, &number) || !packSignalCmd(host, number - 1, audio, false, record)) {
            qCWarning(lcSignals).noquote() << "不是设备输入，跳过：" << text;
            continue;
        }
        if (storedMeanwhile(inputKey(host, number - 1), text, stored))
            continue;
        record.length = 0;
        record.id = QUuid::createUuid();
        record.name = QStringLiteral("hd_") + text;
        record.kind = RES_SIGNAL;
        record.signalType = SIGTYPE_DHD;
        m_results->append(record);
    }
    emit notifyInfoInsertList();
    close();
}

void CSearchDlg::Button_DevSearch()
{
    if (m_searching)
        return;
    if (TessafoldManage::getInstance()->searchDevice()) {
        clearRows();
    } else {
        qCDebug(lcSignals) << "进行广播搜索设备失败";
    }
}

void CSearchDlg::Button_IPCSearch()
{
    if (m_searching)
        return;
    setSearching(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    clearRows();

    const bool authenticate = ui->checkBoxAuthentication->isChecked();
    const QString user = ui->lineEdit_Name->text();
    const QString password = ui->lineEdit_Password->text();
    // One deadline for the whole search, the cameras' verification included.
    const QDeadlineTimer end(g_cameraSearchMs + (authenticate ? g_cameraCheckMs : 0), Qt::PreciseTimer);
    OnvifHelper helper;
    m_onvif = &helper;

    // With "鉴权", each camera found waits its turn; kChecksAtOnce of them
    // are asked at once, while the search listens and after. Hosts take
    // turns: every host's first camera is asked before any host's second,
    // and so on, so that a host naming many (a recorder's channels, or a
    // thousand addresses of no camera) delays no other host's camera; among
    // equals, in the order they answered. A camera that keeps its answer
    // waiting past the patience gives its place to one that has not had a
    // turn, and waits for a second, patient one behind all of those.
    struct Found
    {
        OnvifDev dev;
        int order;
    };
    QList<Found> firstTurns;
    QList<Found> secondTurns;
    QHash<int, Found> asking; // by chain
    int unverified = 0;
    int answered = 0;
    bool listening = true;
    QEventLoop checksWait;
    std::function<void()> askNext = [&] {
        while (asking.size() < g_checksAtOnce && (!firstTurns.isEmpty() || !secondTurns.isEmpty())
               && !end.hasExpired()) {
            const Found camera = !firstTurns.isEmpty() ? firstTurns.takeFirst() : secondTurns.takeFirst();
            const auto chain = std::make_shared<int>(0);
            // The chain asks the first address, the one the row's host and
            // port are read from. One stream is all a camera must show.
            *chain = helper.readStreamsLater(OnvifCodec::firstAddress(camera.dev.xaddrs), user, password, 1, end,
                                             [&, camera, chain](const QList<OnvifStream>& streams) {
                                                 asking.remove(*chain);
                                                 if (!streams.isEmpty())
                                                     addRow(camera.dev.xaddrs, storedSources(), camera.order);
                                                 else if (end.hasExpired())
                                                     ++unverified;
                                                 else
                                                     qCDebug(lcSignals).noquote() << "设备鉴权失败：" << camera.dev.xaddrs;
                                                 askNext();
                                                 if (!listening && asking.isEmpty())
                                                     checksWait.quit();
                                             });
            asking.insert(*chain, camera);
        }
    };
    auto giveWay = [&] {
        if (firstTurns.isEmpty())
            return;
        QList<QPair<qint64, int>> slow; // waited, chain
        for (auto it = asking.cbegin(); it != asking.cend(); ++it) {
            const qint64 waited = helper.chainWaitMs(it.key());
            if (waited >= g_checkPatienceMs)
                slow.append({waited, it.key()});
        }
        std::sort(slow.begin(), slow.end(), std::greater<QPair<qint64, int>>());
        for (int i = 0; i < slow.size() && i < firstTurns.size(); ++i) {
            const Found camera = asking.take(slow.at(i).second);
            helper.stopChain(slow.at(i).second);
            qCDebug(lcSignals).noquote() << "摄像头未及时应答，稍后再问：" << camera.dev.xaddrs;
            secondTurns.append(camera);
        }
        askNext();
    };
    QTimer patience;
    patience.setInterval(qBound(10, g_checkPatienceMs / 4, 250));
    connect(&patience, &QTimer::timeout, this, giveWay);
    if (authenticate)
        patience.start();
    connect(&helper, &OnvifHelper::findDevice, this, [&](const OnvifDev& dev) {
        qCDebug(lcSignals).noquote() << "搜索到设备：" << dev.xaddrs;
        const int order = answered++;
        if (!authenticate) {
            addRow(dev.xaddrs, storedSources(), order);
            return;
        }
        const auto place = std::upper_bound(firstTurns.begin(), firstTurns.end(), dev.hostRank,
                                            [](int rank, const Found& f) { return rank < f.dev.hostRank; });
        firstTurns.insert(place, {dev, order});
        askNext();
    });
    const QList<OnvifDev> found = helper.searchDevices(g_cameraSearchMs);
    qCDebug(lcSignals) << "ONVIF搜索到设备数量：" << found.size();
    listening = false;

    // The chains end by `end` themselves; the timer is the search's own
    // word for it.
    if (!asking.isEmpty() && !m_donePending) {
        QTimer timeUp;
        timeUp.setSingleShot(true);
        timeUp.setTimerType(Qt::PreciseTimer);
        connect(&timeUp, &QTimer::timeout, &checksWait, &QEventLoop::quit);
        timeUp.start(int(qMax<qint64>(0, end.remainingTime())));
        m_checksWait = &checksWait;
        checksWait.exec();
        m_checksWait = nullptr;
    }
    patience.stop();
    helper.stopChains();
    m_onvif = nullptr;
    unverified += asking.size() + firstTurns.size() + secondTurns.size();
    if (unverified > 0 && m_donePending)
        qCDebug(lcSignals).noquote() << QStringLiteral("搜索中止，%1台摄像头未完成鉴权").arg(unverified);
    else if (unverified > 0)
        qCWarning(lcSignals).noquote()
            << QStringLiteral("ONVIF搜索时限已到，%1台摄像头未完成鉴权，未列出").arg(unverified);

    QApplication::restoreOverrideCursor();
    setSearching(false);
    if (m_donePending) {
        m_donePending = false;
        QDialog::done(m_pendingResult);
    }
}

void CSearchDlg::deviceTypeChange(QString text)
{
    qCDebug(lcSignals) << "deviceTypeChange" << text;
    ui->stackedWidget->setCurrentWidget(text == kInputKind ? ui->page_2 : ui->page);
}

void CSearchDlg::InsertSingleIPDevInfo(QString ip)
{
    // Marked before the request: a repeat of the answer that arrives while
    // the device is being asked must not ask it again.
    if (m_askedDevices.contains(ip))
        return;
    m_askedDevices.insert(ip);
    DevMgr* devices = DevMgr::getInstance();
    if (!devices->connectTcpServer(ip, kDevicePort)) {
        qCDebug(lcSignals) << "设备连接失败";
        return;
    }
    NET_SDK::DEVCFG config;
    if (!devices->getDevInfo(config)) {
        qCDebug(lcSignals) << "获取设备参数失败";
        return;
    }
    if (!config.functions.contains(kVideoInput))
        return;
    const QHash<QString, QString> stored = storedSources();
    for (int n = 1; n <= config.inputCount; ++n)
        addRow(ip + QLatin1Char('-') + QString::number(n), stored);
    ui->tableWidget->viewport()->update();
}

void CSearchDlg::clickedItem(QTableWidgetItem* selectItem)
{
    // A source already stored is no choice: its click changes nothing.
    if (!isChoosable(selectItem))
        return;
    const bool camera = cameraMode();
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        QTableWidgetItem* item = ui->tableWidget->item(row, 0);
        if (!item)
            continue;
        if (item == selectItem) {
            item->setCheckState(Qt::Checked);
            if (camera)
                ui->lineEdit_Port->setText(QString::number(OnvifCodec::portOf(sourceText(item))));
        } else {
            item->setCheckState(Qt::Unchecked);
        }
    }
}

void CSearchDlg::setItemAllSelected(bool isChecked)
{
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        QTableWidgetItem* item = ui->tableWidget->item(row, 0);
        if (isChoosable(item))
            item->setCheckState(isChecked ? Qt::Checked : Qt::Unchecked);
    }
}

QStringList CSearchDlg::checkedRows() const
{
    QStringList texts;
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        const QTableWidgetItem* item = ui->tableWidget->item(row, 0);
        if (isChoosable(item) && item->checkState() == Qt::Checked)
            texts.append(sourceText(item));
    }
    return texts;
}

bool CSearchDlg::cameraMode() const
{
    return ui->comboBox->currentText() == kCameraKind;
}

void CSearchDlg::addRow(const QString& text, const QHash<QString, QString>& stored, int order)
{
    int row = ui->tableWidget->rowCount();
    for (int r = 0; order >= 0 && r < ui->tableWidget->rowCount(); ++r) {
        const QTableWidgetItem* other = ui->tableWidget->item(r, 0);
        bool camera = false;
        if (other && other->data(kOrderRole).toInt(&camera) > order && camera) {
            row = r;
            break;
        }
    }
    ui->tableWidget->insertRow(row);
    auto* item = new QTableWidgetItem(text);
    item->setData(kSourceRole, text);
    if (order >= 0)
        item->setData(kOrderRole, order);
    const auto owner = stored.constFind(rowKey(text));
    if (owner == stored.constEnd()) {
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Checked);
    } else {
        // Listed greyed, as the style greys what cannot be used, and
        // unticked, with the signal that stands for it.
        item->setText(QStringLiteral("%1（已存储：%2）").arg(text, owner.value()));
        item->setForeground(QColor(QStringLiteral("lightgray")));
        item->setFlags(Qt::NoItemFlags);
        item->setCheckState(Qt::Unchecked);
    }
    ui->tableWidget->setItem(row, 0, item);
}

QString CSearchDlg::sourceText(const QTableWidgetItem* item)
{
    return item->data(kSourceRole).toString();
}

void CSearchDlg::clearRows()
{
    ui->tableWidget->clear();
    ui->tableWidget->setRowCount(0);
    m_askedDevices.clear();
}

void CSearchDlg::setSearching(bool searching)
{
    m_searching = searching;
    ui->pushButton_IPCSearch->setEnabled(!searching);
    ui->pushButton_DevSearch->setEnabled(!searching);
    ui->pushButton_OK->setEnabled(!searching);
    ui->comboBox->setEnabled(!searching);
}

void CSearchDlg::warn(const QString& text)
{
    MessageBoxes::warning(nullptr, QStringLiteral("警告"), text, QStringLiteral("是(Y)"));
}
