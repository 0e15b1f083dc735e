#include "features/community/domain/discuss_post.h"

#include "features/community/domain/community_json.h"

namespace kestrine {

namespace {

// A comment `depth` levels below the top one; replies below kMaxReplyDepth stay unread, so a tree
// of any depth is read in bounded stack.
DiscussPost discussPostAt(const Json& object, int depth)
{
    DiscussPost post;
    post.id = json::readInt(object, "id");
    post.userId = json::readInt(object, "userId");
    post.floorNumber = json::readInt(object, "floorNumber");
    post.content = json::readString(object, "content");
    post.likeCount = json::readInt(object, "likeCount");
    post.quoteContent = json::readString(object, "quoteContent");
    post.quoteUserName = json::readString(object, "quoteUserName");
    if (depth < DiscussPost::kMaxReplyDepth) {
        post.subPosts = community_json::readRecords<DiscussPost>(
            object, "subPosts", [depth](const Json& reply) { return discussPostAt(reply, depth + 1); });
    }
    post.liked = json::readBool(object, "liked");
    post.userName = json::readString(object, "userName");
    post.userAvatar = json::readString(object, "userAvatar");
    post.createdTime = json::readString(object, "createdTime");
    community_json::checkIntegers(object, { "noteId", "parentId" });
    community_json::checkTexts(object, { "images", "status" });
    return post;
}

} // namespace

DiscussPost DiscussPost::fromJson(const Json& object)
{
    return discussPostAt(object, 0);
}

} // namespace kestrine
