/*
 * Filters, orders and counts the rows of the vocabulary book in memory. filterVocabulary works on
 * row indices: it collects those that pass, sorts them by vocabularyReviewRank if asked, and
 * copies the items out at the end. Nothing here changes the rows, so one set can serve many
 * filters.
 */
#include "features/vocabulary/domain/vocabulary_filtering.h"

#include "core/text/text_util.h"

#include <algorithm>

namespace kestrine {

namespace {

// A present, non-empty exact filter; none when it filters nothing.
const QString* vocabularyExactFilter(const std::optional<QString>& value)
{
    // The pointer leads into the caller's optional, so the filter must outlive its use.
    return value && !value->isEmpty() ? &*value : nullptr;
}

bool vocabularyMatches(const std::optional<QString>& field, const QString* wanted)
{
    // With a filter set, a row whose field is absent does not pass.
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
    // New and unlisted statuses share this rank, after the errors and before the mastered words.
    return 2;
}

VocabularyList filterVocabulary(const VocabularyRows& rows, const VocabularyFilter& filter)
{
    QString needle;
    if (filter.searchWord && !text::isBlank(*filter.searchWord)) {
        needle = text::trim(*filter.searchWord).toLower();
    }
    const QString* category = vocabularyExactFilter(filter.category);
    const QString* frequency = vocabularyExactFilter(filter.frequency);
    const QString* status = vocabularyExactFilter(filter.status);

    // QList is implicitly shared, so returning the whole list here copies no items.
    if (needle.isEmpty() && !category && !frequency && !status && !filter.reviewFirst) {
        return rows.items;
    }
    std::vector<qsizetype> kept;
    kept.reserve(size_t(rows.items.size()));
    for (qsizetype i = 0; i < rows.items.size(); ++i) {
        const VocabularyItem& item = rows.items[i];
        // lowerWords is read at the item's own index, so it must hold an entry for every item, in
        // the same order.
        if (!needle.isEmpty() && !rows.lowerWords[size_t(i)].contains(needle)) {
            continue;
        }
        if (!vocabularyMatches(item.category, category) || !vocabularyMatches(item.frequency, frequency)) {
            continue;
        }
        if (status && item.status != *status) {
            continue;
        }
        kept.push_back(i);
    }
    if (filter.reviewFirst) {
        // Stable: rows of one rank keep the newest-first order they came in.
        std::vector<int> ranks(size_t(rows.items.size()), 0);
        // Ranks are stored by row index, not by place in `kept`, because the comparator receives
        // row indices. If rows 0, 2 and 3 are kept with statuses new, review and error, their
        // ranks are 2, 0 and 1, and the order becomes 2, 3, 0.
        for (qsizetype i : kept) {
            ranks[size_t(i)] = vocabularyReviewRank(rows.items[i].status);
        }
        std::stable_sort(kept.begin(), kept.end(),
            [&ranks](qsizetype a, qsizetype b) { return ranks[size_t(a)] < ranks[size_t(b)]; });
    }
    VocabularyList items;
    items.reserve(qsizetype(kept.size()));
    for (qsizetype i : kept) {
        items.append(rows.items[i]);
    }
    return items;
}

VocabularyStats countVocabulary(const VocabularyRows& rows)
{
    VocabularyStats stats;
    // Taken from the list size, so the total can exceed the sum of the three counts: mastered and
    // unlisted statuses add to none of them.
    stats.total = qint64(rows.items.size());
    for (const VocabularyItem& item : rows.items) {
        const QString& status = item.status;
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
