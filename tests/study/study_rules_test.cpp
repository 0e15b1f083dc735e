// The chapter splitter at its thresholds, and the rule on a document's title and text.
#include "core/errors/error_text.h"
#include "features/study/domain/study_rules.h"

#include <gtest/gtest.h>

#include <random>

using namespace kestrine;

namespace {

// Checks how a text is divided into chapters and which titles, texts and offsets the document
// rules accept. Helpers build texts with a mark at an exact position and reduce the drafts to
// their end offsets, so a case is just a text, a window and the expected ends. expectWellFormed
// then tests what must hold for any division, both for the fixed cases and for random texts.
// Positions are UTF-16 units, and an end is exclusive.
QString repeated(qsizetype count, QChar c = QLatin1Char('a'))
{
    return QString(count, c);
}

// `count` letters with `mark` written over them at `position`.
QString lettersWith(qsizetype count, qsizetype position, const QString& mark)
{
    // Overwriting, not inserting, keeps the length at `count`, so the expected ends can be worked
    // out from the position alone. The mark must fit before the end of the text.
    QString text = repeated(count);
    text.replace(position, mark.size(), mark);
    return text;
}

std::vector<qsizetype> ends(const std::vector<ChapterDraft>& drafts)
{
    // The ends are enough to describe a division, since each chapter starts where the one before
    // it ended.
    std::vector<qsizetype> out;
    for (const auto& draft : drafts) {
        out.push_back(draft.end);
    }
    return out;
}

QString refusal(const std::function<void()>& call)
{
    try {
        call();
    } catch (...) {
        // Returns the message shown for whatever was thrown; an empty string means the call was
        // accepted.
        return errorText(std::current_exception());
    }
    return {};
}

// The properties every caller relies on.
void expectWellFormed(const QString& text, const std::vector<ChapterDraft>& drafts, qsizetype max)
{
    QString joined;
    qsizetype expectedStart = 0;
    for (size_t i = 0; i < drafts.size(); ++i) {
        const auto& draft = drafts[i];
        EXPECT_EQ(draft.start, expectedStart);
        EXPECT_GT(draft.end, draft.start);
        EXPECT_LE(draft.end - draft.start, max);
        if (i + 1 < drafts.size()) {
            // A cut must leave more than a third of the window behind it, in whole-number
            // division: for 4000 that is at least 1334 units. The last chapter is exempt, as it
            // takes whatever remains.
            EXPECT_GT(draft.end - draft.start, max / 3);
        }
        EXPECT_EQ(draft.title, QStringLiteral("第 %1 章").arg(i + 1));
        joined += text.mid(draft.start, draft.end - draft.start);
        expectedStart = draft.end;
    }
    // Together with the unbroken offsets this proves that no character is lost, repeated or
    // trimmed at a cut, separators included.
    EXPECT_EQ(joined, text);
    EXPECT_EQ(expectedStart, text.size());
}

TEST(ChapterSplitter, ShortTextsGiveNoneOrOneChapter)
{
    EXPECT_TRUE(splitChapters(QString()).empty());
    const QString text = QStringLiteral("One\n\ntwo three");
    const auto drafts = splitChapters(text);
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0], (ChapterDraft { QStringLiteral("第 1 章"), 0, text.size() }));
    // A text exactly as long as the window stays in one piece.
    EXPECT_EQ(splitChapters(repeated(100), 100).size(), 1u);
}

TEST(ChapterSplitter, RefusesAWindowBelowOneHundred)
{
    EXPECT_EQ(refusal([] { splitChapters(QStringLiteral("abc"), 99); }), QStringLiteral("章节长度过小"));
    // 100 is the smallest window allowed: 250 letters without a cut point give 100, 100 and 50.
    EXPECT_EQ(splitChapters(repeated(250), 100).size(), 3u);
}

