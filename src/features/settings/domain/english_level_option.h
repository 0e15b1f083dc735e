#pragma once

#include <QString>

#include <vector>

namespace kestrine {

// One English level the learner can choose on the settings page.
struct EnglishLevelOption {
    int level = 0;
    QString name;
};

// The six levels, L1 to L6, in order.
const std::vector<EnglishLevelOption>& englishLevelOptions();

} // namespace kestrine
