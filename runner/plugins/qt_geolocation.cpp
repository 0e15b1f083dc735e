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

// One request to the position source. Its waiters hold it, so it outlives the plug-in when that goes
// first: QCoro resumes a waiter through a queued call that dies with the signal's sender.
class PositionLookup final : public QObject {
    Q_OBJECT
public:
    PositionLookup() = default;
    Q_DISABLE_COPY_MOVE(PositionLookup)

    bool hasEnded() const { return _ended; }

    void end(const std::optional<platform::GeoPosition>& position, const QString& failure)
    {
        if (_ended) {
            return;
        }
        _ended = true;
        _position = position;
        _failure = failure;
        Q_EMIT ended();
    }

    platform::GeoPosition result() const
    {
        if (!_position) {
            throw StateError(_failure);
        }
        return *_position;
    }

Q_SIGNALS:
    void ended();

private:
    bool _ended = false;
    std::optional<platform::GeoPosition> _position;
    QString _failure;
};

QtGeolocation::QtGeolocation(QObject* parent)
    : QtGeolocation([](QObject* owner) { return QGeoPositionInfoSource::createDefaultSource(owner); }, parent)
{
}

QtGeolocation::QtGeolocation(SourceFactory makeSource, QObject* parent)
    : QObject(parent)
    , _makeSource(std::move(makeSource))
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &QtGeolocation::shutDown);
    }
}

QtGeolocation::~QtGeolocation()
{
    shutDown();
}

void QtGeolocation::shutDown()
{
    endLookup(std::nullopt, kNoPosition);
    delete _source.data();
    _sourceTried = false;
}

QGeoPositionInfoSource* QtGeolocation::source()
{
    if (_source || _sourceTried) {
        return _source;
    }
    _sourceTried = true;
    _source = _makeSource ? _makeSource(this) : nullptr;
    if (!_source) {
        return nullptr;
    }
    // Either answer ends the lookup in progress; the source reports its own timeout as an error.
    connect(_source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo& info) {
        if (info.isValid()) {
            endLookup(platform::GeoPosition { info.coordinate().latitude(), info.coordinate().longitude() }, {});
        } else {
            endLookup(std::nullopt, kNoPosition);
        }
    });
    connect(_source, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error error) {
        endLookup(std::nullopt, error == QGeoPositionInfoSource::AccessError ? kNoService : kNoPosition);
    });
    return _source;
}

void QtGeolocation::endLookup(const std::optional<platform::GeoPosition>& position, const QString& failure)
{
    if (const std::shared_ptr<PositionLookup> lookup = std::exchange(_pending, nullptr)) {
        lookup->end(position, failure);
    }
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
    std::shared_ptr<PositionLookup> lookup = _pending;
    if (!lookup) {
        QGeoPositionInfoSource* positions = source();
        if (!positions) {
            throw StateError(kNoService);
        }
        // Deleted through the event loop: the last waiter lets go of it inside its own queued call.
        lookup
            = std::shared_ptr<PositionLookup>(new PositionLookup, [](PositionLookup* ended) { ended->deleteLater(); });
        _pending = lookup;
        positions->requestUpdate();
    }
    // A source that cannot start answers before the request returns.
    if (!lookup->hasEnded()) {
        co_await qCoro(lookup.get(), &PositionLookup::ended);
    }
    co_return lookup->result();
}

QCoro::Task<QStringList> QtGeolocation::placeNames(platform::GeoPosition)
{
    throw StateError(kNoGeocoder);
    co_return {};
}

} // namespace kestrine::runner

#include "qt_geolocation.moc"
