/*
 * One call teaches Qt's meta-type system the reference spelling queued connections see.
 */
#include "imagemetatype.h"

#include <QImage>
#include <QMetaType>

void registerImageReferenceType()
{
    // Naming QImage again under this spelling makes it an alias, not a separate type.
    qRegisterMetaType<QImage>("QImage &");
}
