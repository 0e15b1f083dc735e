#pragma once

#include "features/vocabulary/domain/vocabulary_filter.h"
#include "features/vocabulary/domain/vocabulary_item.h"

#include <vector>

namespace kestrine {

// The rows of the book, newest first, as the filters read them: the words and, beside each, its
// lower-cased form (made once per row).
struct VocabularyRows {
    VocabularyList items;
    std::vector<QString> lowerWords;
};

// The rank of a status when review comes first: review, error, new (and any unlisted status),
// mastered.
int vocabularyReviewRank(const QString& status);

// The words that pass the filter, in the book's order: search on the word only (trimmed, without
// regard to case), then exact category, frequency and status; with review first, a stable sort by
// rank. A filter that filters nothing gives the rows' own list.
VocabularyList filterVocabulary(const VocabularyRows& rows, const VocabularyFilter& filter);

// The counts of every row: statuses compared exactly.
VocabularyStats countVocabulary(const VocabularyRows& rows);

} // namespace kestrine
