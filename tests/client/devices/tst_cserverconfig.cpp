// Export, restore and reset of the data server's configuration against a
// simulated device whose backup is several hundred KiB: the file an export
// writes (whole, owner-only, or not at all), the types a chosen file
// selects, what a restore and a reset send, and their boxes and the exit
// that follows.

#include "devices/backupfile.h"
#include "devices/cserverconfig.h"

#include "messageboxrecorder.h"
#include "settingstestsupport.h"
#include "widgettest.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace SettingsTest;

namespace {

// Device id of the simulated data server. It is the only device added to the simulator, so
// ip(kServer) reaches it.
constexpr int kServer = 11;
// Id with no device added to the simulator, so a dialog opened on ip(kNobody) reaches nothing.
constexpr int kNobody = 99;

// Object names of the type radio buttons. checkedTypes and enabledTypes report them in this order,
// so every expected list in the rows follows this order, not the order of the clicks.
const QStringList kTypes = {"radioButton_All",  "radioButton_Usr",    "radioButton_Seat",  "radioButton_Mode",
                            "radioButton_Access", "radioButton_Signal", "radioButton_MulDev"};

// Mode strings passed to setMode; modes also expects each one at the start of the window title.
const QString kExport = QStringLiteral("导出配置");
const QString kRestore = QStringLiteral("还原配置");
const QString kReset = QStringLiteral("重置配置");

QByteArray backupOfTheServer()
{
    // 300 * 1024 = 307200 bytes. init installs this as the server's backup, and
    // exportWritesTheBackup compares the written file with a second call, so both rely on two
    // calls returning equal bytes.
    return SimDevice::filledBackup(QByteArray("墙、信号源、模式、用户与权限"), 300 * 1024);
}

// Builds the frame the server should receive for a restore. The first word counts the three words
// after it plus the payload; the second is the fixed value 13; then come the mask and the payload
// size. A 7-byte payload gives a first word of 19; reset's empty payload gives 12 and a size word
// of 0.
QByteArray restoreFrame(quint32 mask, const QByteArray& payload)
{
    return SimBytes::le32(quint32(12 + payload.size())) + SimBytes::le32(13) + SimBytes::le32(mask)
        + SimBytes::le32(quint32(payload.size())) + payload;
}

// Lowers the limit of the size of files this process writes while it
// lives; a write past it fails instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // SIGXFSZ is ignored first, so a write past the limit fails with an error instead of
        // ending the process, and the export's failure path can be observed.
        std::signal(SIGXFSZ, SIG_IGN);
        // The old limits are kept for the destructor. Copying them keeps the hard limit, so only
        // the soft limit drops, which a process may do without privileges.
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lowered = m_old;
        lowered.rlim_cur = bytes;
        // ok() lets the caller fail the test instead of running the disk-full case with no limit
        // in place.
        m_ok = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    // Puts the old soft limit back when the scope ends, before the test reads files or the
    // temporary folder is removed.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    bool m_ok = false;
};

// Ways exportFailures makes an export fail: a device never reached, a refused backup command, a
// target in a missing folder, a target path that is a folder, and a file write stopped by
// FileSizeLimit.
enum ExportFault { Unreachable, BackupRefused, NoSuchFolder, TargetIsAFolder, DiskFullMidway };
// Ways resetFailures makes a reset fail: no device, a refused restore command, and a connection
// closed after the restore reply.
enum ResetFault { ResetUnreachable, ResetRefused, ResetClosed };

} // namespace

// Registering the enums lets QTest::addColumn and QFETCH carry them as row data.
Q_DECLARE_METATYPE(ExportFault)
Q_DECLARE_METATYPE(ResetFault)

class TestCServerConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void modes_data();
    void modes();
    void restoreTypesPickedFreely();

    void exportWritesTheBackup();
    void exportCancelled();
    void exportFailures_data();
    void exportFailures();

    void choosingFiles_data();
    void choosingFiles();
    void missingFileAsksAgain();
    void laterFileAddsItsTypes();
    void restoreSendsThePayload_data();
    void restoreSendsThePayload();
    void restoreRefused();
    void restoreUnreachable();
    void restoreWithoutPayload();
    void unreadableSecondFile_data();
    void unreadableSecondFile();

    void reset();
    void resetFailures_data();
    void resetFailures();

