/*
 * Checks how the note models are read from JSON and, for sentences and attachments, written back.
 * Each table row pairs a JSON text with the value it must give, or with none when reading must
 * fail; runTable sends it through parse, which turns the readers' FormatError into none. Across
 * the models a null reads like a missing key, fractions are cut to whole numbers, and a value of
 * the wrong kind is refused instead of converted. The writing tests compare exact text or key
 * order, so reordering the keys in a toJson breaks them.
 */
#include "features/notes/domain/note_models.h"

#include "core/errors/app_failure.h"

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// The parsed value, or none when the parse failed with the readers' kind error.
template <class T> std::optional<T> parse(const char* text)
{
    try {
        // T needs a static fromJson that takes the parsed Json. An exception other than
        // FormatError is not caught here, so it fails the test instead of passing for a refused
        // input.
        return T::fromJson(json::parse(QByteArray(text)));
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

template <class T> struct ParseCase {
    const char* json;
    // Holds no value when the row must be refused; T {} instead means that the input is accepted
    // and yields the defaults.
    std::optional<T> expected;
};

template <class T> void runTable(const std::vector<ParseCase<T>>& table)
{
    for (const auto& row : table) {
        // Names the row in a failure message, which would otherwise show only a line of this
        // shared function.
        SCOPED_TRACE(row.json);
        const std::optional<T> parsed = parse<T>(row.json);
        // A mismatch ends runTable, so later rows of the table go unchecked, but the calling test
        // carries on after it. It also guards the dereference of row.expected below.
        ASSERT_EQ(parsed.has_value(), row.expected.has_value());
        if (parsed) {
            EXPECT_TRUE(*parsed == *row.expected);
        }
    }
}

// Lists the keys in the object's own order, each followed by a comma, hence the trailing comma in
// the expected strings. Those strings are not alphabetical, so they also need Json to keep
// insertion order.
std::string keysOf(const Json& object)
{
    std::string keys;
    for (const auto& [key, value] : object.items()) {
        keys += key + ",";
    }
    return keys;
}

} // namespace

TEST(NoteModelsTest, LibraryItem)
{
    const LibraryItem full { QStringLiteral("n1"), QStringLiteral("笔记"), QStringLiteral("2026-01-02T03:04:05"), 12,
        true, QStringLiteral("s-1") };
    // Text is taken as it stands, so " n1 " keeps its spaces, while 12.9 becomes 12. Neither the
    // number 7 nor the text "true" is converted to fit a field of another kind.
    runTable<LibraryItem>({
        { "{}", LibraryItem {} },
        { R"({"id":null,"name":null,"updatedAt":null,"articleId":null,"isEncrypted":null,"syncId":null})",
            LibraryItem {} },
        { R"({"id":"n1","name":"笔记","updatedAt":"2026-01-02T03:04:05","articleId":12,"isEncrypted":true,"syncId":"s-1"})",
            full },
        { R"({"id":" n1 ","articleId":12.9})", LibraryItem { QStringLiteral(" n1 "), {}, {}, 12, false, {} } },
        { R"({"id":7})", std::nullopt },
        { R"({"isEncrypted":"true"})", std::nullopt },
        { R"({"syncId":5})", std::nullopt },
        // Dropped keys still have their kind checked.
        { R"({"path":"a/b.md","folderId":3})", LibraryItem {} },
        { R"({"path":3})", std::nullopt },
        { R"({"folderId":"3"})", std::nullopt },
        { R"([])", std::nullopt },
    });
}

TEST(NoteModelsTest, FolderDTO)
{
    // Fractions are cut toward zero, not rounded down: -2.5 gives -2, where flooring would give
    // -3. remoteId and isLocalOnly leave the result at its defaults, yet "9" and 1 are refused
    // there as the wrong kinds.
    runTable<FolderDTO>({
        { "{}", FolderDTO {} },
        { R"({"id":7,"name":"英语","sortOrder":-1,"itemCount":4,"parentId":2,"syncId":"f"})",
            FolderDTO { 7, QStringLiteral("英语"), -1, 4, 2, QStringLiteral("f") } },
        { R"({"id":7.9,"sortOrder":-2.5,"itemCount":3.0})", FolderDTO { 7, {}, -2, 3, {}, {} } },
        { R"({"id":null,"parentId":null,"syncId":null})", FolderDTO {} },
        { R"({"id":"7"})", std::nullopt },
        { R"({"name":5})", std::nullopt },
        { R"({"remoteId":9,"isLocalOnly":false})", FolderDTO {} },
        { R"({"remoteId":"9"})", std::nullopt },
        { R"({"isLocalOnly":1})", std::nullopt },
    });
}

TEST(NoteModelsTest, LibraryDoc)
{
    // The second row also carries path, updatedAt and articleId but must equal a document given
    // just id, name and content. Those three keys are still checked, as the last rows show.
    runTable<LibraryDoc>({
        { "{}", LibraryDoc {} },
        { R"({"id":"d","name":"n","content":"# T\n","path":"p","updatedAt":"u","articleId":3})",
            LibraryDoc { QStringLiteral("d"), QStringLiteral("n"), QStringLiteral("# T\n") } },
        { R"({"id":7})", std::nullopt },
        { R"({"content":[]})", std::nullopt },
        { R"({"path":1})", std::nullopt },
        { R"({"updatedAt":1})", std::nullopt },
        { R"({"articleId":"3"})", std::nullopt },
    });
}

TEST(NoteModelsTest, CrawledArticle)
{
    // Missing and empty differ here: a null content gives no value, while an empty title stays
    // present as an empty string.
    runTable<CrawledArticle>({
        { "{}", CrawledArticle {} },
        { R"({"content":"md","title":"T"})", CrawledArticle { QStringLiteral("md"), QStringLiteral("T") } },
        { R"({"content":null,"title":""})", CrawledArticle { std::nullopt, QString() } },
        { R"({"content":3})", std::nullopt },
    });
    EXPECT_FALSE(CrawledArticle::empty().content.has_value());
    EXPECT_FALSE(CrawledArticle::empty().title.has_value());
}

TEST(NoteModelsTest, SentenceItem)
{
    runTable<SentenceItem>({
        { "{}", SentenceItem {} },
        { R"({"id":3,"articleId":9,"sentenceText":"Hi.","remark":"r","tags":"a,b","startIndex":1.5,"endIndex":4,"createdAt":"c"})",
            SentenceItem { 3, 9, QStringLiteral("Hi."), QStringLiteral("r"), QStringLiteral("a,b"), 1, 4,
                QStringLiteral("c"), std::nullopt } },
        { R"({"tags":["a"]})", std::nullopt },
        { R"({"startIndex":"1"})", std::nullopt },
    });
}

TEST(NoteModelsTest, SentenceItemWritesOnlyPresentKeysInOrder)
{
    const SentenceItem sparse = SentenceItem::fromJson(json::parse(R"({"id":3,"articleId":9})"));
    // sentenceText is written even when it was absent from the input, as an empty string; the
    // other missing values leave no key at all.
    EXPECT_EQ(json::dump(sparse.toJson()), R"({"id":3,"articleId":9,"sentenceText":""})");

    const SentenceItem full { 3, 9, QStringLiteral("s"), QStringLiteral("r"), QStringLiteral("t"), 1, 2,
        QStringLiteral("c"), std::nullopt };
    // Nine values go in and eight keys come out: the last one is nullopt and adds nothing after
    // createdAt.
    EXPECT_EQ(keysOf(full.toJson()), "id,articleId,sentenceText,remark,tags,startIndex,endIndex,createdAt,");
    // Reading the written object back must give an equal item, so a key renamed on one side alone
    // fails here.
    EXPECT_TRUE(SentenceItem::fromJson(full.toJson()) == full);
}

TEST(NoteModelsTest, AttachmentInfo)
{
    const auto named = [](const char* name) {
        AttachmentInfo info;
        info.fileName = QString::fromUtf8(name);
        return info;
    };
    // fileName wins over name when both are present, and a null fileName counts as missing, so
    // name is used then. A fileName of the wrong kind is refused, not replaced by name.
    runTable<AttachmentInfo>({
        { "{}", AttachmentInfo {} },
        { R"({"name":"a.png"})", named("a.png") },
        { R"({"fileName":"f.png","name":"a.png"})", named("f.png") },
        { R"({"fileName":null,"name":"a.png"})", named("a.png") },
        // "name" is only looked at when "fileName" is missing.
        { R"({"fileName":"f.png","name":5})", named("f.png") },
        { R"({"name":5})", std::nullopt },
        { R"({"fileName":5})", std::nullopt },
        { R"({"id":1,"articleId":2,"fileName":"f","fileSize":10.9,"subject":"s","mimeType":"m","fileUrl":"u","createdAt":"c"})",
            AttachmentInfo { 1, 2, QStringLiteral("f"), 10, QStringLiteral("s"), QStringLiteral("m"),
                QStringLiteral("u"), QStringLiteral("c"), std::nullopt } },
        { R"({"fileSize":"10"})", std::nullopt },
    });
}

TEST(NoteModelsTest, AttachmentInfoWritesOnlyPresentKeysInOrder)
{
    AttachmentInfo info { 5, 6, QStringLiteral("a.pdf"), 99, std::nullopt, QStringLiteral("application/pdf"),
        std::nullopt, QStringLiteral("c"), std::nullopt };
    EXPECT_EQ(json::dump(info.toJson()),
        R"({"id":5,"articleId":6,"fileName":"a.pdf","fileSize":99,"mimeType":"application/pdf","createdAt":"c"})");
    // Values filled in later take their fixed places in the output: subject lands between fileSize
    // and mimeType, and fileUrl before createdAt.
    info.subject = QStringLiteral("s");
    info.fileUrl = QStringLiteral("u");
    EXPECT_EQ(keysOf(info.toJson()), "id,articleId,fileName,fileSize,subject,mimeType,fileUrl,createdAt,");
}

TEST(NoteModelsTest, NoteAnnotation)
{
    // The articleId, createdAt and updatedAt of the second row do not show in the expected
    // annotation, but each is refused when its kind is wrong. The endIndex 4.2 is cut to 4.
    runTable<NoteAnnotation>({
        { "{}", NoteAnnotation {} },
        { R"({"id":4,"selectedText":"word","content":"note","startIndex":0,"endIndex":4.2,"articleId":1,"createdAt":"c","updatedAt":"u"})",
            NoteAnnotation { 4, QStringLiteral("word"), QStringLiteral("note"), 0, 4, std::nullopt } },
        { R"({"articleId":"1"})", std::nullopt },
        { R"({"createdAt":1})", std::nullopt },
        { R"({"updatedAt":true})", std::nullopt },
        { R"({"content":{}})", std::nullopt },
    });
}

TEST(NoteModelsTest, BookRecord)
{
    // Of the eight keys in the second row only id, bookId and folderId reach the record, with 3.7
    // cut to 3. The other five are checked for their kind and then dropped, so a wrong one still
    // makes the whole record fail.
    runTable<BookRecord>({
        { "{}", BookRecord {} },
        { R"({"id":1,"bookId":2,"folderId":3.7,"bookName":"b","articleId":4,"chapterCount":5,"createdTime":"c","updatedTime":"u"})",
            BookRecord { 1, 2, 3 } },
        { R"({"folderId":null})", BookRecord {} },
        { R"({"bookName":5})", std::nullopt },
        { R"({"articleId":"4"})", std::nullopt },
        { R"({"chapterCount":"5"})", std::nullopt },
        { R"({"createdTime":1})", std::nullopt },
        { R"({"updatedTime":false})", std::nullopt },
        { R"({"bookId":"2"})", std::nullopt },
    });
}
