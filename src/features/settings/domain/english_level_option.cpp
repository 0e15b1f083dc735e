/*
 * Holds the fixed table of English levels, built on the first call and handed out by reference, so
 * callers share one list for the run.
 */
#include "features/settings/domain/english_level_option.h"

namespace kestrine {

const std::vector<EnglishLevelOption>& englishLevelOptions()
{
    static const std::vector<EnglishLevelOption> options {
        { 1, QStringLiteral("初中基础") },
        { 2, QStringLiteral("初中拔高") },
        { 3, QStringLiteral("高中必修") },
        { 4, QStringLiteral("高中拔高/高考") },
        { 5, QStringLiteral("四级/六级") },
        { 6, QStringLiteral("考研/雅思/托福") },
    };
    return options;
}

} // namespace kestrine