private:
    // Opens and shows a dialog in the given mode; a null address means the simulated server.
    CServerConfig* open(const QString& mode, const QString& address = QString());
    static QStringList checkedTypes(QWidget* dialog);
    static QStringList enabledTypes(QWidget* dialog);
    QString makeFile(const QString& name, const QByteArray& bytes);
    // Chooses the file through "选择文件".
    void choose(CServerConfig* dialog, const QString& path);
    QStringList boxTexts() const;

    // Built once per run in initTestCase and deleted in cleanupTestCase; its one device is
    // m_server.
    Devices* m_sim = nullptr;
    SimDevice* m_server = nullptr;
    // Created fresh in init and deleted in cleanup, so each test starts with an empty folder.
    QTemporaryDir* m_dir = nullptr;
    MessageBoxRecorder* m_boxes = nullptr;
    // Codes passed to the exit function installed in initTestCase. The dialog's exit after a
    // successful restore or reset lands here instead of ending the process.
    QList<int> m_exits;
    int m_away = 0; // the server's absences before the test
};

void TestCServerConfig::initTestCase()
{
    m_sim = new Devices;
    m_server = m_sim->add(kServer, deviceState(kServer, 0x11));
    // Replacing the exit function keeps the run alive after restore and reset, which call it with
    // code 0.
    CServerConfig::setExitFunction([this](int code) { m_exits.append(code); });
}

void TestCServerConfig::init()
{
    // Restore and reset tests end with the server rebooting, so each test begins only once back()
    // holds for it.
    QVERIFY(back(m_server));
    // Recording absences now lets rebootedAndBack tell a reboot during this test from earlier
    // ones.
    m_away = absences(m_server);
    SimDevice::State state = deviceState(kServer, 0x11);
    // Every test starts from the same 300 KiB backup, whatever a previous restore or reset left
    // behind.
    state.backup = backupOfTheServer();
    m_server->setState(state);
    // Clearing scripted faults and recorded requests stops one test's script from firing in the
    // next, and makes commands() list only this test's commands.
    m_server->clearFaults();
    m_server->clearRequests();
    m_exits.clear();
    m_dir = new QTemporaryDir;
    m_boxes = new MessageBoxRecorder;
}

void TestCServerConfig::cleanup()
{
    delete m_boxes;
    m_boxes = nullptr;
    delete m_dir;
    m_dir = nullptr;
    // Closes the shared connection so the next test does not inherit this one's.
    DevMgr::getInstance()->closeConnection();
}

void TestCServerConfig::cleanupTestCase()
{
    CServerConfig::setExitFunction(nullptr);
    delete m_sim;
}

CServerConfig* TestCServerConfig::open(const QString& mode, const QString& address)
{
    // isNull, not isEmpty: resetFailures passes QString() to mean the server, while ip(kNobody)
    // picks the unreachable address.
    auto* dialog = new CServerConfig(address.isNull() ? ip(kServer) : address);
    dialog->setMode(mode);
    return shown(dialog);
}

// Names of the checked type buttons, in kTypes order.
QStringList TestCServerConfig::checkedTypes(QWidget* dialog)
{
    QStringList out;
    for (const QString& name : kTypes)
        if (w<QRadioButton>(dialog, name)->isChecked())
            out << name;
    return out;
}

QStringList TestCServerConfig::enabledTypes(QWidget* dialog)
{
    QStringList out;
    for (const QString& name : kTypes)
        if (w<QRadioButton>(dialog, name)->isEnabled())
            out << name;
    return out;
}

// Writes bytes into the per-test folder and returns the path. A short write aborts the whole run
// with qFatal, since every later check would then read the wrong file.
QString TestCServerConfig::makeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestCServerConfig::choose(CServerConfig* dialog, const QString& path)
{
    // The answer is queued before the click because the file request happens inside the click.
    // Answers are taken in the order they were queued, as missingFileAsksAgain shows with two of
    // them.
    m_boxes->answerFile(path);
    click(dialog, QStringLiteral("pushButton_File"));
}

QStringList TestCServerConfig::boxTexts() const
{
    return texts(m_boxes->boxes);
}

