#pragma once

// Picture frames reach the window views and preview tiles as
// sendImage(QImage&) deliveries of the picture clients. For a receiver that
// takes them queued, the type name "QImage &" must be known to the
// meta-type system, as an alias of QImage, before the first picture client
// exists. The operation screen calls this when it is built; tests and
// harnesses call it too.
void registerImageReferenceType();
