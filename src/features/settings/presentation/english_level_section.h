#pragma once

#include "features/settings/presentation/settings_section_card.h"

#include <vector>

namespace kestrine {

class EnglishLevelTile;

// The settings page's English level: six tiles in two columns; a tap chooses a level, which the
// profile's save button sends.
class EnglishLevelSection final : public SettingsSectionCard {
    Q_OBJECT
public:
    explicit EnglishLevelSection(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(EnglishLevelSection)

    int level() const { return _level; }
    void setLevel(int level);
    EnglishLevelTile* tile(int level) const;

Q_SIGNALS:
    void levelChosen(int level);

private:
    void choose(int level);

    int _level = 3;
    std::vector<EnglishLevelTile*> _tiles;
};

} // namespace kestrine
