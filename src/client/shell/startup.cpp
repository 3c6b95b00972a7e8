#include "shell/startup.h"

#include "common/logging.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>

void Startup::prepare()
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

bool Startup::translate()
{
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    // Lives as long as the application, which it is a child of.
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (!qt->load(QStringLiteral("qtbase_zh_CN"), folder) || !QCoreApplication::installTranslator(qt)) {
        qCWarning(lcShell) << "Qt's Chinese translation qtbase_zh_CN is not in" << folder
                           << "(Debian package qttranslations5-l10n); Qt's dialogs stay in English";
        delete qt;
        return false;
    }
    return true;
}
