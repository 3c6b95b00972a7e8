// velmorant-sim: the simulated installation as a program, for the demo.
// Usage: velmorant-sim <seed.json>

#include "siminstallation.h"

#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    // Preview frames are drawn with fonts, which need a GUI application;
    // nothing is shown, so the offscreen platform serves.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: velmorant-sim <seed.json>\n";
        return 2;
    }
    QJsonObject seed;
    QString error;
    SimInstallation installation;
    installation.setUpForDemo();
    if (!SimInstallation::readSeedFile(args.at(1), &seed, &error) || !installation.load(seed, &error)
        || !installation.start(&error)) {
        err << "velmorant-sim: " << error << "\n";
        return 1;
    }
    err << "velmorant-sim: simulated installation running\n";
    err.flush();
    return app.exec();
}
