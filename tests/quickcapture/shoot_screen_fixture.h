#pragma once

#include "features/quickcapture/presentation/shoot_bubble.h"
#include "features/quickcapture/quickcapture_providers.h"
#include "platform/camera.h"
#include "platform/file_selector.h"
#include "platform/geolocation.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/fake_file_selector.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <memory>

namespace kestrine {
class ShootLogPage;
class ShootPreviewPage;
} // namespace kestrine

namespace kestrine::test {

// A device without a camera, as here: every photo asked of it is none.
class CountingCamera final : public platform::Camera {
public:
    int taken = 0;
    QCoro::Task<std::optional<QByteArray>> takePhoto(std::optional<int>) override
    {
        ++taken;
        co_return std::nullopt;
    }
};

// Location granted, a position, and no reverse geocoder, as on this platform.
class DesktopGeolocation final : public platform::Geolocation {
public:
    platform::LocationPermission permission = platform::LocationPermission::whileInUse;
    int positions = 0;
    QCoro::Task<platform::LocationPermission> checkPermission() override { co_return permission; }
    QCoro::Task<platform::LocationPermission> requestPermission() override { co_return permission; }
    QCoro::Task<platform::GeoPosition> currentPosition() override;
    QCoro::Task<QStringList> placeNames(platform::GeoPosition) override;
};

// The application in the phone layout over a temporary storage root, with a fixed clock, the
// camera-less device, a gallery and the desktop geolocation.
class ShootScreenTest : public ::testing::Test {
protected:
    void start(QSize size = QSize(400, 800));
    void TearDown() override;

    ShootBubble* bubble() const;
    ShootPreviewPage* preview() const;
    ShootLogPage* logPage() const;
    // A picture file for the gallery to hand over.
    QString writePhoto(const QString& name, QColor color) const;
    void tapBubble();
    // Taps the bubble with a photo in the gallery and waits for the preview.
    void openPreview();
    // Drags the bubble by `delta` (global pixels), in one press, one move and one release.
    void dragBubble(QPointF delta);
    void click(QWidget* widget);
    QString snackBarText() const;
    void shoot(const QString& name);

    TemporaryStorage storage;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<CountingCamera> camera = std::make_shared<CountingCamera>();
    std::shared_ptr<FakeFileSelector> gallery = std::make_shared<FakeFileSelector>();
    std::shared_ptr<DesktopGeolocation> geolocation = std::make_shared<DesktopGeolocation>();
    std::unique_ptr<AppHarness> harness;
};

} // namespace kestrine::test
