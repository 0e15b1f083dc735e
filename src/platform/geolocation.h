#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kestrine::platform {

enum class LocationPermission { denied, deniedForever, whileInUse, always, unableToDetermine };

struct GeoPosition {
    double latitude = 0;
    double longitude = 0;
};

// Location permission, the current position and place names at a position.
class Geolocation {
public:
    virtual ~Geolocation() = default;
    virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // Medium accuracy; fails with the reason when no position can be had.
    virtual QCoro::Task<GeoPosition> currentPosition() = 0;
    // Place names at the position, most specific first; fails where the platform has no reverse
    // geocoder.
    virtual QCoro::Task<QStringList> placeNames(GeoPosition position) = 0;
};

} // namespace kestrine::platform
