/*
 * Builds small DOCX archives in memory and checks the text, or the error message, that parseDocx
 * gives for them. The helpers nest: run wraps text, paragraph wraps runs, document adds the
 * declaration and root element, and docx zips the result. outcome folds both results of a parse,
 * text or AppException, into one string, so a table can expect either.
 */
#include "features/notes/data/local_file_parser.h"

#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "support/failure_text.h"
#include "support/zip_builder.h"

#include <optional>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

QByteArray docx(const QByteArray& documentXml)
{
    return test::buildZip({ { QStringLiteral("[Content_Types].xml"), QByteArray("<Types/>") },
        { QStringLiteral("word/document.xml"), documentXml } });
}

// The declaration is a parameter so that a case can name an encoding the bytes of body do not use;
// body is spliced in byte for byte.
QByteArray document(const QByteArray& body,
    const QByteArray& declaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)")
{
    return declaration
        + R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" + body
        + "</w:body></w:document>";
}

QByteArray paragraph(const QByteArray& runs)
{
    return "<w:p><w:pPr><w:jc w:val=\"left\"/></w:pPr>" + runs + "</w:p>";
}

// The text goes in unescaped, so an entity or a raw 0xE9 byte reaches the parser as written.
QByteArray run(const QByteArray& text)
{
    return "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

// The message of the plain error parseDocx throws, or the text when it succeeds.
QString outcome(const QByteArray& bytes, qint64 maxBodyBytes = LocalFileParser::kMaxBodyBytes)
{
    try {
        return LocalFileParser::parseDocx(bytes, maxBodyBytes);
    } catch (const AppException& error) {
        EXPECT_EQ(error.toString(), QStringLiteral("Exception: ") + error.message());
        return error.message();
    }
}

} // namespace

TEST(LocalFileParserTest, ParagraphsRunsAndEntities)
{
    // Paragraphs are joined by a line feed and the whole is trimmed: five paragraphs, empty, A,
    // empty, B, empty, give "A\n\nB", where just the middle one leaves a trace. Entities stay as
    // they are in the XML, undecoded.
    const struct {
        QByteArray body;
        QString text;
    } table[] = {
        { paragraph(run("Hello")) + paragraph(run("Wor") + run("ld")), QStringLiteral("Hello\nWorld") },
        { paragraph(run("A &amp; B &#20013;")), QStringLiteral("A &amp; B &#20013;") },
        { "<w:p></w:p>" + paragraph(run("A")) + "<w:p></w:p>" + paragraph(run("B")) + "<w:p></w:p>",
            QStringLiteral("A\n\nB") },
        { paragraph(run("  padded  ")), QStringLiteral("padded") },
        { paragraph("<w:r><w:tab/><w:t>tab</w:t></w:r>"), QStringLiteral("tab") },
        { paragraph(run("多行\n段落")), QStringLiteral("多行\n段落") },
        { paragraph(run("中文") + run("")), QStringLiteral("中文") },
    };
    for (const auto& row : table) {
        EXPECT_EQ(outcome(docx(document(row.body))), row.text) << row.body.toStdString();
    }
}

TEST(LocalFileParserTest, DeclaredAndGuessedEncodings)
{
    // 0xE9 is é in windows-1252 but an unfinished sequence in UTF-8, so without a declared
    // encoding the bytes themselves decide between the two readings.
    const QByteArray latin = paragraph(run("caf\xe9"));
    const QByteArray chinese = paragraph(run("\xe4\xb8\xad\xe6\x96\x87"));
    const struct {
        QByteArray xml;
        QString text;
    } table[] = {
        { document(chinese, R"(<?xml version="1.0" encoding="UTF-8"?>)"), QStringLiteral("中文") },
        { document(chinese, R"(<?xml version="1.0" encoding="utf8"?>)"), QStringLiteral("中文") },
        { document(latin, R"(<?xml version="1.0" encoding="windows-1252"?>)"), QStringLiteral("café") },
        { document(chinese, R"(<?xml version="1.0"?>)"), QStringLiteral("中文") },
        { document(latin, R"(<?xml version="1.0"?>)"), QStringLiteral("café") },
    };
    for (const auto& row : table) {
        EXPECT_EQ(outcome(docx(row.xml)), row.text) << row.xml.left(60).toStdString();
    }
    // Declared UTF-8 is decoded strictly.
    EXPECT_TRUE(kestrine::test::isPlainFailureText(
        outcome(docx(document(latin))).mid(QStringLiteral("DOCX 解析失败: ").size())));
    // The default declaration says UTF-8, so the bytes that gave "café" when undeclared now fail
    // instead of falling back.
    EXPECT_TRUE(outcome(docx(document(latin))).startsWith(QStringLiteral("DOCX 解析失败: ")));
}

