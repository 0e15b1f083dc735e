/*
 * Turns the bytes of a new photo into a stored capture, with an optional place name beside them.
 * The panel's signals start two coroutines, one for the lookup and one for the save, each with its
 * own flag that turns away a second start while the first runs. Both hold a QPointer to the page
 * and test it after a wait before they touch a widget, because the page can be closed meanwhile. A
 * change of learner closes the page and keeps a save that ends later from navigating.
 */
#include "features/quickcapture/presentation/shoot_preview_page.h"

#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/navigation/navigator.h"
#include "core/platform/platform_providers.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "core/text/text_util.h"
#include "features/auth/auth_providers.h"
#include "features/notes/notes_providers.h"
#include "features/quickcapture/presentation/quickcapture_style.h"
#include "features/quickcapture/presentation/shoot_log_page.h"
#include "features/quickcapture/presentation/shoot_photo_view.h"
#include "features/quickcapture/presentation/shoot_preview_panel.h"
#include "features/quickcapture/quickcapture_providers.h"
#include "shared/images/image_decoding.h"
#include "shared/widgets/overlay_host.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace kestrine {

namespace {

using platform::LocationPermission;

const QString kShootPreviewPermissionDenied = QStringLiteral("需要位置权限才能在日志中自动记录地点");
const QString kShootPreviewPermissionForever = QStringLiteral("位置权限被永久拒绝，请到系统设置中开启");
const QString kShootPreviewLocateFailed = QStringLiteral("获取位置失败：");
const QString kShootPreviewSaveFailed = QStringLiteral("保存失败：");
const QString kShootPreviewNoGeolocation = QStringLiteral("定位服务不可用");
const QString kShootPreviewLearnerChanged = QStringLiteral("登录的账号已切换，这张照片未保存");

} // namespace