// Export and reset show only "All", checked and the only one enabled. Restore shows the file row
// and starts with nothing checked and every type enabled.
void TestCServerConfig::modes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("groupTitle");
    QTest::addColumn<bool>("fileRow");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QStringList>("enabled");

    QTest::newRow("export") << kExport << "备份资源类型" << false << QStringList{"radioButton_All"}
                            << QStringList{"radioButton_All"};
    QTest::newRow("restore") << kRestore << "还原资源类型" << true << QStringList{} << kTypes;
    QTest::newRow("reset") << kReset << "重置资源类型" << false << QStringList{"radioButton_All"}
                           << QStringList{"radioButton_All"};
}

void TestCServerConfig::modes()
{
    QFETCH(QString, mode);
    QFETCH(QString, groupTitle);
    QFETCH(bool, fileRow);
    QFETCH(QStringList, checked);
    QFETCH(QStringList, enabled);

    QPointer<CServerConfig> dialog = open(mode);
    // The mode, and the data server it works on.
    QCOMPARE(dialog->windowTitle(), mode + QStringLiteral("：") + ip(kServer));
    // The dialog keeps this fixed size in every mode.
    QCOMPARE(dialog->size(), QSize(421, 248));
    QCOMPARE(w<QGroupBox>(dialog, "groupBox")->title(), groupTitle);
    QCOMPARE(w<QWidget>(dialog, "widget")->isVisible(), fileRow);
    QVERIFY(w<QLineEdit>(dialog, "lineEdit")->isReadOnly());
    QCOMPARE(checkedTypes(dialog), checked);
    QCOMPARE(enabledTypes(dialog), enabled);
    click(dialog, "pushButton_Cancel");
    // Cancel closes the dialog and it deletes itself, which the QPointer going null shows.
    QTRY_VERIFY(dialog.isNull());
}

void TestCServerConfig::restoreTypesPickedFreely()
{
    QPointer<CServerConfig> dialog = open(kRestore);
    // In restore mode the type buttons act as independent toggles: two can be checked at once, and
    // clicking a checked one unchecks it.
    click(dialog, "radioButton_Usr");
    click(dialog, "radioButton_Seat");
    QCOMPARE(checkedTypes(dialog), (QStringList{"radioButton_Usr", "radioButton_Seat"}));
    click(dialog, "radioButton_Usr");
    QCOMPARE(checkedTypes(dialog), QStringList{"radioButton_Seat"});
    // Checking All disables every other type; unchecking it enables them all again.
    click(dialog, "radioButton_All");
    QCOMPARE(enabledTypes(dialog), QStringList{"radioButton_All"});
    click(dialog, "radioButton_All");
    QCOMPARE(enabledTypes(dialog), kTypes);
    delete dialog;
}

// The backup arrives in pieces and goes to the file as it came, after the
// mask; only the owner may read the file.
void TestCServerConfig::exportWritesTheBackup()
{
    // The backup reply is split into pieces of the listed sizes, yet the written file must still
    // equal the whole backup.
    m_server->script(SimFault::split(SimDevice::Backup, {1000, 4096, 65536, 100000}, 5));
    const QString path = m_dir->filePath(QStringLiteral("backup.vqbk"));
    m_boxes->answerFile(path);
    QPointer<CServerConfig> dialog = open(kExport);
    click(dialog, "pushButton_OK");

    QCOMPARE(m_boxes->fileRequests.size(), 1);
    const MessageBoxes::FileRequest& request = m_boxes->fileRequests.first();
    QCOMPARE(request.mode, MessageBoxes::FileRequest::Save);
    // The save request has no parent and suggests a name of "20" followed by twelve more digits
    // and the .vqbk suffix.
    QVERIFY(!request.parent);
    QCOMPARE(request.caption, QStringLiteral("保存配置"));
    QCOMPARE(request.nameFilter, QStringLiteral("VRTQ配置 (*.vqbk)"));
    QVERIFY2(QRegularExpression(QStringLiteral("^20\\d{12}\\.vqbk$")).match(request.selectFile).hasMatch(),
             qPrintable(request.selectFile));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // 4 header bytes plus 307200 backup bytes gives 307204.
    QCOMPARE(written.size(), 4 + 300 * 1024);
    QVERIFY(written == QByteArray::fromHex("ffff0000") + backupOfTheServer());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The permission bits must be exactly 0600: read and write for the owner, nothing for group or
    // others.
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    // Hidden entries are listed too, so a leftover temporary or partial file beside the target
    // fails this check.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"backup.vqbk"});

    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("提示"));
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("保存成功！"));
    QCOMPARE(MessageBoxRecorder::buttonTexts(m_boxes->boxes.first()), QStringList{"确定"});
    QTRY_VERIFY(dialog.isNull());
    // Export sends only the backup command, with mask 0xFFFF, the same value the file header above
    // begins with.
    QCOMPARE(commands(m_server), QList<quint32>{SimDevice::Backup});
    QCOMPARE(m_server->seen().backupMask, 0xFFFF);
}

