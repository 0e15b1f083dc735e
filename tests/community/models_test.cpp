// The community models: lenient defaults, strict kinds, list skipping and the derived values.
#include "core/config/app_config.h"
#include "core/config/service_image_url.h"
#include "core/errors/app_failure.h"
#include "features/community/domain/community_feed_params.h"
#include "features/community/domain/community_time.h"
#include "features/community/domain/discuss_note.h"
#include "features/community/domain/discuss_post.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

Json parseJson(const char* text)
{
    return Json::parse(text);
}

// Absent keys are no error: each takes its default, and the default type "SINGLE" is what makes
// isPackage() false.
TEST(DiscussNote, AnEmptyObjectGivesTheDefaults)
{
    const DiscussNote note = DiscussNote::fromJson(Json::object());
    EXPECT_EQ(note.id, 0);
    EXPECT_EQ(note.userId, 0);
    EXPECT_EQ(note.title, QString());
    EXPECT_EQ(note.noteType, s("SINGLE"));
    EXPECT_EQ(note.price, 0);
    EXPECT_FALSE(note.purchased);
    EXPECT_TRUE(note.items.empty());
    EXPECT_FALSE(note.isPackage());

    const DiscussPost post = DiscussPost::fromJson(Json::object());
    EXPECT_EQ(post.id, 0);
    EXPECT_EQ(post.floorNumber, 0);
    EXPECT_EQ(post.likeCount, 0);
    EXPECT_FALSE(post.liked);
    EXPECT_TRUE(post.subPosts.empty());
}

// Whole-number fields cut towards zero, so 12.9 gives 12, -3.7 gives -3 where rounding down would
// give -4, and a sortOrder of 2.5 gives 2. The price keeps its fraction.
TEST(DiscussNote, ReadsEveryFieldAndTruncatesReals)
{
    const DiscussNote note = DiscussNote::fromJson(parseJson(R"({
        "id": 12.9, "userId": -3.7, "title": "T", "content": "c", "postCount": 4, "coverImage": "/c.png",
        "description": "d", "price": 9.9, "tags": "B1,科技", "noteType": "PACKAGE", "userName": "u",
        "userAvatar": "/a.png", "purchased": true, "createdTime": "2024-03-05T10:00:00",
        "items": [{"libraryDocId": "L1", "docName": "One", "sortOrder": 2.5}],
        "images": null, "status": "PUBLISHED", "hasAttachment": false, "itemCount": 1, "packageItems": "[]",
        "viewCount": 7, "saleCount": 1.0, "totalRevenue": 3})"));
    EXPECT_EQ(note.id, 12);
    EXPECT_EQ(note.userId, -3);
    EXPECT_EQ(note.title, s("T"));
    EXPECT_EQ(note.postCount, 4);
    EXPECT_EQ(note.coverImage, s("/c.png"));
    EXPECT_DOUBLE_EQ(note.price, 9.9);
    EXPECT_TRUE(note.isPackage());
    EXPECT_TRUE(note.purchased);
    ASSERT_EQ(note.items.size(), 1u);
    EXPECT_EQ(note.items[0], (NotePackageItem { s("L1"), s("One"), 2 }));
    EXPECT_EQ(note.createdTime, s("2024-03-05T10:00:00"));
}

// A key may be absent, but a value that is present is not converted: "12" is no number and 1 is no
// boolean. An error inside an item or a reply fails the object around it too.
TEST(DiscussNote, AValueOfTheWrongKindFailsTheWholeParse)
{
    // Each text holds a single bad value, so the throw can come from nothing else.
    const char* notes[] = {
        R"({"id": "12"})",
        R"({"price": "9.9"})",
        R"({"purchased": 1})",
        R"({"title": 3})",
        R"({"items": [{"libraryDocId": 5}]})",
        // Keys that are only checked fail just the same.
        R"({"viewCount": "7"})",
        R"({"hasAttachment": "false"})",
        R"({"totalRevenue": true})",
        R"({"status": 1})",
    };
    for (const char* text : notes) {
        EXPECT_THROW(DiscussNote::fromJson(parseJson(text)), FormatError) << text;
    }
    const char* posts[] = {
        R"({"floorNumber": "3"})",
        R"({"liked": 0})",
        R"({"noteId": "9"})",
        R"({"subPosts": [{"content": 1}]})",
    };
    for (const char* text : posts) {
        EXPECT_THROW(DiscussPost::fromJson(parseJson(text)), FormatError) << text;
    }
}

