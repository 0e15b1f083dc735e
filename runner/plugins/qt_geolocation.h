#pragma once

#include "platform/geolocation.h"

#include <QObject>
#include <QPointer>

class QGeoPositionInfoSource;

namespace kestrine::runner {

// Positions from QtPositioning's default source. Qt has no location permission of its own here, so
// the desktop's location service decides; there is no reverse geocoder on this platform.
class QtGeolocation final : public QObject, public platform::Geolocation {
    Q_OBJECT
public:
    explicit QtGeolocation(QObject* parent = nullptr);
    ~QtGeolocation() override;
    Q_DISABLE_COPY_MOVE(QtGeolocation)

    QCoro::Task<platform::LocationPermission> checkPermission() override;
    QCoro::Task<platform::LocationPermission> requestPermission() override;
    QCoro::Task<platform::GeoPosition> currentPosition() override;
    QCoro::Task<QStringList> placeNames(platform::GeoPosition position) override;

Q_SIGNALS:
    void lookupEnded();

private:
    QGeoPositionInfoSource* source();
    void shutDown();

    QPointer<QGeoPositionInfoSource> _source;
    bool _sourceTried = false;
};

} // namespace kestrine::runner
