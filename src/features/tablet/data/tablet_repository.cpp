#include "features/tablet/data/tablet_repository.h"

#include "core/errors/app_failure.h"
#include "core/persistence/app_database.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kestrine {

namespace {

const QString kPanelRatioKeyPrefix = QStringLiteral("reader.ratio.");
const QString kInvalidLayout = QStringLiteral("无效布局");

double tabletClampRatio(double ratio)
{
    return std::clamp(ratio, TabletRepository::kMinPanelRatio, TabletRepository::kMaxPanelRatio);
}

} // namespace

TabletRepository::TabletRepository(std::shared_ptr<AppDatabase> database, qint64 ownerId)
    : _database(std::move(database))
    , _ownerId(ownerId)
{
}

QString TabletRepository::panelRatioKey(qint64 ownerId)
{
    return kPanelRatioKeyPrefix + QString::number(ownerId);
}

QCoro::Task<double> TabletRepository::panelRatio()
{
    Query query { .where = AppMetadataTable::key == panelRatioKey(_ownerId) };
    QCoro::Task<std::optional<AppMetadataData>> reading = _database->selectFirst<AppMetadataTable>(std::move(query));
    const std::optional<AppMetadataData> row = co_await std::move(reading);
    if (!row) {
        co_return kDefaultPanelRatio;
    }
    bool ok = false;
    const double stored = row->value.trimmed().toDouble(&ok);
    // "NaN" and "Infinity" read as numbers but give no usable width.
    if (!ok || !std::isfinite(stored)) {
        co_return kDefaultPanelRatio;
    }
    co_return tabletClampRatio(stored);
}

QCoro::Task<> TabletRepository::savePanelRatio(double ratio)
{
    if (_ownerId < 0 || !std::isfinite(ratio)) {
        throw ArgumentError(kInvalidLayout);
    }
    const QString value = QString::number(tabletClampRatio(ratio), 'g', QLocale::FloatingPointShortest);
    AppMetadataCompanion record = AppMetadataCompanion::insert({ .key = panelRatioKey(_ownerId), .value = value });
    QCoro::Task<> writing = _database->insertOnConflictUpdate(std::move(record));
    co_await std::move(writing);
}

} // namespace kestrine
