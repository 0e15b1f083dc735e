// Pages that name no encoding (no charset in the answer, no meta, no byte order mark) are read in
// the encoding a browser guesses from their bytes.
#include "core/text/web_encodings.h"
#include "features/books/data/web_page_fetcher.h"

#include "support/test_environment.h"
#include "support/utf8.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>

using namespace kestrine;

// The smallest pages that show each kind: a text in windows-1252 whose bytes also read as GBK, a
// short page, and the encodings besides GBK and the Japanese and Korean ones.
TEST(WebPageEncodingGuess, ReadsEachKindOfUnlabelledPageAsABrowserDoes)
{
    const struct {
        const char* name;
        QByteArray page;
        text::WebEncoding encoding;
    } cases[] = {
        { "English with curly apostrophes, pairs of GBK too", "<p>Don\x92t worry, it\x92s fine</p>",
            text::WebEncoding::Windows1252 },
        { "one curly apostrophe", "Don\x92t", text::WebEncoding::Windows1252 },
        { "a curly apostrophe past a long head", "<p>" + QByteArray(100 * 1024, 'a') + " don\x92t</p>",
            text::WebEncoding::Windows1252 },
        { "French with quotes",
            "<p>\xAB C\x92\x65st \xE9t\xE9 d\xE9"
            "cid\xE9 \xBB, dit-elle.</p>",
            text::WebEncoding::Windows1252 },
        { "a short GBK page", "<p>\xC4\xE3\xBA\xC3</p>", text::WebEncoding::Gbk },
        { "a short Big5 page", "<p>\xA4\xB5\xA4\xD1\xA4\xD1\xAE\xF0\xAB\xDC\xA6\x6E\xA1\x43</p>",
            text::WebEncoding::Big5 },
        { "Czech in windows-1250",
            "<p>P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1\x62\x65lsk\xE9 \xF3\x64y.</p>",
            text::WebEncoding::Windows1250 },
        { "Polish in windows-1250", "<p>Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1</p>",
            text::WebEncoding::Windows1250 },
        { "Russian in windows-1251", "<p>\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0!</p>", text::WebEncoding::Windows1251 },
        { "Russian in KOI8-R", "<p>\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2!</p>", text::WebEncoding::Koi8R },
        { "UTF-16 little-endian", utf16Bytes(QStringLiteral("<p>Hello, 世界</p>"), false), text::WebEncoding::Utf16Le },
        { "UTF-16 big-endian with an XML declaration",
            utf16Bytes(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><p>Hi</p>"), true),
            text::WebEncoding::Utf16Be },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> expected = text::decodeWeb(c.encoding, c.page);
        ASSERT_TRUE(expected);
        std::string read;
        try {
            read = decodeWebPage(c.page, QByteArray("text/html")).text.toStdString();
        } catch (const std::exception& failure) {
            read = failure.what();
        }
        EXPECT_EQ(read, expected->toStdString());
    }
}

// A corpus of pages as sites write them, in each encoding the guess weighs (tests/books/
// unlabelled_pages, written by its make_pages.py; each file named by the encoding a browser reads it
// in): every page is read in its encoding.
TEST(WebPageEncodingGuess, ReadsACorpusOfUnlabelledPagesInTheirEncodings)
{
    const QDir folder(test::sourceFile(QStringLiteral("tests/books/unlabelled_pages")));
    const QStringList names = folder.entryList({ QStringLiteral("*.html") }, QDir::Files, QDir::Name);
    ASSERT_GE(names.size(), 30);
    int hits = 0;
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray page = file.readAll();
        const std::optional<text::WebEncoding> encoding
            = text::webEncodingForLabel(name.section(QStringLiteral("--"), 0, 0).toLatin1());
        ASSERT_TRUE(encoding) << name.toStdString();
        const std::optional<QString> expected = text::decodeWeb(*encoding, page);
        ASSERT_TRUE(expected) << name.toStdString();
        QString read;
        try {
            read = decodeWebPage(page, QByteArray("text/html")).text;
        } catch (const std::exception& failure) {
            read = QString::fromUtf8(failure.what());
        }
        if (read == *expected) {
            ++hits;
        } else {
            ADD_FAILURE() << name.toStdString() << " read as: " << read.left(160).toStdString();
        }
    }
    std::printf("unlabelled pages read in their encoding: %d of %lld\n", hits, qlonglong(names.size()));
    EXPECT_EQ(hits, names.size());
}
