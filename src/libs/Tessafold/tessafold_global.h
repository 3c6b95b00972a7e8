#pragma once

#include <QtCore/qglobal.h>

// Classes the console links against are exported; everything else stays
// private to the library (hidden visibility).
#if defined(TESSAFOLD_LIBRARY)
#  define TESSAFOLD_EXPORT Q_DECL_EXPORT
#else
#  define TESSAFOLD_EXPORT Q_DECL_IMPORT
#endif
