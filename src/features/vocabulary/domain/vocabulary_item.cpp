/*
 * Holds the fixed tables of categories, frequency bands and learning statuses, and looks up stored
 * keys in them. Categories and bands share one label search that falls back to the key itself,
 * whereas a status falls back to a whole entry, as its callers need a colour too.
 */
#include "features/vocabulary/domain/vocabulary_item.h"

namespace kestrine {

namespace {

// Keys are compared with regard to case: among the bands "high" gives its label, while "High"
// matches nothing and comes back as "High".
template <class Entry> QString vocabularyLabelIn(const std::vector<Entry>& entries, const std::optional<QString>& key)
{
    if (!key) {
        return QString();
    }
    for (const Entry& entry : entries) {
        if (entry.key == *key) {
            return entry.label;
        }
    }
    return *key;
}

} // namespace

const std::vector<CategoryInfo>& CategoryInfo::all()
{
    // Built on the first call and kept until the program ends, so references to the table and its
    // entries stay valid.
    static const std::vector<CategoryInfo> categories {
        { QStringLiteral("academic"), QStringLiteral("学术") },
        { QStringLiteral("business"), QStringLiteral("商业") },
        { QStringLiteral("technology"), QStringLiteral("科技") },
        { QStringLiteral("medical"), QStringLiteral("医学") },
        { QStringLiteral("legal"), QStringLiteral("法律") },
        { QStringLiteral("financial"), QStringLiteral("金融") },
        { QStringLiteral("emotion"), QStringLiteral("情感") },
        { QStringLiteral("daily"), QStringLiteral("日常") },
        { QStringLiteral("other"), QStringLiteral("其他") },
    };
    return categories;
}

QString CategoryInfo::labelOf(const std::optional<QString>& key)
{
    return vocabularyLabelIn(all(), key);
}

const std::vector<FrequencyInfo>& FrequencyInfo::all()
{
    static const std::vector<FrequencyInfo> bands {
        { QStringLiteral("high"), QStringLiteral("高频") },
        { QStringLiteral("medium"), QStringLiteral("中频") },
        { QStringLiteral("low"), QStringLiteral("低频") },
    };
    return bands;
}

QString FrequencyInfo::labelOf(const std::optional<QString>& key)
{
    return vocabularyLabelIn(all(), key);
}

const std::vector<VocabularyStatus>& VocabularyStatus::all()
{
    // "new" must stay first, because `of` falls back to the front entry. This order is not the one
    // vocabularyReviewRank sorts by.
    static const std::vector<VocabularyStatus> statuses {
        { QStringLiteral("new"), QStringLiteral("新词"), 0xFF16A6A5 },
        { QStringLiteral("review"), QStringLiteral("待复习"), 0xFFF59E0B },
        { QStringLiteral("mastered"), QStringLiteral("已掌握"), 0xFF10B981 },
        { QStringLiteral("error"), QStringLiteral("易错词"), 0xFFEF4444 },
    };
    return statuses;
}

const VocabularyStatus& VocabularyStatus::of(const QString& key)
{
    for (const VocabularyStatus& status : all()) {
        if (status.key == key) {
            return status;
        }
    }
    // An empty key ends here too, so the returned reference is valid for every input.
    return all().front();
}

} // namespace kestrine
