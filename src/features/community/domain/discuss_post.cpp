#include "features/community/domain/discuss_post.h"

#include "features/community/domain/community_json.h"

namespace kestrine {

DiscussPost DiscussPost::fromJson(const Json& object)
{
    DiscussPost post;
    post.id = json::readInt(object, "id");
    post.userId = json::readInt(object, "userId");
    post.floorNumber = json::readInt(object, "floorNumber");
    post.content = json::readString(object, "content");
    post.likeCount = json::readInt(object, "likeCount");
    post.quoteContent = json::readString(object, "quoteContent");
    post.quoteUserName = json::readString(object, "quoteUserName");
    post.subPosts = community_json::readRecords<DiscussPost>(object, "subPosts", &DiscussPost::fromJson);
    post.liked = json::readBool(object, "liked");
    post.userName = json::readString(object, "userName");
    post.userAvatar = json::readString(object, "userAvatar");
    post.createdTime = json::readString(object, "createdTime");
    community_json::checkIntegers(object, { "noteId", "parentId" });
    community_json::checkTexts(object, { "images", "status" });
    return post;
}

} // namespace kestrine
