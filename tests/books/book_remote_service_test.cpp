/*
 * Checks what the book service sends to the server and how each shape of reply becomes a value or
 * a failure text. A test sets a reply in the fixture's stub, awaits a call on the service from the
 * container, then reads the requests the stub recorded. Replies set through reply() leave out the
 * "/api" that the recorded paths carry. Requests pile up within a test, so a check picks the first
 * or the last on purpose. The file name checks and the book rule at the end need no server.
 */
#include "books/materials_fixture.h"

#include "core/errors/error_text.h"
#include "features/books/books_providers.h"
#include "features/books/domain/picked_file.h"
#include "support/failure_text.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// The text form of a task's failure, "ok" when it succeeds.
template <class T> QString outcomeOf(QCoro::Task<T>&& task)
{
    // A failure comes out of await as an exception; turning it into text lets one table hold
    // successes and failures alike. The value itself is dropped, so a test that needs it has to
    // call the service again.
    try {
        await(std::move(task));
        return QStringLiteral("ok");
    } catch (...) {
        return errorText(std::current_exception());
    }
}

class BookRemoteServiceTest : public MaterialsTest {
protected:
    std::shared_ptr<BookRemoteService> service() { return container->read(bookRemoteServiceProvider); }
};

// The id is written as 12.0 on purpose: the tests expect the integer 12, so a whole number with a
// decimal point must be accepted. Scope and author are left out so that the list test can check
// their defaults.
const Json kNovel { { "id", 12.0 }, { "name", "Novel" }, { "type", "BOOK" }, { "coverUrl", "/uploads/c.png" } };

} // namespace

// The two lists spell their scope in different letter case, "personal" and "PUBLIC", and the test
// holds each spelling exactly.
TEST_F(BookRemoteServiceTest, ListsSendTheirScopeSpellings)
{
    reply("GET", "/materials", Json::array({ kNovel }));
    EXPECT_EQ(await(service()->listPersonalMaterials()).size(), 1u);
    EXPECT_EQ(await(service()->listPublicMaterials()).size(), 1u);
    const auto requests = stub.requestsTo("/api/materials");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].param("scope"), "personal");
    EXPECT_EQ(requests[1].param("scope"), "PUBLIC");
}

TEST_F(BookRemoteServiceTest, ListRepliesAndTheirKinds)
{
    // A null outcome means that any plain failure text will do, while other rows name the exact
    // text. The count is read only when the outcome is "ok".
    struct Case {
        const char* what;
        Json body;
        QString outcome;
        size_t count;
    };
    // Of these four entries two survive: the string and the number are skipped because they are no
    // objects, and the object with only a name is kept.
    const Json bare = Json::array({ kNovel, "stray", 3, Json { { "name", "Second" } } });
    // The code may be a number or a string: with "200" the reply passes as a success and fails
    // only because its data is a map.
    const std::vector<Case> cases {
        { "bare list without envelope", bare, QStringLiteral("ok"), 2 },
        { "enveloped list", Json { { "code", 200 }, { "data", bare } }, QStringLiteral("ok"), 2 },
        { "data is a map", Json { { "code", "200" }, { "data", Json::object() } },
            QStringLiteral("UnknownFailure: 服务端返回的列表格式不正确"), 0 },
        { "name of the wrong kind", Json::array({ kNovel, Json { { "id", 2 }, { "name", 5 } } }), QString(), 0 },
        { "id of the wrong kind", Json::array({ Json { { "id", "2" } } }), QString(), 0 },
        { "envelope failure", Json { { "code", 400 }, { "message", "坏请求" } },
            QStringLiteral("ValidationFailure: 坏请求"), 0 },
    };
    for (const Case& c : cases) {
        // The body is given with its envelope or without, as the row needs, and each row sets a
        // new reply for the same path.
        stub.onJson("GET", "/api/materials", c.body);
        const QString outcome = outcomeOf(service()->listPublicMaterials());
        // isNull() is meant here, not isEmpty(): only the default QString() marks a row without an
        // exact text.
        if (c.outcome.isNull()) {
            // A value of the wrong kind fails the whole list.
            EXPECT_TRUE(isPlainFailureText(outcome)) << c.what << ": " << qPrintable(outcome);
            continue;
        }
        EXPECT_EQ(outcome, c.outcome) << c.what;
        if (c.outcome == QStringLiteral("ok")) {
            // This second call gets the same reply again, since outcomeOf kept only the text.
            const auto materials = await(service()->listPublicMaterials());
            ASSERT_EQ(materials.size(), c.count) << c.what;
            EXPECT_EQ(materials[0].id, 12);
            // The reply has no scope, so the default shows, even though the public list was asked
            // for. In the same way the second entry's missing id becomes 0.
            EXPECT_EQ(materials[0].scope, QStringLiteral("PERSONAL"));
            EXPECT_EQ(materials[0].coverUrl, QStringLiteral("/uploads/c.png"));
            EXPECT_FALSE(materials[0].author.has_value());
            EXPECT_EQ(materials[1].name, QStringLiteral("Second"));
            EXPECT_EQ(materials[1].id, 0);
        }
    }
}

