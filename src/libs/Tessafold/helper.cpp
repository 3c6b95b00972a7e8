#include "helper.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QWaitCondition>

namespace {

const char* const kControlNames[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT", "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

int weightOf(QChar c)
{
    return (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5) ? 2 : 1;
}

} // namespace

bool Helper::isIP(const QString& text)
{
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol;
}

bool Helper::isMAC(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^([A-Fa-f0-9]{2}[-,:]){5}[A-Fa-f0-9]{2}$"));
    return re.match(text).hasMatch();
}

QString Helper::parseIpv4(const QString& text)
{
    if (text.isEmpty())
        return QString();
    // Dotted octets standing on their own, so that the digits of a password
    // in "rtsp://user:12345678@host" never join the address.
    static const QRegularExpression re(QStringLiteral(
        "(?<![0-9])((25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}"
        "(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)(?![0-9])"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(0) : QString();
}

char Helper::ConvertHexChar(char c)
{
    if (c >= '0' && c <= '9')
        return char(c - '0');
    if (c >= 'A' && c <= 'F')
        return char(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return char(c - 'a' + 10);
    return -1;
}

QByteArray Helper::HexStrToByteArray(QString text)
{
    QByteArray out;
    out.reserve(text.size() / 2);
    const int len = text.size();
    int i = 0;
    while (i < len) {
        if (text.at(i) == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        if (i == len - 1)
            break;
        const ushort a = text.at(i).unicode();
        const ushort b = text.at(i + 1).unicode();
        const int hi = ConvertHexChar(a > 255 ? 0 : char(a));
        const int lo = ConvertHexChar(b > 255 ? 0 : char(b));
        out.append(char((hi * 16 + lo) & 0xFF));
        i += 2;
    }
    return out;
}

QString Helper::ByteArrayToHexStr(const QByteArray& data)
{
    return QString::fromLatin1(data.toHex(' ').toUpper());
}

QString Helper::DecimalToStrHex(int value, int width)
{
    return QString::number(value, 16).rightJustified(width, QLatin1Char('0'));
}

QString Helper::StrHexToStr(QString text)
{
    const QByteArray bytes = HexStrToByteArray(text);
    const int nul = bytes.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
}

int Helper::StrHexToDecimal(QString text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 16);
    return ok ? v : 0;
}

int Helper::StrDecimalToDecimal(QString text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

int Helper::StrBinToDecimal(QString text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 2);
    return ok ? v : 0;
}

QString Helper::StrHexToStrBin(QString text)
{
    const int v = StrHexToDecimal(text) & 0xFF;
    return QString::number(v, 2).rightJustified(8, QLatin1Char('0'));
}

QString Helper::DecimalToStrBin1(int value)
{
    return QString::number(value, 2).rightJustified(8, QLatin1Char('0'));
}

QString Helper::DecimalToStrBin2(int value)
{
    return QString::number(value, 2).rightJustified(16, QLatin1Char('0'));
}

QString Helper::StrBinToStrHex(QString text)
{
    const QString bits = text.rightJustified(8, QLatin1Char('0')).left(8);
    int value = 0;
    for (QChar c : bits)
        value = value * 2 + (c == QLatin1Char('1') ? 1 : 0);
    return DecimalToStrHex(value, 2);
}

void Helper::Sleep(int ms)
{
    const QDeadlineTimer deadline(ms);
    QEventLoop loop;
    while (!deadline.hasExpired()) {
        const int slice = int(qMin<qint64>(100, deadline.remainingTime()));
        if (slice <= 0)
            break;
        QTimer::singleShot(slice, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void Helper::Sleep2(int ms)
{
    QMutex mutex;
    QWaitCondition cond;
    mutex.lock();
    cond.wait(&mutex, ulong(qMax(0, ms)));
    mutex.unlock();
}

QString Helper::getXorEncryptDecrypt(QString text, char key)
{
    QByteArray bytes = text.toLatin1();
    for (char& b : bytes)
        b = char(b ^ key);
    const int nul = bytes.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
}

bool Helper::checkAccessRight(QString)
{
    return true;
}

QString Helper::getElidedText(const QString& text, const QFont& font, int width)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

bool Helper::copyFileToPath(QString source, QString target, bool overwrite)
{
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (target == source)
        return true;
    if (!QFileInfo::exists(source))
        return false;
    if (overwrite && QFileInfo::exists(target))
        QFile::remove(target);
    return QFile::copy(source, target);
}

QString Helper::ByteArrayToAsciiStr(QByteArray data)
{
    QString out;
    for (char ch : data) {
        const uchar b = uchar(ch);
        if (b < 32)
            out += QLatin1Char('\\') + QLatin1String(kControlNames[b]);
        else if (b == 127)
            out += QStringLiteral("\\x7F");
        else if (b == '\\')
            out += QStringLiteral("\\x5C");
        else if (b > 32 && b < 127)
            out += QLatin1Char(char(b));
        else
            out += QStringLiteral("\\x") + QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return out.trimmed();
}

QByteArray Helper::AsciiStrToByteArray(QString text)
{
    QByteArray out;
    const int len = text.size();
    int i = 0;
    auto isHex = [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    };
    while (i < len) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= len) {
            out.append(c.toLatin1());
            ++i;
            continue;
        }
        const QChar next = text.at(i + 1);
        if (next == QLatin1Char('\\')) {
            out.append('\\');
            i += 2;
            continue;
        }
        if (next == QLatin1Char('x') && i + 3 < len && isHex(text.at(i + 2))
            && isHex(text.at(i + 3))) {
            out.append(char(text.mid(i + 2, 2).toInt(nullptr, 16)));
            i += 4;
            continue;
        }
        // Longest control abbreviation first ("SOH" before "SO").
        int code = -1;
        int nameLen = 0;
        for (int k = 0; k < 32; ++k) {
            const QLatin1String name(kControlNames[k]);
            if (name.size() > nameLen && text.midRef(i + 1, name.size()) == name) {
                code = k;
                nameLen = name.size();
            }
        }
        if (code >= 0) {
            out.append(char(code));
            i += 1 + nameLen;
            continue;
        }
        out.append('\\');
        ++i;
    }
    return out;
}

QBitArray Helper::bytesToBits(const QByteArray& bytes)
{
    QBitArray bits(bytes.size() * 8);
    for (int i = 0; i < bytes.size(); ++i)
        for (int b = 0; b < 8; ++b)
            bits.setBit(i * 8 + b, (uchar(bytes.at(i)) >> (7 - b)) & 1);
    return bits;
}

QByteArray Helper::bitsToBytes(const QBitArray& bits)
{
    QByteArray bytes((bits.size() + 7) / 8, '\0');
    for (int i = 0; i < bits.size(); ++i)
        if (bits.testBit(i))
            bytes[i / 8] = char(uchar(bytes.at(i / 8)) | (1 << (7 - (i % 8))));
    return bytes;
}

QString Helper::getLimitString(QString text, int limit)
{
    int weight = 0;
    for (int i = 0; i < text.size(); ++i) {
        weight += weightOf(text.at(i));
        if (weight > limit)
            return text.left(i);
    }
    return text;
}

QString Helper::getHostIpAddress()
{
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress& a : addresses) {
        if (a != QHostAddress::LocalHost && a.toIPv4Address() != 0)
            return a.toString();
    }
    return QHostAddress(QHostAddress::LocalHost).toString();
}

QList<int> Helper::getNumber(QString text)
{
    static const QRegularExpression re(QStringLiteral("(\\d+)"));
    QList<int> out;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext())
        out.append(it.next().captured(1).toInt());
    return out;
}

QString Helper::getHostMacAddress()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& nif : interfaces) {
        const auto f = nif.flags();
        if (f.testFlag(QNetworkInterface::IsUp) && f.testFlag(QNetworkInterface::IsRunning)
            && !f.testFlag(QNetworkInterface::IsLoopBack))
            return nif.hardwareAddress();
    }
    return QString();
}

bool Helper::DeviceOnLine(QString host, int port, int ms)
{
    QTcpSocket socket;
    socket.connectToHost(host, quint16(port));
    const bool up = socket.waitForConnected(ms);
    socket.abort();
    return up;
}