void TestCServerConfig::exportCancelled()
{
    // Connections are counted before the dialog opens.
    const int next = nextConnection(m_server);
    QPointer<CServerConfig> dialog = open(kExport);
    click(dialog, "pushButton_OK");
    QCOMPARE(m_boxes->fileRequests.size(), 1);
    QVERIFY(m_boxes->boxes.isEmpty());
    QVERIFY(dialog->isVisible());
    // Only one new connection over the whole test: choosing no file sends nothing further.
    QCOMPARE(nextConnection(m_server), next + 1);
    delete dialog;
}

void TestCServerConfig::exportFailures_data()
{
    QTest::addColumn<ExportFault>("fault");
    QTest::addColumn<QList<quint32>>("arrived");
    QTest::addColumn<bool>("older"); // an earlier backup of the same name is there

    const QList<quint32> backup = {SimDevice::Backup};
    // An unreachable device gets no command; in every other row the backup command arrives before
    // the failure.
    QTest::newRow("device unreachable") << Unreachable << QList<quint32>{} << false;
    QTest::newRow("backup refused") << BackupRefused << backup << false;
    QTest::newRow("no such folder") << NoSuchFolder << backup << false;
    QTest::newRow("target is a folder") << TargetIsAFolder << backup << false;
    QTest::newRow("disk full midway") << DiskFullMidway << backup << false;
    QTest::newRow("backup refused, over an older file") << BackupRefused << backup << true;
    QTest::newRow("disk full midway, over an older file") << DiskFullMidway << backup << true;
}

void TestCServerConfig::exportFailures()
{
    QFETCH(ExportFault, fault);
    QFETCH(QList<quint32>, arrived);
    QFETCH(bool, older);

    QString path = m_dir->filePath(QStringLiteral("backup.vqbk"));
    QString address;
    QStringList leftInFolder;
    // A valid header followed by text, so any rewrite shows up as changed bytes.
    const QByteArray olderBytes = QByteArray::fromHex("ffff0000") + QByteArray("an older backup");
    if (older) {
        // The older file must survive each failure byte for byte, so a failed export may neither
        // truncate it nor replace it.
        makeFile(QStringLiteral("backup.vqbk"), olderBytes);
        leftInFolder << QStringLiteral("backup.vqbk");
    }
    switch (fault) {
    case Unreachable:
        address = ip(kNobody);
        break;
    case BackupRefused:
        m_server->script(SimFault::failWith(SimDevice::Backup, 1, false));
        break;
    case NoSuchFolder:
        path = m_dir->filePath(QStringLiteral("gone/backup.vqbk"));
        break;
    case TargetIsAFolder:
        // A folder at the target path stays in the folder listing afterwards.
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("backup.vqbk")));
        leftInFolder << QStringLiteral("backup.vqbk");
        break;
    case DiskFullMidway:
        break;
    }
    m_boxes->answerFile(path);
    QPointer<CServerConfig> dialog = open(kExport, address);
    {
        // The backup is about 300 KiB; the file stops at 64 KiB.
        std::unique_ptr<FileSizeLimit> limit;
        // The limit lives only across the click, so the checks after it and the temporary folder's
        // removal run under the old limit. 64 KiB stops the 307204-byte file about a fifth of the
        // way in.
        if (fault == DiskFullMidway) {
            limit.reset(new FileSizeLimit(64 * 1024));
            QVERIFY(limit->ok());
        }
        click(dialog, "pushButton_OK");
    }

    // Every fault shows the same text, in a single box.
    QCOMPARE(boxTexts(), QStringList{"操作失败"});
    QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("提示"));
    QTRY_VERIFY(dialog.isNull());
    if (older) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), olderBytes);
    } else {
        // isFile rather than exists, since in the folder case the path exists as a folder.
        QVERIFY(!QFileInfo(path).isFile());
    }
    // The listing must hold only what the row set up: no partial file, temporary file or new
    // folder may be left.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), leftInFolder);
    QCOMPARE(commands(m_server), arrived);
}

