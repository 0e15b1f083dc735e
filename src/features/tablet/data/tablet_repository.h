#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine {

class AppDatabase;

// What the ink and capture side keeps for one owner. For now: the share of the width that the
// document reader gives its text in the two-column layout, kept in the metadata table.
class TabletRepository final {
public:
    static constexpr double kDefaultPanelRatio = 0.65;
    static constexpr double kMinPanelRatio = 0.5;
    static constexpr double kMaxPanelRatio = 0.8;

    TabletRepository(std::shared_ptr<AppDatabase> database, qint64 ownerId);

    qint64 ownerId() const { return _ownerId; }

    // The metadata key of an owner's split ratio: "reader.ratio." and the id in decimal.
    static QString panelRatioKey(qint64 ownerId);

    // The owner's split ratio within 0.5..0.8; 0.65 when none is stored or it does not read as a
    // finite number.
    QCoro::Task<double> panelRatio();
    // Stores the ratio, held within 0.5..0.8, in its shortest decimal form. Fails with the argument
    // error "无效布局" for the local learner (and any owner below 0) and for a ratio that is not finite.
    QCoro::Task<> savePanelRatio(double ratio);

private:
    std::shared_ptr<AppDatabase> _database;
    qint64 _ownerId;
};

} // namespace kestrine
