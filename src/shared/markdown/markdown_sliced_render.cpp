#include "shared/markdown/markdown_sliced_render.h"

#include "shared/markdown/markdown_builder.h"
#include "shared/markdown/markdown_renderer.h"

#include <md4c.h>

#include <algorithm>

namespace kestrine {

namespace {

// One pass of md4c over the whole text that hands the builder only the top-level blocks of this
// slice and stops after the block that read past the budget.
struct MarkdownSlicePass {
    MarkdownBuilder& builder;
    const char* begin = nullptr;
    const char* end = nullptr;
    int firstBlock = 0;
    qsizetype budgetEnd = 0;
    qsizetype furthest = 0;
    int depth = 0;
    int block = -1;
    bool stopped = false;

    bool forwarding() const { return block >= firstBlock; }
};

MarkdownSlicePass& markdownSlicePassOf(void* userdata)
{
    return *static_cast<MarkdownSlicePass*>(userdata);
}

int markdownSliceEnterBlock(MD_BLOCKTYPE type, void* detail, void* userdata)
{
    MarkdownSlicePass& pass = markdownSlicePassOf(userdata);
    if (type != MD_BLOCK_DOC && ++pass.depth == 1) {
        ++pass.block;
    }
    if (type == MD_BLOCK_DOC || pass.forwarding()) {
        pass.builder.enterBlock(type, detail);
    }
    return 0;
}

int markdownSliceLeaveBlock(MD_BLOCKTYPE type, void* detail, void* userdata)
{
    MarkdownSlicePass& pass = markdownSlicePassOf(userdata);
    if (type == MD_BLOCK_DOC) {
        pass.builder.leaveBlock(type, detail);
        return 0;
    }
    const bool forwarding = pass.forwarding();
    if (forwarding) {
        pass.builder.leaveBlock(type, detail);
    }
    if (--pass.depth == 0 && forwarding && pass.furthest >= pass.budgetEnd) {
        pass.stopped = true;
        // Negative: md4c passes a positive answer from a leaf block's callbacks over and goes on.
        return -1;
    }
    return 0;
}

int markdownSliceEnterSpan(MD_SPANTYPE type, void* detail, void* userdata)
{
    MarkdownSlicePass& pass = markdownSlicePassOf(userdata);
    if (pass.forwarding()) {
        pass.builder.enterSpan(type, detail);
    }
    return 0;
}

int markdownSliceLeaveSpan(MD_SPANTYPE type, void* detail, void* userdata)
{
    MarkdownSlicePass& pass = markdownSlicePassOf(userdata);
    if (pass.forwarding()) {
        pass.builder.leaveSpan(type, detail);
    }
    return 0;
}

int markdownSliceText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* userdata)
{
    MarkdownSlicePass& pass = markdownSlicePassOf(userdata);
    if (!pass.forwarding()) {
        return 0;
    }
    // Line breaks and the like come from md4c's own strings; only pieces of the text mark progress.
    if (text >= pass.begin && text <= pass.end) {
        pass.furthest = std::max(pass.furthest, qsizetype(text - pass.begin) + qsizetype(size));
    }
    pass.builder.text(type, QString::fromUtf8(text, qsizetype(size)));
    return 0;
}

} // namespace

MarkdownSlicedRender::MarkdownSlicedRender(MarkdownOptions options, const QString& markdown)
    : _options(std::move(options))
    , _utf8(markdownParserInput(markdown, _options))
{
}

MarkdownSlicedRender::~MarkdownSlicedRender() = default;

void MarkdownSlicedRender::begin(QTextDocument& document)
{
    // An empty build prepares the document exactly as a whole one does.
    MarkdownRenderer(_options).renderDocument(document, QString());
    _document = &document;
    _cursor = QTextCursor(&document);
    _cursor.movePosition(QTextCursor::End);
    _builder = std::make_unique<MarkdownBuilder>(_cursor, _options);
    _nextBlock = 0;
    _bytesRead = 0;
    _done = false;
}

bool MarkdownSlicedRender::renderNext(qsizetype budgetBytes)
{
    if (_done || !_document) {
        _done = true;
        return false;
    }
    const MD_PARSER parser {
        .abi_version = 0,
        .flags = markdownParserFlags(_options),
        .enter_block = markdownSliceEnterBlock,
        .leave_block = markdownSliceLeaveBlock,
        .enter_span = markdownSliceEnterSpan,
        .leave_span = markdownSliceLeaveSpan,
        .text = markdownSliceText,
        .debug_log = nullptr,
        .syntax = nullptr,
    };
    _cursor.beginEditBlock();
    MarkdownSlicePass pass { .builder = *_builder,
        .begin = _utf8.constData(),
        .end = _utf8.constData() + _utf8.size(),
        .firstBlock = _nextBlock,
        .budgetEnd = _bytesRead + std::max<qsizetype>(budgetBytes, 1),
        .furthest = _bytesRead };
    md_parse(_utf8.constData(), MD_SIZE(_utf8.size()), &parser, &pass);
    _cursor.endEditBlock();
    _nextBlock = pass.block + 1;
    _bytesRead = pass.furthest;
    _done = !pass.stopped;
    return !_done;
}

void MarkdownSlicedRender::renderRest()
{
    while (renderNext(_utf8.size() + 1)) { }
}

} // namespace kestrine
