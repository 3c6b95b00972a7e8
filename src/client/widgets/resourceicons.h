#pragma once

#include <QIcon>
#include <QString>

// The icons of tree and list items, loaded once per file. Trees are built
// anew at every refresh; an icon made afresh each time is a new pixmap, and
// every new pixmap leaves scaled copies in Qt's pixmap cache that no later
// paint can use. Shared icons keep the cache to one copy per size.
class ResourceIcons
{
public:
    // The icon of a resource file such as ":/icons/folder.png". GUI thread only.
    static QIcon icon(const QString& path);
};
