/*
 * Pins down the application's route table and the way a location turns into page arguments.
 * Locations are matched against the real table, and the resulting state goes to the argument
 * readers that pages rely on. The expected paths, names and branches are written out in full, so a
 * change to the table has to be repeated here. Conversions are tried with malformed numbers,
 * missing values and extras of the wrong type, as some readers throw on those and others fall back
 * to none.
 */
#include "app/adaptive_page.h"
#include "app/app_routes.h"
#include "app/route_arguments.h"
#include "app/routing/route_matcher.h"
#include "core/errors/app_failure.h"

#include <QVariantMap>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// Builds the state a page would receive. The matcher is given just the table and the location, so
// the extra object and the page key are filled in here. A missing route is recorded as a failure
// without stopping, since a fatal assertion cannot be used in a function that returns a value.
RouteState stateOf(const RouteTable& table, const QString& location, std::any extra = {})
{
    RouteMatch match = matchLocation(table, location);
    EXPECT_TRUE(match.found()) << location.toStdString();
    match.state.extra = std::move(extra);
    match.state.pageKey = match.state.matchedLocation;
    return match.state;
}

// Compares the paths as a list, so moving a route fails as well as adding or removing one.
TEST(RouteTable, HoldsTwentyFourFullScreenRoutesThenTheShell)
{
    const RouteTable table = appRoutes();
    const QStringList expected { "/notebooks/:notebookId/capture", "/splash", "/onboarding/level",
        "/notebooks/:notebookId", "/notebooks/:notebookId/import/text", "/documents/:documentId/read",
        "/notebooks/:notebookId/import", "/documents/:documentId/study", "/documents/:documentId/cards",
        "/documents/:documentId/quiz", "/cards", "/wrong", "/official-words", "/vocab-graph", "/sync", "/member",
        "/income", "/bookshelf", "/books/:materialId/read", "/materials/:materialId/view", "/notes-library",
        "/notes/:docId", "/community/publish", "/community/note/:noteId" };
    // Twenty-four full-screen routes and the shell, which counts as one entry whatever it holds.
    ASSERT_EQ(table.entryCount(), 25);
    QStringList paths;
    for (const RouteEntry& route : table.routes) {
        paths << route.path;
        // The full-screen routes carry no name but build their own page; the shell's routes below
        // do have names.
        EXPECT_TRUE(route.name.isEmpty()) << route.path.toStdString();
        EXPECT_TRUE(route.pageBuilder) << route.path.toStdString();
    }
    EXPECT_EQ(paths, expected);

    // Fatal, because the loops below index the branches by position; the size check inside the
    // loop is fatal for the same reason.
    ASSERT_EQ(table.shell.branches.size(), 5u);
    const std::vector<std::vector<std::pair<QString, QString>>> branches {
        { { "/notes", "notes" } },
        { { "/vocab", "vocab" } },
        { { "/community", "community" } },
        { { "/home", "home" } },
        { { "/profile", "profile" }, { "/profile/settings", "profile-settings" },
            { "/profile/member", "profile-member" }, { "/profile/sync", "profile-sync" }, { "/login", "login" },
            { "/register", "register" } },
    };
    for (size_t b = 0; b < branches.size(); ++b) {
        const auto& routes = table.shell.branches[b].routes;
        ASSERT_EQ(routes.size(), branches[b].size()) << b;
        for (size_t r = 0; r < routes.size(); ++r) {
            EXPECT_EQ(routes[r].path, branches[b][r].first);
            EXPECT_EQ(routes[r].name, branches[b][r].second);
            // Branch roots use the router's default page; the other profile routes build their own.
            EXPECT_EQ(bool(routes[r].viewBuilder), r == 0) << routes[r].path.toStdString();
        }
    }
    EXPECT_TRUE(table.shell.builder);
}

