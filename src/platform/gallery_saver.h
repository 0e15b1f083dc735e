#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrine::platform {

struct GallerySaveResult {
    bool success = false;
    // Where the image was written, when it was.
    QString path;
    // Why it was not, in the system's words.
    QString error;
};

// Saves images into the user's picture gallery.
class GallerySaver {
public:
    virtual ~GallerySaver() = default;
    // `name` is a plain file name, with or without extension; empty lets the saver choose one.
    // An existing file is never replaced.
    virtual QCoro::Task<GallerySaveResult> saveImage(QByteArray bytes, QString name) = 0;
};

} // namespace kestrine::platform
