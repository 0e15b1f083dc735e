#pragma once

#include "shared/markdown/markdown_options.h"

#include <QByteArray>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

namespace kestrine {

class MarkdownBuilder;

// Builds one markdown text into a document a few top-level blocks at a time, so a long text can be
// shown before all of it is built. Slices end only between top-level blocks (never inside a list,
// quote, table or fenced block), and every slice reads the whole text, so link references defined
// further down resolve as in one build. One builder reads all slices, so what a block leaves for
// the next (an empty item's block is its own) carries over: the finished document is the one
// MarkdownRenderer::renderDocument makes.
class MarkdownSlicedRender final {
public:
    MarkdownSlicedRender(MarkdownOptions options, const QString& markdown);
    ~MarkdownSlicedRender();
    Q_DISABLE_COPY_MOVE(MarkdownSlicedRender)

    // Clears the document, as MarkdownRenderer::renderDocument does, for the slices to come.
    void begin(QTextDocument& document);

    // Appends the next top-level blocks: at least one, and more until about `budgetBytes` of the
    // text (UTF-8) are read. Returns whether blocks are left.
    bool renderNext(qsizetype budgetBytes);
    // Appends everything that is left.
    void renderRest();

    bool isDone() const { return _done; }
    // How far the slices have read, in UTF-8 bytes of the text.
    qsizetype bytesRead() const { return _bytesRead; }
    qsizetype bytesTotal() const { return _utf8.size(); }

private:
    MarkdownOptions _options;
    QByteArray _utf8;
    QPointer<QTextDocument> _document;
    QTextCursor _cursor;
    std::unique_ptr<MarkdownBuilder> _builder;
    int _nextBlock = 0;
    qsizetype _bytesRead = 0;
    bool _done = true;
};

} // namespace kestrine