TEST(ChapterSplitter, CutsAtTheThresholds)
{
    struct Case {
        const char* name;
        QString text;
        qsizetype max;
        std::vector<qsizetype> ends;
    };
    // A window of 4000 has its third at 1333, and a cut falls behind its mark. A blank line at
    // 1334 therefore ends the chapter at 1336, while one at 1333 is too early and the cut is made
    // at 4000. The last usable blank line is preferred, then the last usable space, then the hard
    // cut. Three line feeds from 2000 hold a second blank line at 2001, hence the end at 2003. A
    // pair at 3999 has its second half outside the window and does not count.
    const Case cases[] = {
        { "no cut point: hard cut", repeated(4001), 4000, { 4000, 4001 } },
        { "blank line at the third", lettersWith(5000, 1333, QStringLiteral("\n\n")), 4000, { 4000, 5000 } },
        { "blank line past the third", lettersWith(5000, 1334, QStringLiteral("\n\n")), 4000, { 1336, 5000 } },
        { "space at the third", lettersWith(5000, 1333, QStringLiteral(" ")), 4000, { 4000, 5000 } },
        { "space past the third", lettersWith(5000, 1334, QStringLiteral(" ")), 4000, { 1335, 5000 } },
        { "the last blank line wins",
            lettersWith(5000, 2000, QStringLiteral("\n\n")).replace(3000, 2, QStringLiteral("\n\n")), 4000,
            { 3002, 5000 } },
        { "a blank line beats a later space",
            lettersWith(5000, 2000, QStringLiteral("\n\n")).replace(3500, 1, QStringLiteral(" ")), 4000,
            { 2002, 5000 } },
        { "last blank line at the third: the space decides",
            lettersWith(5000, 1000, QStringLiteral("\n\n")).replace(2000, 1, QStringLiteral(" ")), 4000,
            { 2001, 5000 } },
        { "three line feeds: after the third", lettersWith(5000, 2000, QStringLiteral("\n\n\n")), 4000,
            { 2003, 5000 } },
        { "tab, line break and ideographic space are no cut points",
            lettersWith(5000, 2000, QStringLiteral("\t"))
                .replace(2500, 1, QStringLiteral("\n"))
                .replace(3000, 1, QString(QChar(0x3000))),
            4000, { 4000, 5000 } },
        { "a blank line across the window's end does not count", lettersWith(5000, 3999, QStringLiteral("\n\n")), 4000,
            { 4000, 5000 } },
        { "the reader's window: a third of 8000 is 2666", lettersWith(9000, 2666, QStringLiteral(" ")), 8000,
            { 8000, 9000 } },
        { "the reader's window past its third", lettersWith(9000, 2667, QStringLiteral(" ")), 8000, { 2668, 9000 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto drafts = splitChapters(c.text, c.max);
        EXPECT_EQ(ends(drafts), c.ends);
        expectWellFormed(c.text, drafts, c.max);
    }
}

TEST(ChapterSplitter, NeverSplitsASurrogatePair)
{
    const QString pair = QString::fromUtf8("😀");
    // The hard cut would fall between the halves: the pair begins the next chapter whole.
    const QString text = repeated(3999) + pair + repeated(10);
    const auto drafts = splitChapters(text);
    // The pair fills units 3999 and 4000, so a cut at 4000 would separate them. The end moves back
    // by one, to 3999.
    EXPECT_EQ(ends(drafts), (std::vector<qsizetype> { 3999, text.size() }));
    EXPECT_EQ(text.mid(drafts[1].start, 2), pair);

    // The last chapter is never cut back, whatever it ends with.
    const QString lone = repeated(3999) + QChar(0xD83D);
    // These 4000 units fit the window exactly. Moving back from the lone high half at the end
    // would leave a remainder of one unit, so the text stays whole.
    EXPECT_EQ(ends(splitChapters(lone)), (std::vector<qsizetype> { 4000 }));
}

TEST(ChapterSplitter, DraftsAlwaysJoinBackIntoTheText)
{
    const QString alphabet = QStringLiteral("abc de\n\nf\tg\n") + QString::fromUtf8("😀中 ");
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const qsizetype max : { qsizetype(100), qsizetype(137), qsizetype(4000) }) {
        for (int round = 0; round < 20; ++round) {
            QString text;
            const int length = int(random() % 12000);
            for (int i = 0; i < length; ++i) {
                // Picks single UTF-16 units, so the emoji's halves also turn up alone or in
                // reverse order, and the splitter has to cope with broken pairs too.
                text += alphabet.at(int(random() % alphabet.size()));
            }
            SCOPED_TRACE(max);
            expectWellFormed(text, splitChapters(text, max), max);
        }
    }
}

TEST(StudyDocumentRule, TitleAndTextLimits)
{
    const QString refused = QStringLiteral("标题需为 1～200 字，正文不能为空");
    // This title is 203 units long and still passes: the surrounding spaces and line feed are not
    // counted towards the 200.
    const QString title200 = QStringLiteral("  ") + repeated(200, QLatin1Char('t')) + QStringLiteral("\n");
    EXPECT_EQ(refusal([&] { validateStudyDocument(title200, QStringLiteral("text")); }), QString());
    EXPECT_EQ(refusal([] { validateStudyDocument(QString(201, QLatin1Char('t')), QStringLiteral("text")); }), refused);
    EXPECT_EQ(refusal([] { validateStudyDocument(QStringLiteral("   "), QStringLiteral("text")); }), refused);
    EXPECT_EQ(refusal([] { validateStudyDocument(QStringLiteral("Title"), QStringLiteral("\n\r\n")); }), refused);
    // The ideographic space counts as blank here, although the splitter does not take it as a cut
    // point.
    EXPECT_EQ(refusal([] { validateStudyDocument(QStringLiteral("Title"), QString(QChar(0x3000))); }), refused);
}

TEST(StudyDocumentRule, ChapterTextHoldsStoredOffsetsWithinTheText)
{
    const QString content = QStringLiteral("abcdef");
    // The end is exclusive: 1 to 3 gives the two letters at 1 and 2.
    EXPECT_EQ(chapterText(content, 1, 3), QStringLiteral("bc"));
    EXPECT_EQ(chapterText(content, -5, 2), QStringLiteral("ab"));
    EXPECT_EQ(chapterText(content, 4, 99), QStringLiteral("ef"));
    // Offsets outside the text are held to its bounds: -5 becomes 0 and 99 becomes 6. A range that
    // lies wholly behind the end gives an empty string, not an error.
    EXPECT_EQ(chapterText(content, 9, 12), QString());
    EXPECT_EQ(continuedChapterTitle(QStringLiteral("第 1 章")), QStringLiteral("第 1 章（续）"));
}

} // namespace
