#pragma once

#include "platform/camera.h"
#include "platform/file_selector.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

enum class ImageSource { camera, gallery };

struct PickedImage {
    QByteArray bytes;
    // The file's name; empty for a photo from the camera.
    QString name;
};

// One picture from the camera or from the gallery (the platform's open-file dialog for pictures),
// its bytes as stored. None when the learner cancelled or the source has nothing to give; a file
// that cannot be read fails with a FileSystemError.
class ImagePicker final {
public:
    ImagePicker(std::shared_ptr<platform::Camera> camera, std::shared_ptr<platform::FileSelector> selector)
        : _camera(std::move(camera))
        , _selector(std::move(selector))
    {
    }

    QCoro::Task<std::optional<PickedImage>> pickImage(ImageSource source, std::optional<int> jpegQuality) const;

private:
    std::shared_ptr<platform::Camera> _camera;
    std::shared_ptr<platform::FileSelector> _selector;
};

} // namespace kestrine
