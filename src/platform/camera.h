#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine::platform {

// The device camera: takes one photo. None when the learner cancelled or the device has no camera.
class Camera {
public:
    virtual ~Camera() = default;
    // `jpegQuality` 0 to 100; none keeps the camera's own encoding.
    virtual QCoro::Task<std::optional<QByteArray>> takePhoto(std::optional<int> jpegQuality) = 0;
};

// The camera of a desktop without one: it answers at once with no photo and shows nothing, so
// callers fall back to picking a picture file.
class UnavailableCamera final : public Camera {
public:
    QCoro::Task<std::optional<QByteArray>> takePhoto(std::optional<int>) override { co_return std::nullopt; }
};

} // namespace kestrine::platform