ShootPreviewPage::ShootPreviewPage(PageContext context, QByteArray bytes, LearnerKey learner, QWidget* parent)
    : QWidget(parent)
    , _context(context)
    , _bytes(std::move(bytes))
    , _learner(std::move(learner))
{
    setObjectName(QStringLiteral("shootPreviewPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#shootPreviewPage { background: %1; }")
                      .arg(quickcapture_style::color(quickcapture_style::kPreviewBackground).name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _photo = new ShootPhotoView(decodeImageWithin(_bytes), this);
    column->addWidget(_photo, 1);
    _panel = new ShootPreviewPanel(this);
    column->addWidget(_panel);

    if (_context.container) {
        // The choice of the learner who took the photo.
        _recordLocation = _context.container->read(shootSettingsProvider(_learner)).autoLocation;
    }
    // The panel blocks the switch's signal here, so the stored choice does not come back as a
    // toggle.
    _panel->setRecordLocation(_recordLocation);
    connect(_panel, &ShootPreviewPanel::recordLocationToggled, this, [this](bool on) { _recordLocation = on; });
    connect(_panel, &ShootPreviewPanel::locateClicked, this, [this] { locate(); });
    connect(_panel, &ShootPreviewPanel::discardClicked, this, [this] {
        if (_context.navigator) {
            _context.navigator->pop();
        }
    });
    connect(_panel, &ShootPreviewPanel::addTodayClicked, this, [this] { save(ShootMode::dailyMerge); });
    connect(_panel, &ShootPreviewPanel::singleClicked, this, [this] { save(ShootMode::single); });
    // Queued, so the lookup begins from the event loop once the constructor has returned. Qt drops
    // the call if the page is destroyed first.
    if (_recordLocation) {
        QMetaObject::invokeMethod(
            this, [this] { locate(); }, Qt::QueuedConnection);
    }
    if (_context.container) {
        // The callback hides _photo, so the watcher is set up after the child widgets exist.
        _watcher = LearnerWatcher(*_context.container, this, [this] { learnerChanged(); });
    }
}

// Runs its steps once: _closed turns away a second change and also tells save() not to put the
// photo log in the navigator. The decoded picture in _photo is separate from _bytes, so clearing
// the bytes alone would leave it on screen.
void ShootPreviewPage::learnerChanged()
{
    if (_closed) {
        return;
    }
    _closed = true;
    _bytes.clear();
    _photo->hide();
    showSnackBar(kShootPreviewLearnerChanged);
    if (_context.navigator) {
        _context.navigator->pop();
    }
}

void ShootPreviewPage::showSnackBar(const QString& text)
{
    // A context without overlays falls back to the host found from this widget; with neither, the
    // message is dropped.
    OverlayHost* overlays = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (overlays) {
        overlays->showSnackBar(text, SnackBarOptions { std::chrono::milliseconds(4000), std::nullopt, std::nullopt });
    }
}

// Asks the learner only when the first check says denied; deniedForever goes straight to its own
// message. The shared pointer is taken by value, which keeps the service alive across both waits.
// The answer is returned even when the page is gone, and then no message is shown.
QCoro::Task<LocationPermission> ShootPreviewPage::ensurePermission(std::shared_ptr<platform::Geolocation> geolocation)
{
    QPointer<ShootPreviewPage> self(this);
    auto checking = geolocation->checkPermission();
    LocationPermission permission = co_await std::move(checking);
    if (permission == LocationPermission::denied) {
        auto requesting = geolocation->requestPermission();
        permission = co_await std::move(requesting);
    }
    if (self && permission == LocationPermission::denied) {
        showSnackBar(kShootPreviewPermissionDenied);
    } else if (self && permission == LocationPermission::deniedForever) {
        showSnackBar(kShootPreviewPermissionForever);
    }
    co_return permission;
}

// A refused permission is no failure here: ensurePermission() has already told the learner, and
// the code falls through to put the locate button back. locateFinished follows success, refusal
// and error alike, but not a call turned away at the top or a page that is gone.
QCoro::Task<> ShootPreviewPage::locate()
{
    if (_locating || !_context.container) {
        co_return;
    }
    QPointer<ShootPreviewPage> self(this);
    _locating = true;
    _panel->setLocating(true);
    std::exception_ptr failure;
    try {
        const std::shared_ptr<platform::Geolocation> geolocation = _context.container->read(geolocationProvider);
        if (!geolocation) {
            throw StateError(kShootPreviewNoGeolocation);
        }
        auto asking = ensurePermission(geolocation);
        const LocationPermission permission = co_await std::move(asking);
        if (permission == LocationPermission::whileInUse || permission == LocationPermission::always) {
            if (!self) {
                co_return;
            }
            // A position once found serves later clicks, which only ask for the names again. A
            // failed attempt leaves it empty, so the next click tries anew.
            if (!_position) {
                auto finding = geolocation->currentPosition();
                const platform::GeoPosition position = co_await std::move(finding);
                if (!self) {
                    co_return;
                }
                _position = position;
            }
            auto naming = geolocation->placeNames(*_position);
            const QStringList names = co_await std::move(naming);
            // Names A, B and C give "A B" and replace what the field held; an empty list leaves
            // the learner's text alone.
            if (self && !names.isEmpty()) {
                // The most specific names first, as the geocoder gives them.
                _panel->placeField()->setText(names.mid(0, 2).join(QStringLiteral(" ")));
            }
        }
    } catch (...) {
        // Kept until after the block, so the page is tested before the message is shown.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        showSnackBar(kShootPreviewLocateFailed + errorText(failure));
    }
    _locating = false;
    _panel->setLocating(false);
    Q_EMIT locateFinished();
}

QCoro::Task<> ShootPreviewPage::save(ShootMode mode)
{
    if (_saving || !_context.container) {
        co_return;
    }
    QPointer<ShootPreviewPage> self(this);
    // A local copy, because the refresh after the store call runs even when the page no longer
    // exists.
    ProviderContainer* container = _context.container;
    Navigator* navigator = _context.navigator;
    _saving = true;
    _panel->setSaving(true);
    // The capture is the learner's who took the photo: their user id, even when another learner holds
    // the session by the time it is stored; a learner who has left saves nothing more.
    const LearnerKey key = _learner;
    const AccountGuard learner = key.guard();
    const std::optional<QString> userId = learner.userIdColumn();
    std::optional<ShootResult> result;
    std::exception_ptr failure;
    try {
        // Inside the try, so an exception from this check is reported in the same way as a storage
        // failure.
        learner.requireToWrite();
        auto storing = container->future(shootStoreProvider);
        const std::shared_ptr<ShootStore> store = co_await std::move(storing);
        if (!self) {
            co_return;
        }
        const QString typed = text::trim(_panel->placeField()->text());
        // The switch decides as well as the text: a lookup that ends after the switch was turned
        // off still fills the hidden field, and that place must not be stored.
        const std::optional<QString> place
            = _recordLocation && !typed.isEmpty() ? std::optional<QString>(typed) : std::nullopt;
        // The style is read now: one changed on the settings page meanwhile applies.
        const ShootStyle style = container->read(shootSettingsProvider(key)).style;
        const QDateTime now = container->read(clockProvider)->now();
        auto capturing = store->captureImage(place, _bytes, mode, now, style, userId);
        result = co_await std::move(capturing);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure gives the buttons back, so the learner can try the same photo again. If the page
    // is gone there is nobody to tell, and the refresh below is skipped because nothing was
    // reported as stored.
    if (failure) {
        if (self) {
            showSnackBar(kShootPreviewSaveFailed + errorText(failure));
            _saving = false;
            _panel->setSaving(false);
            Q_EMIT saveFailed();
        }
        co_return;
    }
    // The first photo of a day can turn the answer "no log" into an id, so the cached answer is
    // dropped. The key is that of the photo's learner, not of whoever holds the session now.
    container->invalidate(todayShootLogProvider(key));
    container->notifier(notesRefreshCounter).bump();
    if (self && navigator && !_closed) {
        const QString docId = result->docId;
        // The builder copies the id and captures nothing of this page, whose place the log takes.
        navigator->replaceView([docId](const PageContext& context) { return new ShootLogPage(context, docId); });
    }
}

} // namespace kestrine
