// Character references read as HTML's tokenizer reads them, by the one reader of references that
// the XHTML reader, the markdown renderer and the book import's package texts share.
#include "core/html/html_document.h"
#include "core/html/html_references.h"

#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <cstdio>
#include <string>
#include <vector>

using namespace kestrine;
namespace references = kestrine::html_references;

namespace {

QString referencesUcs4(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// The references as the HTML parser reads them, in a paragraph's text and in its title: one
// paragraph for each, in order.
struct ReferencesParsed {
    std::vector<QString> text;
    std::vector<QString> attribute;
};

ReferencesParsed referencesParsed(const std::vector<std::string>& written)
{
    QByteArray page = "<!DOCTYPE html><html><body>";
    for (const std::string& reference : written) {
        page += "<p title=\"" + QByteArray::fromStdString(reference) + "\">" + QByteArray::fromStdString(reference)
            + "</p>\n";
    }
    page += "</body></html>";
    const HtmlDocument document = HtmlDocument::parseUtf8(page);
    ReferencesParsed parsed;
    for (const HtmlNode* paragraph : document.body()->elementChildren()) {
        parsed.text.push_back(paragraph->textContent());
        parsed.attribute.push_back(paragraph->attributeOr(u"title"));
    }
    return parsed;
}

} // namespace

TEST(HtmlReferences, AreReadAsHtmlReadsThemInTextAndAttributes)
{
    struct Case {
        const char* written;
        QString text;
        QString attribute;
        // Read as one whole reference, as markdown reads one.
        QString whole;
    };
    const QString fffd(QChar::ReplacementCharacter);
    const Case cases[] = {
        { "&amp;", "&", "&", "&" },
        { "&lt;", "<", "<", "<" },
        { "&nbsp;", QString(QChar(0xA0)), QString(QChar(0xA0)), QString(QChar(0xA0)) },
        { "&#169;", "©", "©", "©" },
        { "&#x1F600;", "😀", "😀", "😀" },
        { "&#X41;", "A", "A", "A" },
        { "&#0;", fffd, fffd, fffd },
        { "&#xD800;", fffd, fffd, fffd },
        { "&#99999999;", fffd, fffd, fffd },
        { "&#x110000;", fffd, fffd, fffd },
        { "&#00000000065;", "A", "A", "A" },
        // The C1 controls windows-1252 gives a character are that character, the others stay.
        { "&#146;", "’", "’", "’" },
        { "&#x80;", "€", "€", "€" },
        { "&#x81;", QString(QChar(0x81)), QString(QChar(0x81)), QString(QChar(0x81)) },
        // Other controls and noncharacters are their code points.
        { "&#1;", QString(QChar(0x01)), QString(QChar(0x01)), QString(QChar(0x01)) },
        { "&#13;", "\r", "\r", "\r" },
        { "&#xFDD0;", QString(QChar(0xFDD0)), QString(QChar(0xFDD0)), QString(QChar(0xFDD0)) },
        { "&#x10FFFF;", referencesUcs4(0x10FFFF), referencesUcs4(0x10FFFF), referencesUcs4(0x10FFFF) },
        // Names: the first and last of the table, the longest, two code points, beyond the basic plane.
        { "&AElig;", "Æ", "Æ", "Æ" },
        { "&zwnj;", QString(QChar(0x200C)), QString(QChar(0x200C)), QString(QChar(0x200C)) },
        { "&CounterClockwiseContourIntegral;", QString(QChar(0x2233)), QString(QChar(0x2233)), QString(QChar(0x2233)) },
        { "&NotEqualTilde;", QString(QChar(0x2242)) + QChar(0x0338), QString(QChar(0x2242)) + QChar(0x0338),
            QString(QChar(0x2242)) + QChar(0x0338) },
        { "&fjlig;", "fj", "fj", "fj" },
        { "&Afr;", referencesUcs4(0x1D504), referencesUcs4(0x1D504), referencesUcs4(0x1D504) },
        // Names are matched exactly, case and all.
        { "&EACUTE;", "&EACUTE;", "&EACUTE;", "&EACUTE;" },
        { "&unknownname;", "&unknownname;", "&unknownname;", "&unknownname;" },
        { "&CounterClockwiseContourIntegralX;", "&CounterClockwiseContourIntegralX;",
            "&CounterClockwiseContourIntegralX;", "&CounterClockwiseContourIntegralX;" },
        { "&\u00e9;", "&\u00e9;", "&\u00e9;", "&\u00e9;" },
        { "&eacute ;", "é ;", "é ;", "&eacute ;" },
        // Without ";": a number, and a name HTML reads so; in an attribute not before a letter,
        // a digit or "=".
        { "&#146", "’", "’", "&#146" },
        { "&eacute", "é", "é", "&eacute" },
        { "&notit;", "¬it;", "&notit;", "&notit;" },
        { "&amp=x", "&=x", "&amp=x", "&amp=x" },
        { "&amp-x", "&-x", "&-x", "&amp-x" },
        { "&ampx;", "&x;", "&ampx;", "&ampx;" },
        { "&frac34", "¾", "¾", "&frac34" },
        { "&frac345", "¾5", "&frac345", "&frac345" },
        // Names HTML reads only with their ";".
        { "&alpha", "&alpha", "&alpha", "&alpha" },
        { "&hellip.", "&hellip.", "&hellip.", "&hellip." },
        // No reference at all.
        { "&", "&", "&", "&" },
        { "& x", "& x", "& x", "& x" },
        { "&#;", "&#;", "&#;", "&#;" },
        { "&#x;", "&#x;", "&#x;", "&#x;" },
        { "&;", "&;", "&;", "&;" },
        { "a&&amp;b", "a&&b", "a&&b", "a&&amp;b" },
    };
    std::vector<std::string> written;
    for (const Case& c : cases) {
        const QString reference = QString::fromUtf8(c.written);
        EXPECT_EQ(references::decode(reference, references::Place::Text).toStdString(), c.text.toStdString())
            << c.written;
        EXPECT_EQ(references::decode(reference, references::Place::Attribute).toStdString(), c.attribute.toStdString())
            << c.written;
        EXPECT_EQ(references::decodeWhole(reference).toStdString(), c.whole.toStdString()) << c.written;
        // The XHTML reader's reading, over UTF-8, where XML reads the reference whole.
        for (const auto place : { references::Place::Text, references::Place::Attribute }) {
            std::string utf8;
            if (references::decodeXml(c.written, place, utf8)) {
                EXPECT_EQ(utf8, (place == references::Place::Text ? c.text : c.attribute).toStdString()) << c.written;
            }
        }
        written.push_back(c.written);
    }
    // The HTML parser reads them so.
    const ReferencesParsed parsed = referencesParsed(written);
    ASSERT_EQ(parsed.text.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(parsed.text[i].toStdString(), cases[i].text.toStdString()) << written[i];
        EXPECT_EQ(parsed.attribute[i].toStdString(), cases[i].attribute.toStdString()) << written[i];
    }
}

// Every name of HTML5, with and without its ";", and numbers around every range HTML reads apart,
// read as the HTML parser reads them.
TEST(HtmlReferences, EveryNameAndEveryKindOfNumberIsReadAsTheHtmlParserReadsIt)
{
    std::vector<std::string> written;
    QFile table(test::sourceFile(QStringLiteral("src/core/html/html_reference_table.inc")));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const QRegularExpression row(QString::fromLatin1(R"re(^\{ "([A-Za-z0-9]+)",)re"));
    int names = 0;
    while (!table.atEnd()) {
        const QRegularExpressionMatch match = row.match(QString::fromUtf8(table.readLine()));
        if (!match.hasMatch()) {
            continue;
        }
        ++names;
        const std::string name = "&" + match.captured(1).toStdString();
        for (const char* after : { ";", "", ";x", "x", "=", "1;", " " }) {
            written.push_back(name + after);
        }
    }
    EXPECT_EQ(names, 2125);
    const auto number = [&written](long value) {
        char text[32];
        for (const char* format : { "&#%ld;", "&#x%lX;", "&#x%lx", "&#%ld " }) {
            std::snprintf(text, sizeof text, format, value);
            written.push_back(text);
        }
    };
    for (long value = 0; value < 0x300; ++value) {
        number(value);
    }
    for (const long from : { 0xD7F0L, 0xDFF0L, 0xFDC0L, 0xFDE0L, 0xFFF0L, 0x10FFF0L }) {
        for (long value = from; value < from + 0x20; ++value) {
            number(value);
        }
    }
    for (long plane = 1; plane <= 0x10; ++plane) {
        number(plane << 16 | 0xFFFE);
        number(plane << 16 | 0xFFFF);
    }
    written.push_back("&#99999999999999999999;");
    written.push_back("&#x99999999999999999999;");
    const ReferencesParsed parsed = referencesParsed(written);
    ASSERT_EQ(parsed.text.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        const QString reference = QString::fromStdString(written[i]);
        EXPECT_EQ(references::decode(reference, references::Place::Text).toStdString(), parsed.text[i].toStdString())
            << written[i];
        EXPECT_EQ(references::decode(reference, references::Place::Attribute).toStdString(),
            parsed.attribute[i].toStdString())
            << written[i];
    }
}
