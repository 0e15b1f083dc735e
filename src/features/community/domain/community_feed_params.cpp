/*
 * Hashes a feed query so that it can be the key of a QHash, mixing its seven fields into the seed
 * one by one. Equal queries must hash alike, so a field may be mixed in only if operator==
 * compares it.
 */
#include "features/community/domain/community_feed_params.h"

namespace kestrine {

namespace {

size_t communityFeedHashOptional(const std::optional<QString>& text, size_t seed)
{
    // An absent text hashes apart from the empty one, as it compares apart.
    return text ? qHash(*text, seed) : ::qHash(-1, seed);
}

} // namespace

size_t qHash(const CommunityFeedParams& params, size_t seed)
{
    QtPrivate::QHashCombine combine;
    size_t hash = seed;
    hash = combine(hash, communityFeedHashOptional(params.keyword, seed));
    hash = combine(hash, communityFeedHashOptional(params.priceType, seed));
    hash = combine(hash, qHash(params.sort, seed));
    hash = combine(hash, qHash(params.timeRange, seed));
    hash = combine(hash, communityFeedHashOptional(params.topic, seed));
    // Named with its scope because the qHash of this namespace hides the global one, and an int
    // brings no namespace of its own to the lookup.
    hash = combine(hash, ::qHash(params.page, seed));
    hash = combine(hash, ::qHash(params.size, seed));
    return hash;
}

} // namespace kestrine
