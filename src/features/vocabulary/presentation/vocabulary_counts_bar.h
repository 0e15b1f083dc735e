#pragma once

#include "features/vocabulary/domain/vocabulary_filter.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;

namespace kestrine {

// Four tiles of equal width, a number over a label each: "总词", "新词", "待复习", "易错". The tile of
// the status filter in use (or "总词" without one) is highlighted; a tap asks to filter by the tile.
class VocabularyCountsBar final : public QWidget {
    Q_OBJECT
public:
    explicit VocabularyCountsBar(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(VocabularyCountsBar)

    void setCounts(const VocabularyStats& stats, const std::optional<QString>& statusFilter);

    // The tiles in order; the first (the total) has no status.
    int tileCount() const { return int(_tiles.size()); }
    QWidget* tile(int index) const { return _tiles.at(size_t(index)).tile; }
    QString numberText(int index) const;
    QString labelText(int index) const;
    bool isHighlighted(int index) const { return _tiles.at(size_t(index)).highlighted; }

Q_SIGNALS:
    // The tile's status key; none for "总词".
    void tileTapped(const std::optional<QString>& status);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Tile {
        QWidget* tile = nullptr;
        QLabel* number = nullptr;
        QLabel* label = nullptr;
        std::optional<QString> status;
        QColor color;
        bool highlighted = false;
        bool styled = false;
    };
    void style(Tile& tile, bool highlighted);

    std::vector<Tile> _tiles;
};

} // namespace kestrine
