/*
 * Defines the library's three log categories and renders a frame for the logs in full hex, as its
 * head only, or as a byte count.
 */
#include "tessafoldlogging.h"

#include "helper.h"

// Frame dumps cost a hex conversion per byte; nobody wants them unasked.
Q_LOGGING_CATEGORY(lcTessafoldFrames, "tessafold.frames", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTessafoldLink, "tessafold.link")
Q_LOGGING_CATEGORY(lcTessafold, "tessafold")

QString frameDump(const QByteArray& data, TessafoldManage::LogForm form)
{
    switch (form) {
    case TessafoldManage::LogForm::Full:
        return Helper::ByteArrayToHexStr(data);
    case TessafoldManage::LogForm::HeadOnly:
        // Twelve bytes keep the length, seq and command words and drop whatever follows them.
        return Helper::ByteArrayToHexStr(data.left(12)) + QStringLiteral(" ...");
    case TessafoldManage::LogForm::CountOnly:
        break;
    }
    return QStringLiteral("(%1 bytes)").arg(data.size());
}
