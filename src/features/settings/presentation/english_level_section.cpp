/*
 * Fills a two-column grid with one tile per level option and keeps the selection in step with the
 * stored level. A tile's click runs choose, which stores the level and updates the tiles before it
 * emits levelChosen, so listeners see the new state. setLevel does the same without the signal, so
 * a level set from code is not reported as a choice.
 */
#include "features/settings/presentation/english_level_section.h"

#include "features/settings/domain/english_level_option.h"
#include "features/settings/presentation/english_level_tile.h"
#include "features/settings/presentation/settings_fields.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kEnglishLevelTitle = QStringLiteral("英语等级");
const QString kEnglishLevelNote = QStringLiteral("系统根据该等级自动过滤生词标注（超纲词标红）");

} // namespace

EnglishLevelSection::EnglishLevelSection(QWidget* parent)
    : SettingsSectionCard(kEnglishLevelTitle, 0, parent)
{
    setObjectName(QStringLiteral("englishLevelSection"));
    body()->addWidget(settingsNote(kEnglishLevelNote, this));

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    int index = 0;
    for (const EnglishLevelOption& option : englishLevelOptions()) {
        auto* tile = new EnglishLevelTile(option, this);
        connect(tile, &EnglishLevelTile::clicked, this, &EnglishLevelSection::choose);
        // Fills the grid row by row: index 3 goes to row 1, column 1.
        grid->addWidget(tile, index / 2, index % 2);
        _tiles.push_back(tile);
        ++index;
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    body()->addLayout(grid);
    // New tiles start unselected, so the default level is applied once they all exist.
    setLevel(_level);
}

// Returns null when no tile has the level.
EnglishLevelTile* EnglishLevelSection::tile(int level) const
{
    for (EnglishLevelTile* tile : _tiles) {
        if (tile->level() == level) {
            return tile;
        }
    }
    return nullptr;
}

// A level that no tile has is still stored and leaves every tile unselected.
void EnglishLevelSection::setLevel(int level)
{
    _level = level;
    for (EnglishLevelTile* tile : _tiles) {
        tile->setSelected(tile->level() == level);
    }
}

void EnglishLevelSection::choose(int level)
{
    setLevel(level);
    Q_EMIT levelChosen(level);
}

} // namespace kestrine
