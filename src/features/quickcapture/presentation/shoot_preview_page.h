#pragma once

#include "core/navigation/page_context.h"
#include "core/session/learner_watcher.h"
#include "features/quickcapture/domain/shoot_models.h"
#include "platform/geolocation.h"

#include <QByteArray>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine {

class ShootPhotoView;
class ShootPreviewPanel;

// The full-screen preview of a new photo: the picture on black, and a panel where the learner may
// record a place and saves the photo into today's log note or into a note of its own. After a
// save the photo log of that note takes the preview's place.
//
// The photo is the learner's who took it (`learner`): it is saved into their log only, and when
// another learner uses the application the preview closes with the photo unsaved, saying so.
class ShootPreviewPage final : public QWidget {
    Q_OBJECT
public:
    ShootPreviewPage(PageContext context, QByteArray bytes, LearnerKey learner, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ShootPreviewPage)

    ShootPhotoView* photoView() const { return _photo; }
    ShootPreviewPanel* panel() const { return _panel; }
    bool recordsLocation() const { return _recordLocation; }
    bool isSaving() const { return _saving; }
    bool isLocating() const { return _locating; }

    // Looks up the current position (once per page) and the place names there.
    QCoro::Task<> locate();
    QCoro::Task<> save(ShootMode mode);

Q_SIGNALS:
    void locateFinished();
    // A save failed; the preview stays.
    void saveFailed();

private:
    QCoro::Task<platform::LocationPermission> ensurePermission(std::shared_ptr<platform::Geolocation> geolocation);
    void showSnackBar(const QString& text);
    // Another learner uses the application: the photo is not shown to them.
    void learnerChanged();

    PageContext _context;
    QByteArray _bytes;
    LearnerKey _learner;
    LearnerWatcher _watcher;
    bool _closed = false;
    bool _recordLocation = false;
    bool _saving = false;
    bool _locating = false;
    std::optional<platform::GeoPosition> _position;
    ShootPhotoView* _photo = nullptr;
    ShootPreviewPanel* _panel = nullptr;
};

} // namespace kestrine