// Sends plain locations through the matcher and checks the pattern, the shell branch and the
// decoded parameters.
TEST(RouteMatcher, MatchesLocationsToTheirRoutes)
{
    const RouteTable table = appRoutes();
    // `branch` is the position in the shell's branches, or -1 for a full-screen route and for no
    // match.
    struct Case {
        QString location;
        QString pattern; // empty: no route
        int branch;
        QMap<QString, QString> parameters;
    };
    // Similar paths can belong to different places: "/notes/" loses its trailing slash and is
    // branch 0, while "/notes/abc" is the full-screen editor. In the same way "/community" is
    // branch 2 and "/community/publish" stands outside the shell. Parameters arrive decoded and
    // without the query, so "a%20b/read?offset=3" gives "a b".
    const std::vector<Case> cases {
        { "/notebooks/n1/capture", "/notebooks/:notebookId/capture", -1, { { "notebookId", "n1" } } },
        { "/notebooks/n1", "/notebooks/:notebookId", -1, { { "notebookId", "n1" } } },
        { "/notebooks/n1/import/text", "/notebooks/:notebookId/import/text", -1, { { "notebookId", "n1" } } },
        { "/documents/a%20b/read?offset=3", "/documents/:documentId/read", -1, { { "documentId", "a b" } } },
        { "/notes/", "/notes", 0, {} },
        { "/notes/abc", "/notes/:docId", -1, { { "docId", "abc" } } },
        { "/community", "/community", 2, {} },
        { "/community/publish", "/community/publish", -1, {} },
        { "/community/note/9", "/community/note/:noteId", -1, { { "noteId", "9" } } },
        { "/login", "/login", 4, {} },
        { "/profile/sync", "/profile/sync", 4, {} },
        { "/forgot-password", "", -1, {} },
        { "/notebooks", "", -1, {} },
    };
    for (const Case& c : cases) {
        const RouteMatch match = matchLocation(table, c.location);
        if (c.pattern.isEmpty()) {
            EXPECT_FALSE(match.found()) << c.location.toStdString();
            // The message repeats the location as it was asked for.
            EXPECT_EQ(match.state.error, "no routes for location: " + c.location);
            continue;
        }
        ASSERT_TRUE(match.found()) << c.location.toStdString();
        EXPECT_EQ(match.state.path, c.pattern);
        EXPECT_EQ(match.branch, c.branch) << c.location.toStdString();
        EXPECT_EQ(match.state.pathParameters, c.parameters) << c.location.toStdString();
    }
}

TEST(RouteMatcher, ParsesQueriesAndIntegers)
{
    // Holds several cases at once: an escaped word, a key given twice, of which the last value
    // wins, and a key without a value, which still counts as present. The fragment belongs to
    // neither the path nor the last key.
    const ParsedLocation parsed = parseLocation("/vocab-graph?word=%E5%8D%95%E8%AF%8D&q=a+b&q=last&flag#frag");
    EXPECT_EQ(parsed.path, "/vocab-graph");
    EXPECT_EQ(parsed.query.value("word"), QString::fromUtf8("单词"));
    EXPECT_EQ(parsed.query.value("q"), "last");
    EXPECT_TRUE(parsed.query.contains("flag"));
    EXPECT_EQ(parseLocation("").path, "/");

    // The whole text has to be a number once blanks around it are dropped, so "12abc" gives none
    // instead of 12. The last entry has twenty digits, beyond the 64-bit maximum of
    // 9223372036854775807, and gives none instead of a wrapped value.
    const std::vector<std::pair<QString, std::optional<qint64>>> integers {
        { "42", 42 },
        { "-7", -7 },
        { "+3", 3 },
        { " 8 ", 8 },
        { "", std::nullopt },
        { "abc", std::nullopt },
        { "12abc", std::nullopt },
        { "1.5", std::nullopt },
        { "-", std::nullopt },
        { "99999999999999999999", std::nullopt },
    };
    for (const auto& [text, expected] : integers) {
        EXPECT_EQ(parseInteger(text), expected) << text.toStdString();
    }
}

