/*
 * Derives a changed filter from an old one and hashes filters consistently with their equality, so
 * that they can serve as keys.
 */
#include "features/vocabulary/domain/vocabulary_filter.h"

namespace kestrine {

namespace {

std::optional<QString> vocabularyFilterText(
    const std::optional<QString>& old, const std::optional<QString>& given, bool clear)
{
    // The clear flag is tested first, so it wins over a given text. A given empty text is still a
    // value and replaces the old one.
    if (clear) {
        return std::nullopt;
    }
    return given ? given : old;
}

} // namespace

VocabularyFilter VocabularyFilter::copyWith(const VocabularyFilterChanges& changes) const
{
    VocabularyFilter next;
    next.searchWord = vocabularyFilterText(searchWord, changes.searchWord, changes.clearSearch);
    next.category = vocabularyFilterText(category, changes.category, changes.clearCategory);
    next.frequency = vocabularyFilterText(frequency, changes.frequency, changes.clearFrequency);
    next.status = vocabularyFilterText(status, changes.status, changes.clearStatus);
    next.reviewFirst = changes.reviewFirst.value_or(reviewFirst);
    return next;
}

size_t qHash(const VocabularyFilter& filter, size_t seed)
{
    // An absent text and an empty one compare unequal, so the absent one is hashed as a marker
    // character instead of "".
    const auto text = [](const std::optional<QString>& value) { return value ? *value : QStringLiteral("\x01"); };
    return qHashMulti(seed, text(filter.searchWord), text(filter.category), text(filter.frequency), text(filter.status),
        filter.reviewFirst);
}

} // namespace kestrine
