#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace kestrine {

// The query of the community feed; equal queries share one feed entry.
struct CommunityFeedParams {
    std::optional<QString> keyword;
    std::optional<QString> priceType;
    QString sort;
    QString timeRange;
    std::optional<QString> topic;
    int page = 0;
    int size = 12;

    // The same filters on another page or with another page size.
    CommunityFeedParams copyWith(int newPage, int newSize) const
    {
        CommunityFeedParams copy = *this;
        copy.page = newPage;
        copy.size = newSize;
        return copy;
    }

    bool operator==(const CommunityFeedParams&) const = default;
};

size_t qHash(const CommunityFeedParams& params, size_t seed = 0);

} // namespace kestrine
