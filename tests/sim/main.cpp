// velmorant-sim: the simulated installation as a program, for the demo.
// Usage: velmorant-sim <seed.json>

#include "siminstallation.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: velmorant-sim <seed.json>\n";
        return 2;
    }
    QJsonObject seed;
    QString error;
    SimInstallation installation;
    if (!SimInstallation::readSeedFile(args.at(1), &seed, &error) || !installation.load(seed, &error)
        || !installation.start(&error)) {
        err << "velmorant-sim: " << error << "\n";
        return 1;
    }
    err << "velmorant-sim: simulated installation running\n";
    err.flush();
    return app.exec();
}
