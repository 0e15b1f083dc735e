// The typed location builders against the application's real route table.
#include "app/app_routes.h"
#include "app/route_arguments.h"
#include "app/routing/route_matcher.h"
#include "core/navigation/locations.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// Ids that a hand-made path would break: separators, query and fragment marks, escapes, blanks,
// CJK, dot segments, a plus that a query would read as a blank.
const QStringList kAwkwardIds { QStringLiteral("plain-id"), QStringLiteral("a/b"), QStringLiteral("what?x=1"),
    QStringLiteral("#top"), QStringLiteral("100%25"), QStringLiteral(" two words "), QStringLiteral("笔记 本/一"),
    QStringLiteral(".."), QStringLiteral("."), QStringLiteral("a+b&c=d") };

// Matches against the application's own table, built afresh on each call, so a builder that drifts
// from its route pattern shows up here as no match or as a match with another pattern.
RouteMatch matched(const QString& location)
{
    return matchLocation(appRoutes(), location);
}

// Sends an id through a builder, then through the matcher, and expects the same id back. With the
// id "a/b" the slash has to travel escaped: a bare one would make "/notebooks/a/b", where the id
// fills two segments and the pattern "/notebooks/:notebookId" has room for one.
TEST(Locations, EveryIdSegmentComesBackWhole)
{
    // `pattern` and `parameter` are spelled as the route table spells them. `build` hides the
    // builder's own type, so that builders reached through different objects fit one list.
    struct Builder {
        const char* pattern;
        const char* parameter;
        std::function<QString(const QString&)> build;
    };
    // `locations::notebook(id)` is itself an object with further builders on it, so the first row
    // turns it into a string explicitly; the other rows end in a call that yields the location.
    const std::vector<Builder> builders {
        { "/notebooks/:notebookId", "notebookId", [](const QString& id) { return QString(locations::notebook(id)); } },
        { "/notebooks/:notebookId/capture", "notebookId",
            [](const QString& id) { return locations::notebook(id).capture(); } },
        { "/notebooks/:notebookId/import", "notebookId",
            [](const QString& id) { return locations::notebook(id).import(); } },
        { "/notebooks/:notebookId/import/text", "notebookId",
            [](const QString& id) { return locations::notebook(id).importText(); } },
        { "/documents/:documentId/read", "documentId",
            [](const QString& id) { return locations::document(id).read(); } },
        { "/documents/:documentId/study", "documentId",
            [](const QString& id) { return locations::document(id).study(); } },
        { "/documents/:documentId/cards", "documentId",
            [](const QString& id) { return locations::document(id).cards(); } },
        { "/documents/:documentId/quiz", "documentId",
            [](const QString& id) { return locations::document(id).quiz(); } },
        { "/notes/:docId", "docId", [](const QString& id) { return locations::noteEditor(id); } },
    };
    for (const Builder& builder : builders) {
        for (const QString& id : kAwkwardIds) {
            const QString location = builder.build(id);
            SCOPED_TRACE(location.toStdString());
            const RouteMatch match = matched(location);
            // The checks below read the state of a match and mean nothing without one. A failure
            // here leaves the whole test, so the remaining ids and builders are then not tried.
            ASSERT_TRUE(match.found());
            // Being found is not enough: a badly escaped id could land on a neighbouring route, so
            // the pattern that matched is compared too.
            EXPECT_EQ(match.state.path, QString::fromLatin1(builder.pattern));
            EXPECT_EQ(match.state.pathParameters.value(QString::fromLatin1(builder.parameter)), id);
            // For "what?x=1" a bare question mark would cut the id short and leave x=1 as a query
            // value.
            EXPECT_TRUE(match.state.queryParameters.isEmpty());
        }
    }
}