// Offset and quote are read independently, so an unreadable offset does not cost the quote.
TEST(RouteArguments, ReaderReadsOffsetAndQuote)
{
    const RouteTable table = appRoutes();
    struct Case {
        QString location;
        QString documentId;
        std::optional<qint64> offset;
        std::optional<QString> quote;
    };
    // Absent and empty differ for the quote: "quote=" gives an empty string, no quote gives none.
    // An empty offset is not a number and gives none, like an absent one.
    const std::vector<Case> cases {
        { "/documents/d1/read", "d1", std::nullopt, std::nullopt },
        { "/documents/d1/read?offset=120&quote=Hello%20world", "d1", 120, "Hello world" },
        { "/documents/d1/read?offset=abc&quote=kept", "d1", std::nullopt, "kept" },
        { "/documents/d1/read?offset=&quote=", "d1", std::nullopt, "" },
        // The query's documentId does not reach the reader: it reads the path.
        { "/documents/d1/read?documentId=other", "d1", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        const ReaderPageArguments arguments = readerPageArguments(stateOf(table, c.location));
        EXPECT_EQ(arguments.documentId, c.documentId) << c.location.toStdString();
        EXPECT_EQ(arguments.offset, c.offset) << c.location.toStdString();
        EXPECT_EQ(arguments.quote, c.quote) << c.location.toStdString();
    }
}

// One location names the document twice, as "d1" in the path and "fromQuery" in the query. The
// general page arguments let the query win, while the reader's own arguments keep to the path.
TEST(RouteArguments, PageArgumentsTakeQueryValuesOverPathValues)
{
    const RouteTable table = appRoutes();
    const RouteState state = stateOf(table, "/documents/d1/read?documentId=fromQuery&offset=5");
    const RoutePage page = adaptivePage(state, nullptr);
    EXPECT_EQ(page.arguments.value("documentId"), "fromQuery");
    EXPECT_EQ(page.arguments.value("offset"), "5");
    // The name is the pattern, with the parameter still in place, whereas the key below is the
    // concrete path.
    EXPECT_EQ(page.name, "/documents/:documentId/read");
    // The key leaves out the query, so locations that differ just in their query share it, and the
    // restoration id with it.
    EXPECT_EQ(page.key, "/documents/d1/read");
    EXPECT_EQ(page.restorationId, page.key);
    EXPECT_EQ(readerPageArguments(state).documentId, "d1");
}

TEST(RouteArguments, NoteDetailOpensCommentsOnlyForTabComments)
{
    const RouteTable table = appRoutes();
    // The value has to be exactly "comments", in lower case; other values open tab 0, as no tab
    // does, and raise no error.
    const std::vector<std::pair<QString, int>> cases {
        { "/community/note/5?tab=comments", 1 },
        { "/community/note/5", 0 },
        { "/community/note/5?tab=Comments", 0 },
        { "/community/note/5?tab=1", 0 },
    };
    for (const auto& [location, tab] : cases) {
        const NoteDetailArguments arguments = noteDetailArguments(stateOf(table, location));
        EXPECT_EQ(arguments.noteId, 5);
        EXPECT_EQ(arguments.initialTab, tab) << location.toStdString();
    }
}

// Covers how strictly the readers treat their input: a bad id in the path throws, while an
// unusable extra throws for the material view and is ignored by the book reader and the publish
// page.
TEST(RouteArguments, IntegerIdsAndExtrasAreChecked)
{
    const RouteTable table = appRoutes();
    // The route itself matches, since a path parameter is just text; the error comes when the
    // reader needs an integer.
    EXPECT_THROW(bookReaderArguments(stateOf(table, "/books/abc/read")), FormatError);
    EXPECT_THROW(noteDetailArguments(stateOf(table, "/community/note/x1")), FormatError);
    // The material view cannot do without its material, so a missing extra and one of another type
    // are both refused, even though the path has a valid id.
    EXPECT_THROW(materialWebViewArgument(stateOf(table, "/materials/3/view")), ArgumentError);
    EXPECT_THROW(
        materialWebViewArgument(stateOf(table, "/materials/3/view", QString("not a material"))), ArgumentError);

    // The id comes from the path and the title from the material passed along, whose own id is not
    // set here.
    const BookReaderArguments withMaterial
        = bookReaderArguments(stateOf(table, "/books/12/read", LearningMaterial { .name = QString::fromUtf8("书名") }));
    EXPECT_EQ(withMaterial.materialId, 12);
    EXPECT_EQ(withMaterial.title, QString::fromUtf8("书名"));
    // The extra is a number instead of a material, so there is no title, but the book still opens.
    EXPECT_EQ(bookReaderArguments(stateOf(table, "/books/12/read", 5)).title, std::nullopt);
    // Where the book lives: the location says so; without it the material of that id does; a number
    // alone is the service's.
    const LearningMaterial local { .id = 12, .owner = Learner::local() };
    // In the third row the location says service and outweighs the local material. In the last row
    // the material has id 13 while the path says 12, so its owner does not count and the book is
    // taken as the service's.
    const struct {
        const char* location;
        std::any extra;
        bool onThisMachine;
    } places[] = {
        { "/books/12/read", std::any(), false },
        { "/books/12/read", local, true },
        { "/books/12/read?from=service", local, false },
        { "/books/12/read?from=local", std::any(), true },
        { "/books/12/read?from=local", local, true },
        { "/books/12/read", LearningMaterial { .id = 13, .owner = Learner::local() }, false },
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.location);
        const BookReaderArguments arguments = bookReaderArguments(stateOf(table, place.location, place.extra));
        EXPECT_EQ(arguments.onThisMachine, place.onThisMachine);
    }
    EXPECT_EQ(
        materialWebViewArgument(stateOf(table, "/materials/3/view", LearningMaterial { .name = QStringLiteral("web") }))
            .name,
        "web");

    // The map's key for the description is "desc".
    const NotePublishArguments filled = notePublishArguments(
        stateOf(table, "/community/publish", QVariantMap { { "title", "T" }, { "desc", "D" }, { "content", "C" } }));
    EXPECT_EQ(filled.title, "T");
    EXPECT_EQ(filled.description, "D");
    EXPECT_EQ(filled.content, "C");
    // The title is the number 3, which is not turned into the text "3" but counts as missing,
    // without affecting the content.
    const NotePublishArguments partial = notePublishArguments(
        stateOf(table, "/community/publish", QVariantMap { { "title", 3 }, { "content", "C" } }));
    EXPECT_EQ(partial.title, std::nullopt);
    EXPECT_EQ(partial.description, std::nullopt);
    EXPECT_EQ(partial.content, "C");
    // An extra that is no map leaves the three fields empty and does not throw.
    const NotePublishArguments none = notePublishArguments(stateOf(table, "/community/publish", QString("x")));
    EXPECT_FALSE(none.title || none.description || none.content);

    EXPECT_EQ(vocabularyGraphWord(stateOf(table, "/vocab-graph?word=apple")), "apple");
    EXPECT_EQ(vocabularyGraphWord(stateOf(table, "/vocab-graph")), std::nullopt);
}

} // namespace