// Elements that are not objects are skipped, and a value that is not an array counts as an empty
// list. The first case has five elements, two of them objects. An object with a field of the wrong
// kind is not skipped but fails the parse.
TEST(DiscussNote, ListsKeepTheirObjectsOnly)
{
    const struct {
        const char* json;
        size_t items;
    } cases[] = {
        { R"({"items": [{"libraryDocId": "a"}, 3, "x", null, {"docName": "b"}]})", 2 },
        { R"({"items": {"libraryDocId": "a"}})", 0 },
        { R"({"items": "a"})", 0 },
        { R"({"items": null})", 0 },
        { R"({"items": []})", 0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DiscussNote::fromJson(parseJson(c.json)).items.size(), c.items) << c.json;
    }
}

TEST(DiscussPost, RepliesNestToAnyDepth)
{
    // Four levels, with a stray 5 beside the deepest reply and a stray "skip" beside the first, so
    // the skipping is tried below the top as well.
    const DiscussPost post = DiscussPost::fromJson(parseJson(R"({"id": 1, "subPosts": [
        {"id": 2, "subPosts": [{"id": 3, "subPosts": [{"id": 4}, 5]}]}, "skip"]})"));
    // Each size is asserted before the next level is indexed, since reading past a vector's end is
    // undefined.
    ASSERT_EQ(post.subPosts.size(), 1u);
    ASSERT_EQ(post.subPosts[0].subPosts.size(), 1u);
    ASSERT_EQ(post.subPosts[0].subPosts[0].subPosts.size(), 1u);
    EXPECT_EQ(post.subPosts[0].subPosts[0].subPosts[0].id, 4);
}

