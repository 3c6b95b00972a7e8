/*
 * Sets Qt's high-DPI attributes before the application object exists, installs Qt's Chinese
 * translation once it does, and writes the build platform to the log.
 */
#include "shell/startup.h"

#include "common/logging.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QSysInfo>
#include <QTranslator>

void Startup::prepare()
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

bool Startup::translate()
{
    // The application object must already exist here, since the translator is made its child.
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    // Lives as long as the application, which it is a child of.
    auto* qt = new QTranslator(QCoreApplication::instance());
    // A failed load or install deletes the translator, so the application never keeps one that is
    // not installed.
    if (!qt->load(QStringLiteral("qtbase_zh_CN"), folder) || !QCoreApplication::installTranslator(qt)) {
        qCWarning(lcShell) << "Qt's Chinese translation qtbase_zh_CN is not in" << folder
                           << "(Debian package qttranslations5-l10n); Qt's dialogs stay in English";
        delete qt;
        return false;
    }
    return true;
}

QString Startup::platform()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("Q_OS_WIN");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("Q_OS_MACOS");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Q_OS_LINUX");
#else
    // On any other platform this is the running kernel's name from QSysInfo, not a macro name.
    return QSysInfo::kernelType();
#endif
}

void Startup::logPlatform()
{
    qCDebug(lcShell).noquote() << platform();
}
