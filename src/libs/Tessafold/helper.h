#pragma once

#include "tessafold_global.h"

#include <QBitArray>
#include <QByteArray>
#include <QList>
#include <QString>

class QFont;

// Text, number and network conversions shared by the library and the console.
class TESSAFOLD_EXPORT Helper
{
public:
    Helper() = delete;

    static bool isIP(const QString& text);
    static bool isMAC(const QString& text);
    // The first dotted IPv4 address inside the text, or an empty text.
    static QString parseIpv4(const QString& text);

    static QByteArray HexStrToByteArray(QString text);
    static QString ByteArrayToHexStr(const QByteArray& data);
    static QString DecimalToStrHex(int value, int width);
    static char ConvertHexChar(char c);

    static QString StrHexToStr(QString text);
    static int StrHexToDecimal(QString text);
    static int StrDecimalToDecimal(QString text);
    static int StrBinToDecimal(QString text);
    static QString StrHexToStrBin(QString text);
    static QString DecimalToStrBin1(int value);
    static QString DecimalToStrBin2(int value);
    static QString StrBinToStrHex(QString text);

    static void Sleep(int ms);
    static void Sleep2(int ms);

    static QString getXorEncryptDecrypt(QString text, char key);
    static bool checkAccessRight(QString text);
    static QString getElidedText(const QString& text, const QFont& font, int width);
    static bool copyFileToPath(QString source, QString target, bool overwrite);

    static QString ByteArrayToAsciiStr(QByteArray data);
    static QByteArray AsciiStrToByteArray(QString text);
    static QBitArray bytesToBits(const QByteArray& bytes);
    static QByteArray bitsToBytes(const QBitArray& bits);

    static QString getLimitString(QString text, int limit);
    static QString getHostIpAddress();
    static QList<int> getNumber(QString text);
    static QString getHostMacAddress();
    static bool DeviceOnLine(QString host, int port, int ms);
};
