/*
 * Loads the fontconfig aliases built into the program into the current configuration, once per
 * process.
 */
#include "shell/fontaliases.h"

#include "common/logging.h"
#include "fontaliasesconf.h" // generated: kFontAliasesConf, the .conf file's text

#include <QDebug>

#include <fontconfig/fontconfig.h>

bool FontAliases::install()
{
    // Runs once, on the first call; later calls return that result, a failure included, with no
    // retry.
    static const bool installed = [] {
        FcConfig* config = FcConfigGetCurrent();
        if (!config
            || !FcConfigParseAndLoadFromMemory(
                config, reinterpret_cast<const FcChar8*>(kFontAliasesConf), FcTrue)) {
            qCWarning(lcShell) << "字体别名加载失败";
            return false;
        }
        return true;
    }();
    return installed;
}
