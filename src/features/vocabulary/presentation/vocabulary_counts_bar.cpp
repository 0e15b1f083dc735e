/*
 * Builds a row of tiles that show word counts and report which one was tapped. The constructor
 * makes the tiles in a fixed order and stores them in _tiles; setCounts() then fills in the
 * numbers by position and passes each tile to style(), which repaints it only when its highlight
 * changes. Taps reach eventFilter(), which emits tileTapped with the tile's status. A tap does not
 * move the highlight itself: that changes when setCounts() is called with the new filter.
 */
#include "features/vocabulary/presentation/vocabulary_counts_bar.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/text_label.h"
#include "features/vocabulary/domain/vocabulary_item.h"
#include "features/vocabulary/presentation/vocabulary_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kCountsTotal = QStringLiteral("总词");
const QString kCountsNew = QStringLiteral("新词");
const QString kCountsReview = QStringLiteral("待复习");
const QString kCountsError = QStringLiteral("易错");

} // namespace

VocabularyCountsBar::VocabularyCountsBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vocabularyCounts"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 4);
    row->setSpacing(8);
    // The order here must match the numbers array in setCounts(), since the two are paired by
    // index alone.
    const std::pair<QString, std::optional<QString>> tiles[] = {
        { kCountsTotal, std::nullopt },
        { kCountsNew, QStringLiteral("new") },
        { kCountsReview, QStringLiteral("review") },
        { kCountsError, QStringLiteral("error") },
    };
    for (const auto& [label, status] : tiles) {
        Tile tile;
        tile.status = status;
        // The total has no status to take a colour from, so it uses the primary colour.
        tile.color = status ? QColor::fromRgba(VocabularyStatus::of(*status).color) : VocabularyStyle::primary();
        tile.tile = new QWidget(this);
        tile.tile->setObjectName(QStringLiteral("vocabularyCountTile"));
        tile.tile->setAttribute(Qt::WA_StyledBackground, true);
        tile.tile->setCursor(Qt::PointingHandCursor);
        tile.tile->installEventFilter(this);
        auto* column = new QVBoxLayout(tile.tile);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(2);
        tile.number
            = textLabel(QStringLiteral("0"), AppTypography::Role::TitleLarge, VocabularyStyle::bodyText(), tile.tile);
        tile.number->setAlignment(Qt::AlignCenter);
        QFont bold = tile.number->font();
        bold.setBold(true);
        tile.number->setFont(bold);
        tile.label = textLabel(label, AppTypography::Role::LabelMedium, VocabularyStyle::secondaryText(), tile.tile);
        tile.label->setAlignment(Qt::AlignCenter);
        column->addWidget(tile.number);
        column->addWidget(tile.label);
        row->addWidget(tile.tile, 1);
        _tiles.push_back(tile);
    }
    // Gives the stored tiles their first look. Their styled flag is still false, so style() does
    // not return early although highlighted is already false.
    for (Tile& tile : _tiles) {
        style(tile, false);
    }
}

void VocabularyCountsBar::setCounts(const VocabularyStats& stats, const std::optional<QString>& statusFilter)
{
    const qint64 numbers[] = { stats.total, stats.newCount, stats.reviewCount, stats.errorCount };
    for (size_t i = 0; i < _tiles.size(); ++i) {
        Tile& tile = _tiles[i];
        tile.number->setText(QString::number(numbers[i]));
        // Two empty optionals compare equal, so no filter highlights the total. A filter without a
        // tile, such as "mastered", highlights none.
        style(tile, tile.status == statusFilter);
    }
}

void VocabularyCountsBar::style(Tile& tile, bool highlighted)
{
    // Skips setting the stylesheet again when only the numbers changed; styled tells a tile never
    // painted from one painted without highlight.
    if (tile.styled && tile.highlighted == highlighted) {
        return;
    }
    tile.styled = true;
    tile.highlighted = highlighted;
    const QColor ground
        = highlighted ? VocabularyStyle::faint(tile.color, 0.08) : AppColors::color(AppColors::kCardBackground);
    const QColor border
        = highlighted ? VocabularyStyle::faint(tile.color, 0.4) : AppColors::color(AppColors::kCardBorder);
    // The id selector keeps the border off the labels inside the tile, and HexArgb keeps the alpha
    // of the faint colours.
    tile.tile->setStyleSheet(
        QStringLiteral("#vocabularyCountTile { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(ground.name(QColor::HexArgb), border.name(QColor::HexArgb)));
    setLabelColor(tile.number, highlighted ? tile.color : VocabularyStyle::bodyText());
}

bool VocabularyCountsBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* release = static_cast<QMouseEvent*>(event);
        for (const Tile& tile : _tiles) {
            // Qt sends the release to the widget that was pressed even if the pointer has left it,
            // so a drag off the tile is not taken as a tap.
            if (watched == tile.tile && release->button() == Qt::LeftButton
                && tile.tile->rect().contains(release->position().toPoint())) {
                const std::optional<QString> status = tile.status;
                emit tileTapped(status);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// at() throws std::out_of_range for a bad index; -1 becomes a huge size_t and throws too.
QString VocabularyCountsBar::numberText(int index) const
{
    return _tiles.at(size_t(index)).number->text();
}

QString VocabularyCountsBar::labelText(int index) const
{
    return _tiles.at(size_t(index)).label->text();
}

} // namespace kestrine
