#include "simaddress.h"

namespace SimAddress {

QHostAddress node(int n)
{
    return QHostAddress(nodeText(n));
}

QString nodeText(int n)
{
    bool ok = false;
    const int slot = qEnvironmentVariableIntValue("VELMORANT_SIM_SLOT", &ok);
    const int second = (ok && slot > 0 && slot < 255) ? slot : 0;
    return QStringLiteral("127.%1.0.%2").arg(second).arg(n);
}

} // namespace SimAddress
