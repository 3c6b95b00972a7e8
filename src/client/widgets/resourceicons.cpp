#include "widgets/resourceicons.h"

#include <QHash>

QIcon ResourceIcons::icon(const QString& path)
{
    // A handful of files; kept until the process ends.
    static QHash<QString, QIcon> loaded;
    auto it = loaded.find(path);
    if (it == loaded.end())
        it = loaded.insert(path, QIcon(path));
    return it.value();
}