TEST_F(BookRemoteServiceTest, ChaptersContentAndReadingTime)
{
    // The null entry is skipped, so two entries give one chapter.
    reply("GET", "/materials/12/chapters",
        Json::array({ Json { { "id", 5 }, { "materialId", 12 }, { "title", "One" }, { "sortOrder", 1 } }, nullptr }));
    const auto chapters = await(service()->getChapters(12));
    ASSERT_EQ(chapters.size(), 1u);
    // The empty strings stand for texts the reply does not give. The outer parentheses keep the
    // commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(chapters[0], (PublicBookChapter { 5, 12, QStringLiteral("One"), QString(), 1, QString() }));

    // A null content reads as an empty chapter, but content of another kind, such as the object
    // below, is a failure.
    reply("GET", "/materials/chapters/5/content", nullptr);
    EXPECT_EQ(await(service()->getChapterContent(5)), QString());
    reply("GET", "/materials/chapters/6/content", "# 第一章");
    EXPECT_EQ(await(service()->getChapterContent(6)), QStringLiteral("# 第一章"));
    reply("GET", "/materials/chapters/7/content", Json::object());
    EXPECT_TRUE(isPlainFailureText(outcomeOf(service()->getChapterContent(7))));

    reply("POST", "/materials/12/reading-time", Json { { "id", 3 }, { "totalProgress", 0.5 } });
    EXPECT_EQ(await(service()->addReadingTime(12, 4)).id, 3);
    EXPECT_EQ(stub.requestsTo("/api/materials/12/reading-time").front().json().dump(), R"({"minutes":4})");
    // A reply that is no object has its own exact message, while a field of the wrong kind, as for
    // material 14, only has to give a plain failure text.
    reply("POST", "/materials/13/reading-time", Json::array());
    EXPECT_EQ(
        outcomeOf(service()->addReadingTime(13, 1)), QStringLiteral("UnknownFailure: 服务端返回的数据格式不正确"));
    reply("POST", "/materials/14/reading-time", Json { { "readingTime", "long" } });
    EXPECT_TRUE(isPlainFailureText(outcomeOf(service()->addReadingTime(14, 1))));
}

TEST_F(BookRemoteServiceTest, BookUploadSendsTheFileUnderItsOwnName)
{
    const QString path = writeFile(QStringLiteral("shelf/novel.epub"), "EPUB BYTES");
    reply("POST", "/materials/book", kNovel);
    const LearningMaterial material
        = await(service()->uploadBook(path, QStringLiteral("novel.epub"), QStringLiteral("EPUB")));
    EXPECT_EQ(material.id, 12);
    const auto requests = stub.requestsTo("/api/materials/book");
    ASSERT_EQ(requests.size(), 1u);
    // This refers into requests, which therefore has to stay in a variable of its own.
    const auto& parts = requests.front().parts;
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[0].name, "file");
    EXPECT_EQ(parts[0].fileName, "novel.epub");
    EXPECT_EQ(parts[0].content, "EPUB BYTES");
    const std::vector<std::pair<std::string, std::string>> fields { { "name", "novel.epub" }, { "type", "EPUB" },
        { "scope", "PERSONAL" }, { "sourceType", "upload_file" } };
    // Part 0 is the file, so field i is part i + 1. Fields carry no file name, which is what sets
    // them apart from a file part.
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(parts[i + 1].name, fields[i].first);
        EXPECT_EQ(parts[i + 1].content, fields[i].second);
        EXPECT_TRUE(parts[i + 1].fileName.empty());
    }
    // A path written with "\\" sends the part after the last one.
    const QString windowsStyle = writeFile(QStringLiteral("C:\\books\\novel.epub"), "W");
    await(service()->uploadBook(windowsStyle, QStringLiteral("novel.epub"), QStringLiteral("EPUB")));
    // The first upload is still recorded, so the last request is the one to look at.
    EXPECT_EQ(stub.requestsTo("/api/materials/book").back().parts.front().fileName, "novel.epub");
    // A Windows path names the same file.
    EXPECT_EQ(pickedFileName(QStringLiteral("C:\\books\\novel.epub")), QStringLiteral("novel.epub"));
    // Both separators count and the last one wins, here the slash after "odd".
    EXPECT_EQ(pickedFileName(QStringLiteral("/home/me\\odd/novel.epub")), QStringLiteral("novel.epub"));
    EXPECT_EQ(pickedFileName(QStringLiteral("novel.epub")), QStringLiteral("novel.epub"));
    // Only a dot in the file's own name starts a suffix: the ones in "My.Books" and "me.x" do not
    // count. The suffix comes back in lower case.
    EXPECT_EQ(pickedFileSuffix(QStringLiteral("C:\\My.Books\\Novel.EPUB")), QStringLiteral("epub"));
    EXPECT_EQ(pickedFileSuffix(QStringLiteral("/home/me.x/novel")), QString());
}

TEST(LearningMaterialTest, BookRule)
{
    struct Case {
        const char* type;
        const char* suffix;
        bool book;
    };
    // Either sign is enough, and letter case does not matter: "ARTICLE" with "EPUB" is a book by
    // its suffix, "Book" with "pdf" by its type.
    for (const Case& c : std::vector<Case> { { "book", "", true }, { "ARTICLE", "EPUB", true },
             { "ARTICLE", "url", false }, { "PDF", "pdf", false }, { "Book", "pdf", true } }) {
        LearningMaterial material;
        material.type = QString::fromLatin1(c.type);
        material.fileSuffix = QString::fromLatin1(c.suffix);
        EXPECT_EQ(material.isBook(), c.book) << c.type << " " << c.suffix;
    }
}
