#pragma once

#include "core/navigation/page_context.h"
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
class ShootPreviewPage final : public QWidget {
    Q_OBJECT
public:
    ShootPreviewPage(PageContext context, QByteArray bytes, QWidget* parent = nullptr);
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

    PageContext _context;
    QByteArray _bytes;
    bool _recordLocation = false;
    bool _saving = false;
    bool _locating = false;
    std::optional<platform::GeoPosition> _position;
    ShootPhotoView* _photo = nullptr;
    ShootPreviewPanel* _panel = nullptr;
};

} // namespace kestrine