TEST(DiscussPost, RepliesBelowTheDepthBoundAreNotRead)
{
    // A chain of replies, each the only reply of the one above it, built in memory as deep as asked.
    const auto chain = [](int depth) {
        // Built from the innermost reply outwards, so each post's id equals its depth: chain(2)
        // gives post 0 holding 1 holding 2.
        Json post = Json { { "id", depth } };
        for (int id = depth - 1; id >= 0; --id) {
            // The chain so far is moved into its new parent; copying it at each level would cost
            // far too much at a depth of 100,000.
            post = Json { { "id", id }, { "subPosts", Json::array({ std::move(post) }) } };
        }
        return post;
    };
    // At the bound, one past it and far past it: the last would exhaust the stack of a reader that
    // followed each level by recursion.
    for (const int depth : { DiscussPost::kMaxReplyDepth, DiscussPost::kMaxReplyDepth + 1, 100'000 }) {
        const DiscussPost top = DiscussPost::fromJson(chain(depth));
        const DiscussPost* deepest = &top;
        while (!deepest->subPosts.empty()) {
            ASSERT_EQ(deepest->subPosts.size(), 1u);
            deepest = &deepest->subPosts.front();
        }
        // As the id is the depth, the deepest post read shows where reading stopped. A longer
        // chain is cut there without an error.
        EXPECT_EQ(deepest->id, DiscussPost::kMaxReplyDepth) << depth;
    }
}

TEST(DiscussNote, WordsAndReadingMinutes)
{
    // Reading time is the word count divided by 120 and rounded up: 120 words take 1 minute, 121
    // take 2, 241 take 3, and no words take 0. A sentence without spaces counts as one word,
    // whatever its length.
    const struct {
        QString content;
        int words;
        int minutes;
    } cases[] = {
        { s("  one   two \n"), 2, 1 },
        { s("     "), 0, 0 },
        { QString(), 0, 0 },
        { s("一句中文没有空格"), 1, 1 },
        // No-break and ideographic spaces separate words as in ECMAScript.
        { s("a\u00a0b\u3000c"), 3, 1 },
        { (s("w ").repeated(120)), 120, 1 },
        { (s("w ").repeated(121)), 121, 2 },
        { (s("w ").repeated(240)), 240, 2 },
        { (s("w ").repeated(241)), 241, 3 },
    };
    for (const auto& c : cases) {
        // The two values are derived from the content alone, so a note with nothing else set will
        // do.
        DiscussNote note;
        note.content = c.content;
        EXPECT_EQ(note.wordCount(), c.words) << c.content.toStdString();
        EXPECT_EQ(note.readMinutes(), c.minutes) << c.content.toStdString();
    }
}

TEST(DiscussNote, TopicAndDifficultyFromTheTags)
{
    // The difficulty is A, B or C followed by 1 or 2, standing as a word of its own; the first one
    // wins, so "B1,C2" gives B1. A Latin letter, digit or underscore next to it spoils the match,
    // as in "xC1" or "_A1", while a bracket or a Chinese character does not. Case counts: "b1" is
    // none.
    const struct {
        QString tags;
        std::optional<QString> topic;
        std::optional<QString> difficulty;
    } cases[] = {
        { s("文化,科技"), s("科技"), std::nullopt },
        { s("故事 商业"), s("商业"), std::nullopt },
        { s("B1,C2"), std::nullopt, s("B1") },
        { s("科普B2"), s("科普"), s("B2") },
        { s("B12 AB1 b1 D1 A3"), std::nullopt, std::nullopt },
        { s("xC1"), std::nullopt, std::nullopt },
        { s("_A1"), std::nullopt, std::nullopt },
        { s("(A2)"), std::nullopt, s("A2") },
        { QString(), std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        DiscussNote note;
        note.tags = c.tags;
        EXPECT_EQ(note.topic(), c.topic) << c.tags.toStdString();
        EXPECT_EQ(note.difficulty(), c.difficulty) << c.tags.toStdString();
    }
}

// These params are the key for a feed, so equal ones must also hash alike, and a change of page or
// size alone must make another key.
TEST(CommunityFeedParams, EqualQueriesAreOneKey)
{
    const CommunityFeedParams first { s("k"), std::nullopt, s("new"), s("all"), s("tech"), 0, 12 };
    const CommunityFeedParams again { s("k"), std::nullopt, s("new"), s("all"), s("tech"), 0, 12 };
    EXPECT_EQ(first, again);
    EXPECT_EQ(qHash(first), qHash(again));
    EXPECT_NE(first, first.copyWith(1, 12));
    EXPECT_NE(first, first.copyWith(0, 24));
    // A keyword that is set but empty and no keyword at all are two different queries.
    CommunityFeedParams emptyKeyword = first;
    emptyKeyword.keyword = QString();
    CommunityFeedParams noKeyword = first;
    noKeyword.keyword.reset();
    EXPECT_NE(emptyKeyword, noKeyword);
    // copyWith replaces the page and the size and carries the rest over, here the topic.
    const CommunityFeedParams moved = first.copyWith(3, 36);
    EXPECT_EQ(moved.page, 3);
    EXPECT_EQ(moved.size, 36);
    EXPECT_EQ(moved.topic, s("tech"));
}

TEST(ServiceImageUrl, ResolvesAgainstTheOrigin)
{
    AppConfig config;
    // The origin is the scheme, host and port: the port 8443 shows up in the results, the base's
    // own path "/api" does not.
    config.apiBaseUrl = QUrl(s("https://api.example.com:8443/api"));
    const struct {
        QString path;
        QString url;
    } cases[] = {
        { QString(), QString() },
        { s("https://cdn.example.org/c.png"), s("https://cdn.example.org/c.png") },
        { s("http://cdn.example.org/c.png"), s("http://cdn.example.org/c.png") },
        { s("/uploads/c.png"), s("https://api.example.com:8443/uploads/c.png") },
        // Appended as it is, without a separator.
        { s("uploads/c.png"), s("https://api.example.com:8443uploads/c.png") },
        { s("httpfoo.png"), s("httpfoo.png") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveServiceImageUrl(config, c.path), c.url) << c.path.toStdString();
    }
}

TEST(CommunityTime, CardAgesAndDates)
{
    // A fixed moment, so the ages in the table are exact and do not depend on when the test runs.
    const QDateTime now = QDateTime(QDate(2024, 3, 20), QTime(12, 0, 0), Qt::UTC);
    // A negative count gives a time in the future: ago(-600) is ten minutes ahead, and is shown
    // like one of less than a minute ago.
    auto ago = [&](qint64 seconds) { return now.addSecs(-seconds).toString(Qt::ISODate); };
    // Ages are cut down to whole units: 90 minutes show as 1 hour, 6 days and 23 hours as 6 days.
    // From 7 days on the date takes over, so 20 March less 7 days reads 2024-03-13. Text that is
    // no time comes back unchanged.
    const struct {
        QString created;
        QString shown;
    } cases[] = {
        { ago(59), s("刚刚") },
        { ago(-600), s("刚刚") },
        { ago(60), s("1分钟前") },
        { ago(90 * 60), s("1小时前") },
        { ago(6 * 86400 + 23 * 3600), s("6天前") },
        { ago(7 * 86400), s("2024-03-13") },
        { s("2024-03-05T10:00:00Z"), s("2024-03-05") },
        // With a zone designator the date is the one in UTC.
        { s("2024-03-05T02:00:00+08:00"), s("2024-03-04") },
        { s("2024-03-05 10:00:00"), s("2024-03-05") },
        { s("not a time"), s("not a time") },
        { QString(), QString() },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(communityCardAge(c.created, now), c.shown) << c.created.toStdString();
    }
}

} // namespace