// Follows values from a builder through the matcher into the argument readers the pages use, so
// escaping, parsing and conversion are checked as one chain.
TEST(Locations, QueryValuesAndNumericIdsReachThePages)
{
    for (const QString& quote : kAwkwardIds) {
        SCOPED_TRACE(quote.toStdString());
        // The document id carries a slash while the quote varies, so path and query escaping have
        // to hold in the same location.
        const RouteMatch match = matched(locations::document(QStringLiteral("d/1")).read(42, quote));
        ASSERT_TRUE(match.found());
        const ReaderPageArguments arguments = readerPageArguments(match.state);
        EXPECT_EQ(arguments.documentId, QStringLiteral("d/1"));
        EXPECT_EQ(arguments.offset, 42);
        EXPECT_EQ(arguments.quote, quote);

        EXPECT_EQ(vocabularyGraphWord(matched(locations::vocabularyGraph(quote)).state), quote);
    }
    // Without arguments the location ends at the path, with no trailing question mark.
    EXPECT_EQ(locations::document(QStringLiteral("d")).read(), QStringLiteral("/documents/d/read"));
    // A missing offset leaves no empty "offset=" behind; the quote is then the first query value.
    EXPECT_EQ(locations::document(QStringLiteral("d")).read(std::nullopt, QStringLiteral("a b")),
        QStringLiteral("/documents/d/read?quote=a%20b"));
    // No word must come back as none, which is different from an empty word.
    EXPECT_EQ(vocabularyGraphWord(matched(locations::vocabularyGraph()).state), std::nullopt);
    // The word is one URI component: a blank is %20, and "!~*'()" stay as they are.
    EXPECT_EQ(locations::vocabularyGraph(QStringLiteral("take off")), QStringLiteral("/vocab-graph?word=take%20off"));
    EXPECT_EQ(locations::vocabularyGraph(QStringLiteral("it's (a)!")), QStringLiteral("/vocab-graph?word=it's%20(a)!"));
    // The characters left bare in the location still have to decode to the same word.
    EXPECT_EQ(vocabularyGraphWord(matched(locations::vocabularyGraph(QStringLiteral("it's (a)!"))).state),
        QStringLiteral("it's (a)!"));

    // The negative id shows that the sign survives the path segment and the integer parsing. Both
    // places are tried, since the reader has to tell them apart from the location alone.
    for (const locations::BookPlace place : { locations::BookPlace::service, locations::BookPlace::thisMachine }) {
        const BookReaderArguments book = bookReaderArguments(matched(locations::bookReader(-12, place)).state);
        EXPECT_EQ(book.materialId, -12);
        EXPECT_EQ(book.onThisMachine, place == locations::BookPlace::thisMachine);
    }
    // Checked on the raw path parameter, because this page's argument reader wants a material
    // passed beside the location and throws without one.
    EXPECT_EQ(matched(locations::materialView(7)).state.pathParameters.value(QStringLiteral("materialId")),
        QStringLiteral("7"));
    EXPECT_EQ(noteDetailArguments(matched(locations::communityNote(9)).state).initialTab, 0);
    // The second argument asks for the comments, which the argument reader turns into tab 1; left
    // out, it gives tab 0 as above.
    const NoteDetailArguments comments = noteDetailArguments(matched(locations::communityNote(9, true)).state);
    EXPECT_EQ(comments.noteId, 9);
    EXPECT_EQ(comments.initialTab, 1);
}

// Compares two sets of patterns, those the builders reach and those the table holds, so it fails
// for a route without a builder as well as for a location that reaches nothing in the table.
TEST(Locations, EveryRouteOfTheTableHasABuilder)
{
    // Kept by hand: a route added to the table needs a sample location here. The ids are
    // placeholders, as only the matched pattern is collected.
    const QStringList built { locations::notebook(QStringLiteral("n")),
        locations::notebook(QStringLiteral("n")).capture(), locations::notebook(QStringLiteral("n")).import(),
        locations::notebook(QStringLiteral("n")).importText(), locations::document(QStringLiteral("d")).read(),
        locations::document(QStringLiteral("d")).study(), locations::document(QStringLiteral("d")).cards(),
        locations::document(QStringLiteral("d")).quiz(), locations::bookReader(1, locations::BookPlace::service),
        locations::materialView(1), locations::noteEditor(QStringLiteral("x")), locations::communityNote(1),
        locations::vocabularyGraph(), locations::splash(), locations::onboardingLevel(), locations::login(),
        locations::registration(), locations::allCards(), locations::wrongQuestions(), locations::officialWords(),
        locations::syncCenter(), locations::member(), locations::income(), locations::bookshelf(),
        locations::notesLibrary(), locations::notePublish(), locations::notes(), locations::vocabulary(),
        locations::community(), locations::home(), locations::profile(), locations::settings(),
        locations::profileMember(), locations::profileSync() };
    // A set, so neither the order of the samples nor two samples of one route matter.
    QSet<QString> reached;
    for (const QString& location : built) {
        const RouteMatch match = matched(location);
        EXPECT_TRUE(match.found()) << location.toStdString();
        reached.insert(match.state.path);
    }
    const RouteTable table = appRoutes();
    QSet<QString> all;
    for (const RouteEntry& route : table.routes) {
        all.insert(route.path);
    }
    // The shell's routes are stored apart from the full-screen ones, grouped by branch, and have
    // to be added for the comparison to cover the whole table.
    for (const ShellBranch& branch : table.shell.branches) {
        for (const RouteEntry& route : branch.routes) {
            all.insert(route.path);
        }
    }
    EXPECT_EQ(reached, all);
    // No route of its own: the router shows its error page there.
    EXPECT_FALSE(matched(locations::forgotPassword()).found());
}

} // namespace
