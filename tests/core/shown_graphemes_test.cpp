// Where a long run may take a shown break and a long paragraph may go on in a block of its own: at the
// boundaries of the Unicode standard's extended grapheme clusters, checked against every row of its
// own test data (the unicode-data package), and inside a cluster only past the longest cluster shown
// whole.
#include "core/text/shown_breaks.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace kestrine;

namespace {

constexpr auto kGraphemeBreakTest = "/usr/share/unicode/auxiliary/GraphemeBreakTest.txt";

// One row of the test data: the text, and for every UTF-16 offset inside it whether a cluster ends
// there.
struct GraphemeRow {
    QString line;
    QString text;
    std::vector<qsizetype> boundaries;
    std::vector<qsizetype> inside;
};

std::vector<GraphemeRow> graphemeRows()
{
    std::vector<GraphemeRow> rows;
    QFile file(QString::fromLatin1(kGraphemeBreakTest));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no " << kGraphemeBreakTest << " (scripts/install-deps.sh installs unicode-data)";
        return rows;
    }
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty()) {
            continue;
        }
        GraphemeRow row { .line = line, .text = {}, .boundaries = {}, .inside = {} };
        for (const QString& token : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (token == QStringLiteral("÷") || token == QStringLiteral("×")) {
                if (!row.text.isEmpty()) {
                    (token == QStringLiteral("÷") ? row.boundaries : row.inside).push_back(row.text.size());
                }
                continue;
            }
            const char32_t c = token.toUInt(nullptr, 16);
            row.text += QString::fromUcs4(&c, 1);
        }
        if (!row.boundaries.empty() && row.boundaries.back() == row.text.size()) {
            row.boundaries.pop_back();
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

TEST(ShownGraphemes, EveryRowOfTheStandardsTestDataBreaksWhereItSays)
{
    const std::vector<GraphemeRow> rows = graphemeRows();
    EXPECT_GT(rows.size(), size_t(500));
    for (const GraphemeRow& row : rows) {
        for (const qsizetype at : row.boundaries) {
            EXPECT_TRUE(shownGraphemeBoundary(row.text, at)) << row.line.toStdString() << " at " << at;
        }
        for (const qsizetype at : row.inside) {
            EXPECT_FALSE(shownGraphemeBoundary(row.text, at)) << row.line.toStdString() << " at " << at;
        }
    }
}

TEST(ShownGraphemes, ALongParagraphIsCutAtTheFirstClusterBoundaryOfEveryRow)
{
    // The paragraph reaches the length past which it may be cut anywhere but inside a cluster at each
    // offset of the row in turn: it is cut at the first boundary from there, the row's end counting
    // (a control character follows it), or at a boundary after a space before it; never inside a
    // cluster.
    const qsizetype due = kLongestShownBlock + kLongestUnbrokenRun;
    for (const GraphemeRow& row : graphemeRows()) {
        // A line break starts a block of its own: the rows of the first test hold them.
        if (std::any_of(row.text.cbegin(), row.text.cend(), [](QChar c) { return startsShownBlock(c); })) {
            continue;
        }
        std::vector<qsizetype> ends = row.boundaries;
        ends.push_back(row.text.size());
        for (qsizetype offset = 1; offset < row.text.size(); ++offset) {
            const QString before = QString(due - 1 - offset, QLatin1Char('x')) + QChar(0x0001);
            const QString paragraph = before + row.text + QChar(0x0001);
            const std::vector<qsizetype> cuts = shownBlockCuts(paragraph);
            ASSERT_FALSE(cuts.empty()) << row.line.toStdString();
            // Or sooner after a space, at a boundary too.
            qsizetype expected = *std::lower_bound(ends.cbegin(), ends.cend(), offset);
            for (const qsizetype end : ends) {
                if (end < expected && row.text[end - 1].isSpace() && !row.text.sliced(end).startsWith(QChar(u' '))) {
                    expected = end;
                    break;
                }
            }
            EXPECT_EQ(cuts.front() - before.size(), expected) << row.line.toStdString() << " from " << offset;
        }
    }
}

TEST(ShownGraphemes, AClusterLongerThanTheLongestRunIsBrokenAndCutInside)
{
    struct Cluster {
        const char* name;
        QString text;
    };
    const QString womanJoined = QStringLiteral("\U0001F469\u200D");
    const Cluster clusters[] = {
        { "a base and acute accents", QStringLiteral("a") + QString(4000, QChar(0x0301)) },
        { "a base and joiners", QStringLiteral("a") + QString(4000, QChar(0x200D)) },
        { "pictographs joined", womanJoined.repeated(1500) + QStringLiteral("\U0001F469") },
    };
    for (const Cluster& cluster : clusters) {
        SCOPED_TRACE(cluster.name);
        const QString text = cluster.text.repeated(4);
        // Each run (pictographs side by side may break between them) has a break every so often.
        const std::vector<ShownBreakRun> runs = shownBreakRuns(text);
        ASSERT_FALSE(runs.empty());
        for (const ShownBreakRun& run : runs) {
            qsizetype last = run.start;
            for (const qsizetype at : run.breaks) {
                EXPECT_LE(at - last, kLongestUnbrokenRun);
                EXPECT_FALSE(text[at].isLowSurrogate()) << at;
                last = at;
            }
            EXPECT_LE(run.end - last, kLongestUnbrokenRun);
        }
        const std::vector<qsizetype> cuts = shownBlockCuts(text);
        qsizetype last = 0;
        for (const qsizetype at : cuts) {
            EXPECT_LE(at - last, kLongestShownBlock + kLongestUnbrokenRun + kLongestShownCluster + 1);
            EXPECT_FALSE(text[at].isLowSurrogate()) << at;
            last = at;
        }
        EXPECT_LE(text.size() - last, kLongestShownBlock + kLongestUnbrokenRun + kLongestShownCluster + 1);
    }
}
