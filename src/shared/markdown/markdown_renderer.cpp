/*
 * Runs markdown through md4c and builds the result at a text cursor. md_parse calls the callbacks
 * below in reading order, and each hands its event to the MarkdownBuilder that render() passes as
 * user data. Parsing ends before render() returns, so the builder and the UTF-8 text can be
 * locals.
 */
#include "shared/markdown/markdown_renderer.h"

#include "shared/markdown/markdown_builder.h"
#include "shared/markdown/markdown_live_updates.h"
#include "shared/markdown/markdown_long_text.h"

#include <QTextCursor>
#include <QTextDocument>

#include <md4c.h>

namespace kestrine {

namespace {

MarkdownBuilder& markdownBuilderOf(void* userdata)
{
    return *static_cast<MarkdownBuilder*>(userdata);
}

int markdownEnterBlock(MD_BLOCKTYPE type, void* detail, void* userdata)
{
    markdownBuilderOf(userdata).enterBlock(type, detail);
    // Zero lets md4c go on; any other value would stop the parse.
    return 0;
}

int markdownLeaveBlock(MD_BLOCKTYPE type, void* detail, void* userdata)
{
    markdownBuilderOf(userdata).leaveBlock(type, detail);
    return 0;
}

int markdownEnterSpan(MD_SPANTYPE type, void* detail, void* userdata)
{
    markdownBuilderOf(userdata).enterSpan(type, detail);
    return 0;
}

int markdownLeaveSpan(MD_SPANTYPE type, void* detail, void* userdata)
{
    markdownBuilderOf(userdata).leaveSpan(type, detail);
    return 0;
}

int markdownText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* userdata)
{
    // md4c's text is not null-terminated, so its size must go along.
    markdownBuilderOf(userdata).text(type, QString::fromUtf8(text, qsizetype(size)));
    return 0;
}

} // namespace

MarkdownRenderer::MarkdownRenderer(MarkdownOptions options)
    : _options(std::move(options))
{
}

void MarkdownRenderer::render(QTextCursor& cursor, const QString& markdown) const
{
    const MD_PARSER parser {
        .abi_version = 0,
        .flags = markdownParserFlags(_options),
        .enter_block = markdownEnterBlock,
        .leave_block = markdownLeaveBlock,
        .enter_span = markdownEnterSpan,
        .leave_span = markdownLeaveSpan,
        .text = markdownText,
        .debug_log = nullptr,
        .syntax = nullptr,
    };
    // Input and parser flags come from the same options, so the escaping of "$" matches whether
    // md4c reads math.
    const QByteArray utf8 = markdownParserInput(markdown, _options);
    // Taken before the builder moves the cursor, so that the range passed on below covers just
    // this call's text.
    const int start = cursor.position();
    // One edit block spares the layout an update for each insertion.
    cursor.beginEditBlock();
    MarkdownBuilder builder(cursor, _options);
    md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &builder);
    showMarkdownBreaks(*cursor.document(), start, cursor.position());
    cursor.endEditBlock();
}

void MarkdownRenderer::renderDocument(QTextDocument& document, const QString& markdown) const
{
    document.clear();
    document.setUndoRedoEnabled(false);
    // Set before render(), because the text takes its family from the document's default font.
    document.setDefaultFont(_options.style.font);
    document.setDocumentMargin(0);
    QTextCursor cursor(&document);
    render(cursor, markdown);
}

unsigned markdownParserFlags(const MarkdownOptions& options)
{
    unsigned flags = MD_DIALECT_GITHUB | MD_FLAG_NOHTML;
    if (options.math) {
        // Without this flag md4c reads "$" as ordinary text.
        flags |= MD_FLAG_LATEXMATHSPANS;
    }
    return flags;
}

bool markdownDocumentPending(const QTextDocument& document)
{
    const auto* updates = document.findChild<MarkdownLiveUpdates*>(QString(), Qt::FindDirectChildrenOnly);
    // A document without a MarkdownLiveUpdates child counts as not pending.
    return updates && updates->isPending();
}

} // namespace kestrine
