// A camera's answer to a SOAP request, whatever it holds: parsed within the
// depth bound (a deeper one is refused, not recursed through) and read for
// a media address, profile tokens and a stream address.

#include "signals/onvifcodec.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Answers are cut off at 1 MiB.
    if (size > 1024 * 1024)
        return 0;
    // As the console has it: the body decoded as UTF-8.
    const QString answer = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    QDomDocument doc;
    QString error;
    const bool parsed = OnvifCodec::parse(answer, &doc, &error);
    if (parsed != !doc.documentElement().isNull() || parsed == !error.isEmpty())
        std::abort();
    QString media;
    OnvifCodec::mediaAddress(doc, &media);
    const QStringList tokens = OnvifCodec::profileTokens(doc);
    QString uri;
    OnvifCodec::streamUri(doc, &uri);
    OnvifCodec::findElement(doc, QStringLiteral("a"));
    // The same bytes read as a document that names its own encoding.
    QDomDocument raw;
    OnvifCodec::parse(QByteArray(reinterpret_cast<const char*>(data), int(size)), &raw);
    (void)tokens;
    return 0;
}
