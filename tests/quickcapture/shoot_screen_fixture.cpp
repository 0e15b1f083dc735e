/*
 * Runs the application for the screen tests and acts on it as a finger would: start builds it over
 * a temporary storage root with test devices, the finders look up the bubble and the pages, and
 * the input helpers tap, drag and click. The finders search anew on each call, because changing
 * tabs or pages can replace the widgets, and they give null when nothing is found. Taps, drags and
 * clicks settle the harness before they return.
 */
#include "quickcapture/shoot_screen_fixture.h"

#include "app/app_router.h"
#include "app/app_shell.h"
#include "app/app_theme.h"
#include "app/routing/router_view.h"
#include "app/vellumix_app.h"
#include "core/errors/app_failure.h"
#include "core/persistence/persistence_providers.h"
#include "core/platform/platform_providers.h"
#include "core/providers/clock_provider.h"
#include "core/session/file_dialog_providers.h"
#include "features/quickcapture/presentation/shoot_log_page.h"
#include "features/quickcapture/presentation/shoot_preview_page.h"
#include "shared/widgets/overlay_host.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

namespace kestrine::test {

QCoro::Task<platform::GeoPosition> DesktopGeolocation::currentPosition()
{
    ++positions;
    co_return platform::GeoPosition { 30.25, 120.16 };
}

QCoro::Task<QStringList> DesktopGeolocation::placeNames(platform::GeoPosition)
{
    // The unreachable co_return makes this function a coroutine, so the error is held in the task
    // and thrown where it is awaited. Without it the call itself would throw.
    throw StateError(QStringLiteral("此平台没有地址解析"));
    co_return QStringList();
}

void ShootScreenTest::start(QSize size)
{
    AppTheme::light().apply(*qApp);
    // The fixture keeps its own pointers to the clock and the devices, so a test can change the
    // next gallery file or the permission while the application runs.
    harness = std::make_unique<AppHarness>(
        std::vector<ProviderOverride> {
            storage.override(),
            fixedSession(SessionSnapshot::local()),
            clockProvider.overrideWithValue(clock),
            cameraProvider.overrideWithValue(camera),
            fileSelectorProvider.overrideWithValue(gallery),
            geolocationProvider.overrideWithValue(geolocation),
        },
        size);
    harness->settle();
}

void ShootScreenTest::TearDown()
{
    if (!harness) {
        return;
    }
    // Closed while this test's storage root is still there: a close left to the container's
    // disposal would run on in the next test, against another root.
    const std::shared_ptr<AppDatabase> db = harness->container().read(appDatabaseProvider);
    await(db->close());
    harness.reset();
}

ShootBubble* ShootScreenTest::bubble() const
{
    auto* shell = qobject_cast<AppShell*>(harness->app().routerView()->shellWidget());
    return shell ? qobject_cast<ShootBubble*>(shell->shootBubble()) : nullptr;
}

ShootPreviewPage* ShootScreenTest::preview() const
{
    return harness->app().findChild<ShootPreviewPage*>();
}

ShootLogPage* ShootScreenTest::logPage() const
{
    return harness->app().findChild<ShootLogPage*>();
}

QString ShootScreenTest::writePhoto(const QString& name, QColor color) const
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(color);
    for (int y = 0; y < 240; y += 40) {
        // Every other row of squares starts 40 further right: y = 40 gives 40, y = 80 gives 0. The
        // last square of a shifted row starts at 280 and ends at 319, just inside the image.
        for (int x = (y / 40) % 2 * 40; x < 320; x += 80) {
            for (int dy = 0; dy < 40; ++dy) {
                for (int dx = 0; dx < 40; ++dx) {
                    image.setPixelColor(x + dx, y + dy, color.darker(130));
                }
            }
        }
    }
    const QString path = storage.path(name);
    image.save(path, "JPG");
    return path;
}

void ShootScreenTest::tapBubble()
{
    ShootBubble* target = bubble();
    ASSERT_NE(target, nullptr);
    // A fixed point and not the widget's centre: it is the middle of the 56 pixel bubble and stays
    // there when the badge makes the widget taller.
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(28, 28));
    harness->settle();
}

void ShootScreenTest::openPreview()
{
    // The file has to be waiting before the tap, as the camera returns no photo and the gallery is
    // asked next.
    gallery->next = writePhoto(QStringLiteral("photo.jpg"), Qt::darkCyan);
    tapBubble();
    ASSERT_TRUE(waitUntil([&] { return preview() != nullptr; }));
}

void ShootScreenTest::dragBubble(QPointF delta)
{
    ShootBubble* target = bubble();
    ASSERT_NE(target, nullptr);
    const QPointF local(28, 28);
    const QPointF global = target->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(target, &press);
    // A move has no button of its own, so the left one appears only as held down; on release it is
    // the other way round.
    QMouseEvent move(QEvent::MouseMove, local + delta, global + delta, Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local + delta, global + delta, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(target, &release);
    harness->settle();
}

void ShootScreenTest::click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    harness->settle();
}

QString ShootScreenTest::snackBarText() const
{
    return harness->app().overlays()->currentSnackBarText();
}

void ShootScreenTest::shoot(const QString& name)
{
    const QByteArray dir = qgetenv("KESTRINE_SCREENSHOT_DIR");
    // Pictures are saved only when the variable names a folder, so ordinary runs write none.
    if (dir.isEmpty()) {
        return;
    }
    harness->settle();
    harness->app().grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
}

} // namespace kestrine::test
