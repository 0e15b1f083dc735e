#pragma once

#include "features/vocabulary/domain/vocabulary_filter.h"
#include "features/vocabulary/domain/vocabulary_item.h"

#include <vector>

namespace kestrine {

// A row of the book as the filters read it: the word, its lower-cased form (made once per row)
// and its creation time in whole seconds.
struct VocabularyEntry {
    VocabularyItem item;
    QString lowerWord;
    qint64 createdAt = 0;
};

// The rank of a status when review comes first: review, error, new (and any unlisted status),
// mastered.
int vocabularyReviewRank(const QString& status);

// The words of `entries` (newest first) that pass the filter, in the book's order: search on the
// word only (trimmed, without regard to case), then exact category, frequency and status; with
// review first, a stable sort by rank.
std::vector<VocabularyItem> filterVocabulary(
    const std::vector<VocabularyEntry>& entries, const VocabularyFilter& filter);

// The counts of every row: statuses compared exactly.
VocabularyStats countVocabulary(const std::vector<VocabularyEntry>& entries);

} // namespace kestrine
