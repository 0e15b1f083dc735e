// The smaller pieces of the renderer: links, entities, the image hook and its pixel cap, switches,
// composing with the caller's own content, and the view's link handling.
#include "markdown/markdown_fixture.h"

#include "platform/url_launcher.h"
#include "shared/markdown/markdown_formats.h"
#include "shared/markdown/markdown_links.h"
#include "shared/markdown/markdown_text.h"
#include "shared/markdown/markdown_view.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextCursor>
#include <QTextFrame>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Exercises the markdown renderer piece by piece, mostly by rendering a short text into a
// QTextDocument and reading back its raw text, fragment formats or selection text. The link filter
// and the image decoder are called directly instead, the decoder on bytes that pngOf encodes in
// memory. The last test drives a whole view: it emits the view's click signal and compares the
// urls that RecordingUrlLauncher noted, so no browser is started. The tests share no objects, but
// that last one replaces what is on the application's clipboard.
class RecordingUrlLauncher final : public platform::UrlLauncher {
public:
    // Nothing is awaited here and a QCoro task starts at once, so the url is in the list by the
    // time the call returns.
    QCoro::Task<bool> open(QUrl url) override
    {
        opened.append(url);
        co_return true;
    }
    QList<QUrl> opened;
};

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(MarkdownPieces, OnlyWebAndMailAddressesAreActiveLinks)
{
    struct Case {
        const char* url;
        bool active;
    };
    // Rows cover a scheme in capitals, a web scheme without a host, a mail scheme without an
    // address, other schemes, a relative path and an empty url.
    const Case cases[] = {
        { "https://example.com/a?b=c", true },
        { "HTTP://EXAMPLE.COM", true },
        { "mailto:a@b.c", true },
        { "http://", false },
        { "mailto:", false },
        { "javascript:alert(1)", false },
        { "file:///etc/passwd", false },
        { "ftp://example.com", false },
        { "data:text/html,hi", false },
        { "notes/other.md", false },
        { "kestrine://note/1", false },
        { "", false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isActiveMarkdownLink(QUrl(QString::fromLatin1(c.url))), c.active) << c.url;
    }
}

// References are read by the toolkit's one reader (html_references, where every kind is tested),
// each as one whole: md4c hands one over with its ";" only.
TEST(MarkdownPieces, EntitiesDecodeLikeHtml)
{
    QTextDocument document;
    // The numeric reference 146 comes out as U+2019, as HTML maps it, and 0 as U+FFFD. One name
    // may give two code points, as U+2242 U+0338 here, and an unknown name stays as written
    // instead of being read as a shorter known one plus "it;".
    MarkdownRenderer().renderDocument(
        document, QStringLiteral("a &amp; b &copy; &#146; &#0; &NotEqualTilde; &notit; [x](https://a.b/?p=1&amp;q=2)"));
    EXPECT_EQ(document.toRawText(), QStringLiteral("a & b © \u2019 \uFFFD \u2242\u0338 &notit; x"));
    forEachFragment(document, [](const QTextFragment& fragment) {
        if (fragment.charFormat().isAnchor()) {
            EXPECT_EQ(fragment.charFormat().anchorHref(), QStringLiteral("https://a.b/?p=1&q=2"));
        }
    });
    // md4c reads a reference only with its ";"; without it the text stays as written.
    QTextDocument bare;
    MarkdownRenderer().renderDocument(bare, QStringLiteral("caf&eacute; &AElig; &eacute &lrarr;"));
    EXPECT_EQ(bare.toRawText(), QStringLiteral("café Æ &eacute ⇆"));
}