void TestCServerConfig::choosingFiles_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: a sparse file one byte over the bound
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QString>("warning"); // none: the file is held

    const QByteArray payload("backup bytes");
    const QStringList none;
    // The two warnings differ only in the final mark: ASCII '!' for a file that cannot be read,
    // and full-width '！' for one that is no backup. Swapping them fails the comparisons.
    const QString unread = QStringLiteral("读取配置失败!");
    const QString noBackup = QStringLiteral("读取配置失败！");
    QTest::newRow("all types") << QByteArray::fromHex("ffff0000") + payload << QStringList{"radioButton_All"}
                               << QStringList{"radioButton_All"} << QString();
    QTest::newRow("users and seats") << QByteArray::fromHex("21000000") + payload
                                     << QStringList{"radioButton_Usr", "radioButton_Seat"} << kTypes << QString();
    // Read low byte first, as 21000000 becomes mask 0x21 in restoreSendsThePayload, this header is
    // 0x237, and it checks all six single types.
    QTest::newRow("every type bit") << QByteArray::fromHex("37020000") + payload
                                    << QStringList{"radioButton_Usr", "radioButton_Seat", "radioButton_Mode",
                                                   "radioButton_Access", "radioButton_Signal", "radioButton_MulDev"}
                                    << kTypes << QString();
    // A header with no payload still checks its types, but nothing is held, so the field stays
    // empty and the unreadable warning shows.
    QTest::newRow("4 bytes") << QByteArray::fromHex("ffff0000") << QStringList{"radioButton_All"}
                             << QStringList{"radioButton_All"} << unread;
    // Shorter than the header, so no type is set.
    QTest::newRow("2 bytes") << QByteArray::fromHex("ffff") << none << kTypes << unread;
    QTest::newRow("over 4 bytes + 64 MiB") << QByteArray() << none << kTypes << unread;
    // Headers no backup has: not a backup file.
    QTest::newRow("groups only") << QByteArray::fromHex("40000000") + payload << none << kTypes << noBackup;
    QTest::newRow("no type") << QByteArray::fromHex("00000000") + payload << none << kTypes << noBackup;
    // Headers outside the accepted set, such as 0x421 here or 0x1FFFF in the next row, set no
    // type.
    QTest::newRow("a type and more") << QByteArray::fromHex("21040000") + payload << none << kTypes << noBackup;
    QTest::newRow("all and more") << QByteArray::fromHex("ffff0100") + payload << none << kTypes << noBackup;
    QTest::newRow("random bytes") << SimDevice::filledBackup(QByteArray(), 1000) << none << kTypes << noBackup;
    QTest::newRow("4 bytes, no backup") << QByteArray::fromHex("12345678") << none << kTypes << noBackup;
}

