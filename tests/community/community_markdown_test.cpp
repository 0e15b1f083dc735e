// The pieces of a published note's text and the rules of the note page that need no widgets.
#include "features/community/domain/community_markdown.h"
#include "features/community/domain/note_detail_rules.h"

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// Checks free functions that take plain values and return plain values, so no application or
// service is started here. Literals pass through u, which reads them as UTF-8 because many hold
// Chinese text, and md and card build the pieces a split should give. Each table is walked in
// order and the result compared whole with the expected value, so a missing, extra or reordered
// piece fails its case. The tests share no state, and the one rule that depends on the present
// moment gets it as an argument.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

using Kind = CommunityMarkdownPiece::Kind;

CommunityMarkdownPiece md(const char* text)
{
    return { Kind::Markdown, u(text), {} };
}

// Takes the kind first, as the header line of a card writes it; the piece itself holds the body
// before the kind, hence the swap in the return.
CommunityMarkdownPiece card(const char* kind, const char* body)
{
    return { Kind::Card, u(body), u(kind) };
}

} // namespace

TEST(CommunityMarkdownSplit, PiecesAndBoundaries)
{
    // The line break before a header belongs to the card, the one after its closing mark to the
    // text that follows. So "intro", a card and "after" give "intro" and "\nafter", and of the two
    // breaks between cards a and b one is left as a markdown piece "\n".
    const struct {
        const char* text;
        std::vector<CommunityMarkdownPiece> pieces;
    } cases[] = {
        { "plain *text*\n", { md("plain *text*\n") } },
        { ":::card translation\n你好\n:::", { card("translation", "你好") } },
        { "intro\n:::card vocabulary\nword\n:::\nafter", { md("intro"), card("vocabulary", "word"), md("\nafter") } },
        { ":::card a\nx\n:::\n\n:::card b\ny\n:::", { card("a", "x"), md("\n"), card("b", "y") } },
        // A header that does not start its line stays markdown.
        { "see :::card translation\nbody\n:::", { md("see :::card translation\nbody\n:::") } },
        // Blanks after the kind and blank lines around the body go; inner blank lines stay.
        { ":::card analysis  \n\n first\n\nsecond \n\n:::", { card("analysis", "first\n\nsecond") } },
        // Chinese kind words are no kind.
        { ":::card 翻译\nbody\n:::", { md(":::card 翻译\nbody\n:::") } },
        // An unclosed block ends at the next ":::", the rest of that header is text.
        { ":::card a\none\n:::card b\ntwo\n:::", { card("a", "one"), md("card b\ntwo\n:::") } },
        { "x\n:::card a\nnever closed", { md("x\n:::card a\nnever closed") } },
        { ":::card translation\n:::", { card("translation", "") } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitCommunityMarkdown(u(c.text)), c.pieces) << c.text;
    }
}

TEST(CommunityMarkdownSplit, TitleByKind)
{
    // Kinds are matched by exact case: "Translation" gets the general title, just as "grammar_1"
    // does.
    const struct {
        const char* kind;
        const char* title;
    } cases[] = { { "translation", "AI 翻译" }, { "vocabulary", "词库识别" }, { "Translation", "AI 解析" },
        { "analysis", "AI 解析" }, { "grammar_1", "AI 解析" } };
    for (const auto& c : cases) {
        EXPECT_EQ(communityCardTitle(u(c.kind)), u(c.title)) << c.kind;
    }
}

TEST(NoteDetailRules, Headings)
{
    // A heading is one to three "#" and then a blank, where a tab counts too; so "#NoSpace" and
    // the four marks of "#### Deep" yield nothing. Blanks around the line are dropped, and a later
    // "#" stays part of the text.
    const auto headings
        = extractNoteHeadings(u("# Title\n  ## Intro  \n#NoSpace\n#### Deep\n### a # b\ntext\n##\t中文"));
    const std::vector<NoteHeading> expected { { 1, u("Title") }, { 2, u("Intro") }, { 3, u("a # b") },
        { 2, u("中文") } };
    EXPECT_EQ(headings, expected);
}

