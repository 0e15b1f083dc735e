#pragma once

#include "platform/gallery_saver.h"

namespace kestrine::runner {

// The picture gallery is the user's pictures folder; images are written there off the UI thread.
class PicturesGallerySaver final : public platform::GallerySaver {
public:
    // An empty folder means the user's pictures folder at the time of each save.
    explicit PicturesGallerySaver(QString folder = {});

    QCoro::Task<platform::GallerySaveResult> saveImage(QByteArray bytes, QString name) override;

    // Writes `bytes` into `folder` under `name` (or a generated name), beside an existing file of the
    // same name rather than over it.
    static platform::GallerySaveResult save(const QString& folder, const QByteArray& bytes, const QString& name);

private:
    QString _folder;
};

} // namespace kestrine::runner