TEST(LocalFileParserTest, FailuresAreWrapped)
{
    EXPECT_EQ(outcome(test::buildZip({ { QStringLiteral("word/other.xml"), document(paragraph(run("x"))) } })),
        QStringLiteral("DOCX 解析失败: Exception: 无效的 DOCX 文件"));
    // Paragraphs without any text are an error, not an empty result.
    EXPECT_EQ(outcome(docx(document("<w:p></w:p><w:p><w:r><w:t></w:t></w:r></w:p>"))),
        QStringLiteral("DOCX 解析失败: Exception: 无法从 DOCX 中提取文本"));
    const QString notZip = outcome(QByteArray("This is a plain text file, not an archive at all."));
    EXPECT_EQ(notZip, QStringLiteral("DOCX 解析失败: Not a zip archive"));
}

TEST(LocalFileParserTest, BodyIsInflatedUpToItsCapOnly)
{
    const QByteArray head = document(paragraph(run("Hello")));
    // Pads with spaces after the root element, where XML allows them: the body gets an exact size
    // and its text stays "Hello". The size must not be below that of head.
    const auto body = [&head](qint64 size) { return head + QByteArray(qsizetype(size) - head.size(), ' '); };
    // The archive of a body whose declared size is `declared` (none: as it is).
    const auto declaring = [](QByteArray zip, std::optional<quint32> declared) {
        if (declared) {
            // A zip archive records an entry's size in its local header and again in the central
            // directory, hence the expected 2.
            EXPECT_EQ(test::declareEntrySize(zip, "word/document.xml", *declared), 2);
        }
        return zip;
    };
    const auto archive = [&declaring](const QByteArray& xml, std::optional<quint32> declared) {
        return declaring(docx(xml), declared);
    };
    constexpr qint64 cap = 4096;
    const QString refused = QStringLiteral("DOCX 解析失败: Exception: ") + LocalFileParser::bodyTooLargeMessage(cap);
    // The cap is inclusive: 4096 bytes pass and 4097 are refused. The last row declares 100 bytes
    // but inflates to 4097, so the bytes that come out must be counted too.
    const struct {
        const char* what;
        qint64 size;
        std::optional<quint32> declared;
        QString outcome;
    } table[] = {
        { "at the cap", cap, std::nullopt, QStringLiteral("Hello") },
        { "one byte over", cap + 1, std::nullopt, refused },
        { "one byte over, declared as less", cap + 1, 100, refused },
    };
    for (const auto& row : table) {
        EXPECT_EQ(outcome(archive(body(row.size), row.declared), cap), row.outcome) << row.what;
    }

    // The standard cap, passed by a small file, refused whether its size is declared or found while inflating.
    const QString standard
        = QStringLiteral("DOCX 解析失败: Exception: DOCX 正文解压后超过 64 MB，文件可能已损坏或不安全");
    // A long run of spaces compresses to very little, so the size of the archive says nothing
    // about the body.
    const QByteArray overStandard = docx(body(LocalFileParser::kMaxBodyBytes + 1));
    EXPECT_EQ(outcome(overStandard), standard);
    EXPECT_EQ(outcome(declaring(overStandard, 1000)), standard);
}
