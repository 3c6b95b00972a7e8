/*
 * Maps simulated node numbers to loopback addresses in the block 127.<slot>.0.N and rewrites seed
 * text into that block; node and localise both go through nodeText, so they agree.
 */
#include "simaddress.h"

#include <QRegularExpression>

namespace SimAddress {

QHostAddress node(int n)
{
    return QHostAddress(nodeText(n));
}

QString nodeText(int n)
{
    bool ok = false;
    const int slot = qEnvironmentVariableIntValue("VELMORANT_SIM_SLOT", &ok);
    // An unset or unparsable slot, or one of 0 or 255 and up, falls back to 127.0.0.N; slot 4 and
    // node 7 give 127.4.0.7.
    const int second = (ok && slot > 0 && slot < 255) ? slot : 0;
    return QStringLiteral("127.%1.0.%2").arg(second).arg(n);
}

QString localise(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("\\b127\\.0\\.0\\.(\\d{1,3})\\b"));
    QString out;
    int last = 0;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        out += nodeText(m.captured(1).toInt());
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

} // namespace SimAddress