void TestCServerConfig::choosingFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, checked);
    QFETCH(QStringList, enabled);
    QFETCH(QString, warning);

    QString path;
    // An empty row means a sparse file: resize grows it to kMaxFileBytes + 1 without writing that
    // many bytes.
    if (bytes.isEmpty()) {
        path = m_dir->filePath(QStringLiteral("large.vqbk"));
        QFile large(path);
        QVERIFY(large.open(QIODevice::WriteOnly));
        QVERIFY(large.resize(BackupFile::kMaxFileBytes + 1));
    } else {
        path = makeFile(QStringLiteral("chosen.vqbk"), bytes);
    }
    QPointer<CServerConfig> dialog = open(kRestore);
    choose(dialog, path);

    QCOMPARE(m_boxes->fileRequests.size(), 1);
    const MessageBoxes::FileRequest& request = m_boxes->fileRequests.first();
    QCOMPARE(request.mode, MessageBoxes::FileRequest::Open);
    // The open request is parented to the dialog, unlike the export's save request.
    QCOMPARE(request.parent, dialog.data());
    QCOMPARE(request.defaultSuffix, QStringLiteral("vqbk"));
    QCOMPARE(request.nameFilter, QStringLiteral("VRTQ配置 (*.vqbk)"));
    QCOMPARE(checkedTypes(dialog), checked);
    QCOMPARE(enabledTypes(dialog), enabled);
    QCOMPARE(boxTexts(), warning.isNull() ? QStringList{} : QStringList{warning});
    // The path of the payload held, none when there is none.
    QCOMPARE(w<QLineEdit>(dialog, "lineEdit")->text(), warning.isNull() ? path : QString());
    QVERIFY(dialog->isVisible());

    // A file not held is not sent.
    if (!warning.isNull()) {
        const int next = nextConnection(m_server);
        click(dialog, "pushButton_OK");
        // mid(1) skips the warning from choosing. Whichever warning came first, OK then shows the
        // no-backup text.
        QCOMPARE(boxTexts().mid(1), QStringList{"读取配置失败！"});
        QVERIFY(dialog->isVisible());
        // A file that is not held brings no connection beyond the one counted across the whole
        // test.
        QCOMPARE(nextConnection(m_server), next + 1);
    }
    delete dialog;
}

void TestCServerConfig::missingFileAsksAgain()
{
    // Header 21000000 checks Usr and Seat, as the "users and seats" row of choosingFiles shows.
    const QString good = makeFile(QStringLiteral("good.vqbk"), QByteArray::fromHex("21000000") + "abc");
    const QString missing = m_dir->filePath(QStringLiteral("missing.vqbk"));
    QPointer<CServerConfig> dialog = open(kRestore);
    // Queued first, so the first answer names a missing file and the second, queued by choose,
    // names the good one.
    m_boxes->answerFile(missing);
    choose(dialog, good);

    // The missing file brings an error box and a second request, instead of a warning and an empty
    // field.
    QCOMPARE(m_boxes->fileRequests.size(), 2);
    QCOMPARE(m_boxes->boxes.size(), 1);
    const MessageBoxes::Box& box = m_boxes->boxes.first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Error"));
    QCOMPARE(box.text, missing + QStringLiteral("不存在。\n请验证文件名是否正确。"));
    QCOMPARE(box.parent, dialog.data());
    QCOMPARE(w<QLineEdit>(dialog, "lineEdit")->text(), good);
    QCOMPARE(checkedTypes(dialog), (QStringList{"radioButton_Usr", "radioButton_Seat"}));
    delete dialog;
}

void TestCServerConfig::laterFileAddsItsTypes()
{
    const QString first = makeFile(QStringLiteral("first.vqbk"), QByteArray::fromHex("21000000") + "one");
    // Mode from header 04000000 is added to the first file's Usr and Seat rather than replacing
    // them; the field shows the latest file.
    const QString second = makeFile(QStringLiteral("second.vqbk"), QByteArray::fromHex("04000000") + "two");
    QPointer<CServerConfig> dialog = open(kRestore);
    choose(dialog, first);
    choose(dialog, second);
    QCOMPARE(checkedTypes(dialog), (QStringList{"radioButton_Usr", "radioButton_Seat", "radioButton_Mode"}));
    QCOMPARE(w<QLineEdit>(dialog, "lineEdit")->text(), second);
    delete dialog;
}

void TestCServerConfig::restoreSendsThePayload_data()
{
    QTest::addColumn<QStringList>("clicks"); // after the file's types are set
    QTest::addColumn<quint32>("mask");

    // The file header gives 0x21. MulDev adds 0x200 to make 0x221, All sends 0xFFFF, and
    // unchecking both of the file's types sends 0 while the restore still goes out.
    QTest::newRow("the file's types") << QStringList{} << quint32(0x21);
    QTest::newRow("one type added") << QStringList{"radioButton_MulDev"} << quint32(0x221);
    QTest::newRow("all over others") << QStringList{"radioButton_All"} << quint32(0xFFFF);
    QTest::newRow("nothing") << QStringList{"radioButton_Usr", "radioButton_Seat"} << quint32(0);
}

