// The text dropped on a wall's grid, from any program: accepted only as an
// address that fits a cell and a channel of 1 to 255, and what is accepted
// reads back the same once written again.

#include "common/nodetext.h"

#include <QString>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    QString ip;
    int channel = -1;
    if (!NodeText::parse(text, &ip, &channel))
        return 0;
    if (ip.toUtf8().size() >= 20 || channel < 0 || channel > 254)
        std::abort();
    QString again;
    int againChannel = -1;
    if (!NodeText::parse(NodeText::make(ip, channel), &again, &againChannel) || again != ip
        || againChannel != channel)
        std::abort();
    return 0;
}
