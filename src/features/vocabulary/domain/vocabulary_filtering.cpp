#include "features/vocabulary/domain/vocabulary_filtering.h"

#include "core/text/text_util.h"

#include <algorithm>

namespace kestrine {

namespace {

// A present, non-empty exact filter; none when it filters nothing.
const QString* vocabularyExactFilter(const std::optional<QString>& value)
{
    return value && !value->isEmpty() ? &*value : nullptr;
}

bool vocabularyMatches(const std::optional<QString>& field, const QString* wanted)
{
    return !wanted || (field && *field == *wanted);
}

} // namespace

int vocabularyReviewRank(const QString& status)
{
    if (status == QLatin1String("review")) {
        return 0;
    }
    if (status == QLatin1String("error")) {
        return 1;
    }
    if (status == QLatin1String("mastered")) {
        return 3;
    }
    return 2;
}

std::vector<VocabularyItem> filterVocabulary(
    const std::vector<VocabularyEntry>& entries, const VocabularyFilter& filter)
{
    QString needle;
    if (filter.searchWord && !text::isBlank(*filter.searchWord)) {
        needle = text::trim(*filter.searchWord).toLower();
    }
    const QString* category = vocabularyExactFilter(filter.category);
    const QString* frequency = vocabularyExactFilter(filter.frequency);
    const QString* status = vocabularyExactFilter(filter.status);

    std::vector<const VocabularyEntry*> kept;
    kept.reserve(entries.size());
    for (const VocabularyEntry& entry : entries) {
        if (!needle.isEmpty() && !entry.lowerWord.contains(needle)) {
            continue;
        }
        if (!vocabularyMatches(entry.item.category, category) || !vocabularyMatches(entry.item.frequency, frequency)) {
            continue;
        }
        if (status && entry.item.status != *status) {
            continue;
        }
        kept.push_back(&entry);
    }
    if (filter.reviewFirst) {
        // Stable: rows of one rank keep the newest-first order they came in.
        std::stable_sort(kept.begin(), kept.end(), [](const VocabularyEntry* a, const VocabularyEntry* b) {
            return vocabularyReviewRank(a->item.status) < vocabularyReviewRank(b->item.status);
        });
    }
    std::vector<VocabularyItem> items;
    items.reserve(kept.size());
    for (const VocabularyEntry* entry : kept) {
        items.push_back(entry->item);
    }
    return items;
}

VocabularyStats countVocabulary(const std::vector<VocabularyEntry>& entries)
{
    VocabularyStats stats;
    stats.total = qint64(entries.size());
    for (const VocabularyEntry& entry : entries) {
        const QString& status = entry.item.status;
        if (status == QLatin1String("new")) {
            ++stats.newCount;
        } else if (status == QLatin1String("review")) {
            ++stats.reviewCount;
        } else if (status == QLatin1String("error")) {
            ++stats.errorCount;
        }
    }
    return stats;
}

} // namespace kestrine
