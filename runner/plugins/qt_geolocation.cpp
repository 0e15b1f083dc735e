#include "plugins/qt_geolocation.h"

#include "core/errors/app_failure.h"

#include <QCoreApplication>
#include <QGeoPositionInfoSource>

#include <qcoro/qcorosignal.h>

namespace kestrine::runner {

namespace {
const QString kNoService = QStringLiteral("没有可用的定位服务");
const QString kNoPosition = QStringLiteral("无法获取当前位置");
const QString kNoGeocoder = QStringLiteral("当前平台不支持地址解析");
} // namespace

QtGeolocation::QtGeolocation(QObject* parent) : QObject(parent)
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &QtGeolocation::shutDown);
    }
}

QtGeolocation::~QtGeolocation()
{
    delete _source.data();
}

void QtGeolocation::shutDown()
{
    delete _source.data();
    _sourceTried = false;
}

QGeoPositionInfoSource* QtGeolocation::source()
{
    if (!_source && !_sourceTried) {
        _sourceTried = true;
        _source = QGeoPositionInfoSource::createDefaultSource(this);
    }
    return _source;
}

QCoro::Task<platform::LocationPermission> QtGeolocation::checkPermission()
{
    co_return platform::LocationPermission::whileInUse;
}

QCoro::Task<platform::LocationPermission> QtGeolocation::requestPermission()
{
    co_return platform::LocationPermission::whileInUse;
}

QCoro::Task<platform::GeoPosition> QtGeolocation::currentPosition()
{
    QGeoPositionInfoSource* positions = source();
    if (!positions) {
        throw StateError(kNoService);
    }
    std::optional<QGeoPositionInfo> found;
    std::optional<QGeoPositionInfoSource::Error> failed;
    // Both answers end the one wait; the source reports its own timeout as an error.
    auto onPosition = connect(positions, &QGeoPositionInfoSource::positionUpdated, this,
                              [this, &found](const QGeoPositionInfo& info) {
                                  found = info;
                                  Q_EMIT lookupEnded();
                              });
    auto onError = connect(positions, &QGeoPositionInfoSource::errorOccurred, this,
                           [this, &failed](QGeoPositionInfoSource::Error error) {
                               failed = error;
                               Q_EMIT lookupEnded();
                           });
    positions->requestUpdate();
    // A source that cannot start answers before the request returns.
    if (!found && !failed) {
        co_await qCoro(this, &QtGeolocation::lookupEnded);
    }
    disconnect(onPosition);
    disconnect(onError);
    if (!found || !found->isValid()) {
        throw StateError(failed && *failed == QGeoPositionInfoSource::AccessError ? kNoService : kNoPosition);
    }
    co_return platform::GeoPosition{found->coordinate().latitude(), found->coordinate().longitude()};
}

QCoro::Task<QStringList> QtGeolocation::placeNames(platform::GeoPosition)
{
    throw StateError(kNoGeocoder);
    co_return {};
}

} // namespace kestrine::runner
