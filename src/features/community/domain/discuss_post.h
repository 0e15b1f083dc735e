#pragma once

#include "core/json/json.h"

#include <QString>

#include <vector>

namespace kestrine {

// One comment on a published note, with its replies (comments of the same shape).
struct DiscussPost {
    // How deep replies are read below the comment: screens show one level, and a reply tree from the
    // service never runs deeper than this in practice. Replies below it are left unread.
    static constexpr int kMaxReplyDepth = 64;

    qint64 id = 0;
    qint64 userId = 0;
    qint64 floorNumber = 0;
    // Plain text.
    QString content;
    qint64 likeCount = 0;
    QString quoteContent;
    QString quoteUserName;
    std::vector<DiscussPost> subPosts;
    bool liked = false;
    QString userName;
    QString userAvatar;
    // ISO-8601.
    QString createdTime;

    // Reads a comment object and its replies down to kMaxReplyDepth; a wrong kind fails with a
    // FormatError.
    static DiscussPost fromJson(const Json& object);

    bool operator==(const DiscussPost&) const = default;
};

} // namespace kestrine