void TestCServerConfig::restoreSendsThePayload()
{
    QFETCH(QStringList, clicks);
    QFETCH(quint32, mask);

    // A 400 KiB payload differs from the backup init installs, so state().backup == payload shows
    // the server took the new one.
    const QByteArray payload = SimDevice::filledBackup("restored", 400 * 1024);
    const QString path = makeFile(QStringLiteral("restore.vqbk"), QByteArray::fromHex("21000000") + payload);
    QPointer<CServerConfig> dialog = open(kRestore);
    choose(dialog, path);
    for (const QString& button : clicks)
        click(dialog, button);
    click(dialog, "pushButton_OK");

    // The success box comes before the exit, and the exit function receives 0.
    QCOMPARE(boxTexts(), QStringList{"配置还原成功，程序退出，请稍后重启程序"});
    QCOMPARE(m_exits, QList<int>{0});
    QTRY_VERIFY(dialog.isNull());
    // The restore is followed by a reboot: two commands arrive, restore then reboot.
    QCOMPARE(settledCommands(m_server, 2), (QList<quint32>{SimDevice::Restore, SimDevice::Reboot}));
    QVERIFY(rebootedAndBack(m_server, m_away));
    // The frame carries the payload without the file's 4-byte header, and the mask set by the
    // buttons at the click, not the file's own.
    QVERIFY(m_server->requests().first().frame == restoreFrame(mask, payload));
    QVERIFY(m_server->state().backup == payload);
    QCOMPARE(m_server->seen().restoreMask, qint32(mask));
}

void TestCServerConfig::restoreRefused()
{
    // The server refuses the restore once. A refusal shows the failure box, closes the dialog,
    // sends no reboot and calls no exit.
    m_server->script(SimFault::failWith(SimDevice::Restore, 1, false));
    const QString path = makeFile(QStringLiteral("restore.vqbk"), QByteArray::fromHex("ffff0000") + "payload");
    QPointer<CServerConfig> dialog = open(kRestore);
    choose(dialog, path);
    click(dialog, "pushButton_OK");

    QCOMPARE(boxTexts(), QStringList{"还原配置失败"});
    QTRY_VERIFY(dialog.isNull());
    QVERIFY(m_exits.isEmpty());
    QCOMPARE(settledCommands(m_server, 1), QList<quint32>{SimDevice::Restore});
}

void TestCServerConfig::restoreUnreachable()
{
    const QString path = makeFile(QStringLiteral("restore.vqbk"), QByteArray::fromHex("ffff0000") + "payload");
    QPointer<CServerConfig> dialog = open(kRestore, ip(kNobody));
    choose(dialog, path);
    click(dialog, "pushButton_OK");
    // An unreachable server gives the same text as a failed export, not the restore failure text.
    QCOMPARE(boxTexts(), QStringList{"操作失败"});
    QTRY_VERIFY(dialog.isNull());
    QVERIFY(m_exits.isEmpty());
}

void TestCServerConfig::restoreWithoutPayload()
{
    const int next = nextConnection(m_server);
    QPointer<CServerConfig> dialog = open(kRestore);
    // With no file chosen, OK warns with the no-backup text, keeps the dialog open and makes no
    // connection beyond the one counted.
    click(dialog, "pushButton_OK");
    QCOMPARE(boxTexts(), QStringList{"读取配置失败！"});
    QVERIFY(dialog->isVisible());
    QCOMPARE(nextConnection(m_server), next + 1);
    delete dialog;
}

void TestCServerConfig::unreadableSecondFile_data()
{
    QTest::addColumn<QString>("second"); // "folder", which does not open as a file, "oversize" or "no backup"
    QTest::addColumn<QString>("warning");
    QTest::newRow("cannot be opened") << "folder" << "读取配置失败!";
    QTest::newRow("over 4 bytes + 64 MiB") << "oversize" << "读取配置失败!";
    QTest::newRow("not a backup") << "no backup" << "读取配置失败！";
}

