#pragma once

#include "platform/geolocation.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QGeoPositionInfoSource;

namespace kestrine::runner {

class PositionLookup;

// Positions from QtPositioning's default source. Qt has no location permission of its own here, so
// the desktop's location service decides; there is no reverse geocoder on this platform.
class QtGeolocation final : public QObject, public platform::Geolocation {
    Q_OBJECT
public:
    // Makes the position source, parented to the given object; null when there is none.
    using SourceFactory = std::function<QGeoPositionInfoSource*(QObject* parent)>;

    explicit QtGeolocation(QObject* parent = nullptr);
    explicit QtGeolocation(SourceFactory makeSource, QObject* parent = nullptr);
    ~QtGeolocation() override;
    Q_DISABLE_COPY_MOVE(QtGeolocation)

    QCoro::Task<platform::LocationPermission> checkPermission() override;
    QCoro::Task<platform::LocationPermission> requestPermission() override;
    // Callers that ask while a lookup runs wait for that one and all get its answer.
    QCoro::Task<platform::GeoPosition> currentPosition() override;
    QCoro::Task<QStringList> placeNames(platform::GeoPosition position) override;

    // Fails the lookup in progress and lets the position source go; runs when the program quits.
    // A later call makes a new source.
    void shutDown();

private:
    QGeoPositionInfoSource* source();
    void endLookup(const std::optional<platform::GeoPosition>& position, const QString& failure);

    SourceFactory _makeSource;
    QPointer<QGeoPositionInfoSource> _source;
    bool _sourceTried = false;
    std::shared_ptr<PositionLookup> _pending;
};

} // namespace kestrine::runner