TEST(MarkdownPieces, TheImageHookSuppliesPicturesMessagesAndObjects)
{
    QImage red(40, 20, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QList<MarkdownImageRequest> asked;
    MarkdownOptions options;
    // The hook captures locals by reference, so they must outlive the rendering that calls it.
    options.images = [&](const MarkdownImageRequest& request) {
        asked.append(request);
        if (request.source == QLatin1StringView("picture.png")) {
            // The size given here wins over the picture's own 40 × 20 pixels, which is why the
            // first object below is 80 wide and the second, given as bytes without a size, is 40.
            return MarkdownImage::picture(red, QSizeF(80, 40));
        }
        if (request.source == QLatin1StringView("bytes.png")) {
            return MarkdownImage::bytes(pngOf(red), QStringLiteral("[读取失败]"));
        }
        if (request.source == QLatin1StringView("broken.png")) {
            return MarkdownImage::bytes("not an image", QStringLiteral("[读取失败]"));
        }
        if (request.source == QLatin1StringView("card.png")) {
            QTextCharFormat object;
            // The offset only has to make the object recognisable when its format is read back
            // below.
            object.setObjectType(QTextFormat::UserObject + 7);
            return MarkdownImage::object(object);
        }
        return MarkdownImage::message(QStringLiteral("[图片文件不存在]"));
    };
    QTextDocument document;
    MarkdownRenderer(options).renderDocument(document,
        QStringLiteral("![one *alt*](picture.png \"title\") ![two](bytes.png) ![three](broken.png) ![four](card.png) "
                       "![five](missing.png)"));
    // Stops the test here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(asked.size(), 5);
    EXPECT_EQ(asked[0].alt, QStringLiteral("one alt"));
    EXPECT_EQ(asked[0].title, QStringLiteral("title"));

    QList<QTextCharFormat> objects;
    forEachFragment(document, [&](const QTextFragment& fragment) {
        if (fragment.charFormat().objectType() != QTextFormat::NoObject) {
            objects.append(fragment.charFormat());
        }
    });
    // Five images leave three objects: the picture, the decoded bytes and the card. The
    // undecodable bytes and the missing file become ordinary text.
    ASSERT_EQ(objects.size(), 3);
    EXPECT_EQ(objects[0].toImageFormat().width(), 80);
    EXPECT_EQ(objects[1].toImageFormat().width(), 40);
    EXPECT_EQ(objects[2].objectType(), QTextFormat::UserObject + 7);
    EXPECT_TRUE(document.toRawText().contains(QStringLiteral("[读取失败]")));
    EXPECT_TRUE(document.toRawText().contains(QStringLiteral("[图片文件不存在]")));

    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    // In selected text an object is replaced by its alt text, even the card, whose format from the
    // hook carried none. The messages are selected as the text they are.
    EXPECT_EQ(markdownSelectionText(all), QStringLiteral("one alt two [读取失败] four [图片文件不存在]"));
}

TEST(MarkdownPieces, DecodingKeepsToThePixelCap)
{
    QImage small(30, 10, QImage::Format_RGB32);
    small.fill(Qt::blue);
    EXPECT_EQ(decodeMarkdownImage(pngOf(small)).size(), QSize(30, 10));
    // The image has 30 × 10 = 300 pixels, so a cap of 299 is one too few, and the result is null
    // rather than a smaller picture.
    EXPECT_TRUE(decodeMarkdownImage(pngOf(small), 299).isNull());
    // A PNG header that claims 60000 × 60000 pixels is refused before anything is decoded.
    QByteArray huge = pngOf(small);
    const auto be32 = [](quint32 v) {
        QByteArray out(4, '\0');
        qToBigEndian(v, out.data());
        return out;
    };
    // Width and height start at byte 16, after the 8-byte signature, the 4-byte chunk length and
    // the 4-byte chunk type. Both are big-endian, 4 bytes each, so 8 bytes are swapped for 8. The
    // claimed area is 3,600,000,000 pixels, more than a signed 32-bit integer holds.
    huge.replace(16, 8, be32(60000) + be32(60000));
    EXPECT_TRUE(decodeMarkdownImage(huge).isNull());
    EXPECT_TRUE(decodeMarkdownImage(QByteArray("garbage")).isNull());
}

TEST(MarkdownPieces, HighlightingOffLeavesCodePlain)
{
    MarkdownOptions options;
    options.highlightCode = false;
    QTextDocument document;
    MarkdownRenderer(options).renderDocument(document, QStringLiteral("```cpp\nint x; // y\n```"));
    // Equal colours collapse in the set, so a size of one means that keyword, name and comment
    // share a single foreground.
    QSet<QRgb> colors;
    forEachFragment(document,
        [&](const QTextFragment& fragment) { colors.insert(fragment.charFormat().foreground().color().rgba()); });
    EXPECT_EQ(colors.size(), 1);
    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    EXPECT_EQ(markdownSelectionText(all).trimmed(), QStringLiteral("int x; // y"));
}

TEST(MarkdownPieces, CallersComposeTheirOwnFramesAroundRenderedPieces)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    const MarkdownRenderer renderer;
    renderer.render(cursor, QStringLiteral("first **piece**"));
    // A card of the caller's own, with markdown inside it.
    QTextFrameFormat card;
    card.setBorder(1);
    // insertFrame moves the cursor inside the new frame, so the next render lands in the card.
    QTextFrame* frame = cursor.insertFrame(card);
    renderer.render(cursor, QStringLiteral("- inside the card"));
    cursor = frame->lastCursorPosition();
    // The last position is still inside the frame; one block further is the paragraph after it.
    // Without this step the last piece would be built in the card.
    cursor.movePosition(QTextCursor::NextBlock);
    renderer.render(cursor, QStringLiteral("last piece"));

    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    EXPECT_EQ(markdownSelectionText(all), QStringLiteral("first piece\ninside the card\nlast piece"));
    // The list item took over the block the frame began with, so no empty paragraph stands above
    // it.
    EXPECT_TRUE(frame->firstCursorPosition().block().textList() != nullptr);
}

TEST(MarkdownPieces, TheViewOpensActiveLinksThroughTheLauncherAndCopiesPlainText)
{
    auto launcher = std::make_shared<RecordingUrlLauncher>();
    MarkdownView view(launcher);
    view.resize(400, 200);
    view.setMarkdown(QStringLiteral("[web](https://example.com) and **bold**"));
    // Emitting the signal stands in for a click, with no need to find the link's place on screen.
    // No event loop runs before the count is checked, so the view has to react within the emit.
    emit view.anchorClicked(QUrl(QStringLiteral("https://example.com")));
    emit view.anchorClicked(QUrl(QStringLiteral("javascript:alert(1)")));
    emit view.anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    ASSERT_EQ(launcher->opened.size(), 1);
    EXPECT_EQ(launcher->opened[0], QUrl(QStringLiteral("https://example.com")));

    view.selectAll();
    view.copy();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), QStringLiteral("web and bold"));
    // Rich text widgets in Qt normally offer a selection as HTML too; here the link and the bold
    // must leave only their words.
    EXPECT_FALSE(copied->hasHtml());
}