// "确认" restores the file on screen: a second file that cannot be read,
// or is no backup, leaves both the first one's path and its payload.
void TestCServerConfig::unreadableSecondFile()
{
    QFETCH(QString, second);
    QFETCH(QString, warning);

    const QByteArray payload("first file's payload");
    const QString first = makeFile(QStringLiteral("first.vqbk"), QByteArray::fromHex("ffff0000") + payload);
    const QString secondPath = m_dir->filePath(QStringLiteral("second.vqbk"));
    // The second path becomes an oversized sparse file, a folder, or 1000 bytes that are no
    // backup.
    if (second == QLatin1String("oversize")) {
        QFile large(secondPath);
        QVERIFY(large.open(QIODevice::WriteOnly));
        QVERIFY(large.resize(BackupFile::kMaxFileBytes + 1));
    } else if (second == QLatin1String("folder")) {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("second.vqbk")));
    } else {
        makeFile(QStringLiteral("second.vqbk"), SimDevice::filledBackup(QByteArray(), 1000));
    }
    QPointer<CServerConfig> dialog = open(kRestore);
    choose(dialog, first);
    choose(dialog, secondPath);
    // Only the second file's warning shows, while the first file stays held.
    QCOMPARE(boxTexts(), QStringList{warning});
    QCOMPARE(w<QLineEdit>(dialog, "lineEdit")->text(), first);

    click(dialog, "pushButton_OK");
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(settledCommands(m_server, 2), (QList<quint32>{SimDevice::Restore, SimDevice::Reboot}));
    QVERIFY(rebootedAndBack(m_server, m_away));
    // The restore sends the first file's payload with that file's mask, 0xFFFF.
    QVERIFY(m_server->requests().first().frame == restoreFrame(0xFFFF, payload));
}

void TestCServerConfig::reset()
{
    QPointer<CServerConfig> dialog = open(kReset);
    click(dialog, "pushButton_OK");

    QCOMPARE(boxTexts(), QStringList{"设备重置成功，程序退出，请稍后重启程序"});
    QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("提示"));
    QCOMPARE(MessageBoxRecorder::buttonTexts(m_boxes->boxes.first()), QStringList{"确定"});
    QCOMPARE(m_exits, QList<int>{0});
    QTRY_VERIFY(dialog.isNull());
    // Like a restore, a reset is followed by a reboot and by the exit with code 0.
    QCOMPARE(settledCommands(m_server, 2), (QList<quint32>{SimDevice::Restore, SimDevice::Reboot}));
    QVERIFY(rebootedAndBack(m_server, m_away));
    // A reset is a restore frame with mask 0xFFFF and an empty payload: a length word of 12 and a
    // size word of 0.
    QCOMPARE(m_server->requests().first().frame, restoreFrame(0xFFFF, QByteArray()));
    // The simulator's stored backup is emptied by that frame.
    QVERIFY(m_server->state().backup.isEmpty());
}

void TestCServerConfig::resetFailures_data()
{
    QTest::addColumn<ResetFault>("fault");
    QTest::addColumn<QList<quint32>>("arrived");
    QTest::newRow("device unreachable") << ResetUnreachable << QList<quint32>{};
    QTest::newRow("reset refused") << ResetRefused << QList<quint32>{SimDevice::Restore};
    // The server answers the restore and then closes, so no reboot follows, and the dialog counts
    // this as a failure.
    QTest::newRow("closed before the reboot") << ResetClosed << QList<quint32>{SimDevice::Restore};
}

void TestCServerConfig::resetFailures()
{
    QFETCH(ResetFault, fault);
    QFETCH(QList<quint32>, arrived);

    if (fault == ResetRefused)
        m_server->script(SimFault::failWith(SimDevice::Restore, 1, false));
    if (fault == ResetClosed)
        m_server->script(SimFault::closeAfterReply(SimDevice::Restore));
    // QString() here means the simulated server; only the unreachable row gives another address.
    QPointer<CServerConfig> dialog = open(kReset, fault == ResetUnreachable ? ip(kNobody) : QString());
    click(dialog, "pushButton_OK");
    QCOMPARE(boxTexts(), QStringList{"重置配置失败"});
    QTRY_VERIFY(dialog.isNull());
    QVERIFY(m_exits.isEmpty());
    // In the unreachable row no command arrives, so zero commands are expected.
    QCOMPARE(settledCommands(m_server, arrived.size()), arrived);
}

VELMORANT_WIDGET_TEST_MAIN(TestCServerConfig)
#include "tst_cserverconfig.moc"