TEST(NoteDetailRules, LayoutByWindowWidth)
{
    // 1200 and 900 are the first widths of their layouts, so each is tested beside the width one
    // below it.
    const struct {
        int width;
        NoteDetailLayout layout;
    } cases[] = { { 1440, NoteDetailLayout::ThreeColumns }, { 1200, NoteDetailLayout::ThreeColumns },
        { 1199, NoteDetailLayout::TwoColumns }, { 900, NoteDetailLayout::TwoColumns },
        { 899, NoteDetailLayout::Narrow }, { 400, NoteDetailLayout::Narrow } };
    for (const auto& c : cases) {
        EXPECT_EQ(noteDetailLayoutFor(c.width), c.layout) << c.width;
    }
}

TEST(NoteDetailRules, Texts)
{
    EXPECT_EQ(noteDetailTime(u("2024-03-05T09:07:00")), u("3月5日 09:07"));
    // The hour is expected as written, with a "Z" or without.
    EXPECT_EQ(noteDetailTime(u("2024-12-25T23:59:00Z")), u("12月25日 23:59"));
    EXPECT_EQ(noteDetailTime(QString()), QString());
    // Text that is no time comes back unchanged rather than empty.
    EXPECT_EQ(noteDetailTime(u("yesterday")), u("yesterday"));
    EXPECT_EQ(noteTagChips(u("a, b,,c")), QStringList({ u("a"), u("b"), u("c") }));
    EXPECT_EQ(noteTagChips(u(" , ")), QStringList());
    EXPECT_EQ(notePriceText(9.9), u("¥9.90"));
    EXPECT_EQ(notePriceText(12.5), u("¥12.50"));
    DiscussPost reply;
    // The second number is the id's last two digits: 12345 gives 45, while 7 stays 7 and is not
    // padded.
    reply.id = 12345;
    reply.floorNumber = 3;
    EXPECT_EQ(replyFloorText(reply), u("#3-45"));
    reply.id = 7;
    reply.floorNumber = 2;
    EXPECT_EQ(replyFloorText(reply), u("#2-7"));
}

TEST(NoteDetailRules, CommentTimes)
{
    // Ages are cut down, not rounded: 13:00 on the 13th is 6 days and 23 hours ago and shows 6
    // days, while exactly seven days shows the date. A time five minutes ahead of now counts as
    // just now.
    const QDateTime now = QDateTime::fromString(u("2024-03-20T12:00:00Z"), Qt::ISODate);
    const struct {
        const char* created;
        const char* shown;
    } cases[] = {
        { "2024-03-20T11:59:01Z", "刚刚" },
        { "2024-03-20T12:05:00Z", "刚刚" },
        { "2024-03-20T11:00:00Z", "1小时前" },
        { "2024-03-20T11:15:00Z", "45分钟前" },
        { "2024-03-13T13:00:00Z", "6天前" },
        { "2024-03-13T12:00:00Z", "3月13日" },
        { "", "" },
        { "not a time", "not a time" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commentTimeText(u(c.created), now), u(c.shown)) << c.created;
    }
}

TEST(NoteDetailRules, ViewAndDeleteRights)
{
    DiscussNote note;
    note.userId = 7;
    note.price = 9.9;
    EXPECT_TRUE(canViewNoteContent(note, 7));
    EXPECT_FALSE(canViewNoteContent(note, 8));
    note.purchased = true;
    EXPECT_TRUE(canViewNoteContent(note, 8));
    // The purchase is taken back before the price drops to 0, so the next check passes for the
    // price alone.
    note.purchased = false;
    note.price = 0;
    EXPECT_TRUE(canViewNoteContent(note, 8));
    // The comment's writer (8) and the note's owner (7) may delete it; a third user may not.
    DiscussPost post;
    post.userId = 8;
    EXPECT_TRUE(canDeleteComment(post, note, 8));
    EXPECT_TRUE(canDeleteComment(post, note, 7));
    EXPECT_FALSE(canDeleteComment(post, note, 9));
}
