#pragma once

#include "shared/markdown/code/code_highlighter.h"
#include "shared/markdown/markdown_formats.h"
#include "shared/markdown/markdown_options.h"

#include <QList>
#include <QString>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>

#include <memory>
#include <vector>

class QTextList;
class QTextTable;

namespace kestrine {

class MarkdownLiveUpdates;
class MarkdownTableCapture;

// Builds one markdown text into a document at a cursor, from md4c's callbacks. One builder per
// render() call.
class MarkdownBuilder final {
public:
    MarkdownBuilder(QTextCursor& cursor, const MarkdownOptions& options);
    ~MarkdownBuilder();
    Q_DISABLE_COPY_MOVE(MarkdownBuilder)

    // md4c's callbacks, with md4c's types passed as ints and untyped details.
    void enterBlock(int type, const void* detail);
    void leaveBlock(int type, const void* detail);
    void enterSpan(int type, const void* detail);
    void leaveSpan(int type, const void* detail);
    void text(int type, QString text);

    // A code block built as its text comes, for a build in slices: its frame now, its text piece by
    // piece in the colours of `runs` (highlightCode's of the whole block), so a long block can be
    // built across slices; the document is the one enterBlock's capture of the whole block makes.
    // The block ends with leaveBlock.
    void enterCodeStream(const void* detail, const QList<CodeRun>& runs);
    // Inside a code block built as its text comes, where it goes on in a new line: a slice may end
    // there (the lines before are complete).
    bool isStreamingCode() const { return _capture == Capture::StreamedCode; }
    bool atCodeLineEnd() const { return isStreamingCode() && _codeFeedHeld; }

    // How many times a long paragraph or code line went on in a block of its own so far
    // (kMarkdownLongestBlock): every block before the cursor's is then complete.
    int continuedBlocks() const { return _continuedBlocks; }

private:
    enum class Capture { None, Code, StreamedCode, Math, DisplayMath, ImageAlt };
    struct Container {
        enum class Kind { Quote, List, Item, Table, Code } kind;
        // A list's QTextList, by its object index: Qt frees a list once its last block leaves it, so
        // a pointer kept across a change of a block's format may dangle.
        int listObject = -1;
        // Items in that QTextList.
        int listItems = 0;
        // A list nested deeper than kMarkdownMaxNesting (read from its FlatLevel while an item
        // enters it): it opens no level of indent and writes its markers as text.
        bool flat = false;
        bool ordered = false;
        int nextNumber = 1;
        // The list writes its markers as text ("3. ", "◦ "): Qt's lists count from 1 only, and hold a
        // block in one list only.
        bool markersAsText = false;
        // The list opened before its item held any text: its first item shares that item's block.
        bool sharesLine = false;
        int items = 0;
        // An item's own block.
        QTextBlock block {};
        QTextTable* table = nullptr;
        int row = 0;
        int column = 0;
        QTextFrame* frame = nullptr;
    };

    // What is kept of a quote, list or item nested deeper than kMarkdownMaxNesting: it opens no
    // frame and no level of indent, so a few bytes hold it, and quotes inside one another there are
    // one level that counts them. A line of a million ">" then costs about what its text does.
    struct FlatLevel {
        enum class Kind : quint8 { Quote, List, Item } kind;
        bool ordered = false;
        bool sharesLine = false;
        bool hasItems = false;
        // A quote: how many quotes the level stands for; a list: the number its next item shows; an
        // item: its block's fragment index.
        int value = 0;
    };

    void startBlock(const QTextBlockFormat& format);
    // Takes a place for a new frame in the frame at the cursor; false when it holds
    // kMarkdownMaxFramesSideBySide of them already.
    bool takeFramePlace();
    // A paragraph's block format where it stands (in a quote, in a list item).
    QTextBlockFormat paragraphFormat() const;
    // Text after a heading or a rule in the same block (a tight list item's, which md4c gives without
    // a paragraph) starts a paragraph of its own.
    void startTextAfterLeaf();
    void insertText(const QString& text);
    void collapseFreeBlock();
    void leaveFrame(QTextFrame* frame);
    // The levels of lists open, the ones kept flat not counted.
    int listDepth() const { return _listLevels; }
    bool insideQuote() const { return _quotes > 0; }
    // `span`: the md4c span type that pushes the format, -1 for a block.
    void pushFormat(const QTextCharFormat& change, int span = -1);
    void popFormat();
    // Whether the innermost container, flat or not, is a list item; and whether the cursor is in that
    // item's own block.
    bool innermostIsItem() const;
    bool onInnermostItemLine() const;
    void enterQuote();
    void leaveQuote();
    void enterList(bool ordered, unsigned start);
    void enterItem(const void* detail);
    // The object index of the QTextList the next item of the list joins: -1 when the item starts a
    // new one or the list writes its markers as text.
    int listToJoin(Container& list);
    // Writes the numbers of the items a list showed so far as text, and goes on so.
    void writeListNumbers(Container& list, const QTextList& shown);
    // The marker an item of a list that writes its markers takes next ("3. ", "◦ ").
    QString listMarkerText(Container& list) const;
    void leaveItem();
    void enterCell(bool header, int align);
    void finishCode();
    void streamCode(const QString& text);
    void finishCodeStream();
    void finishMath(bool display);
    void finishImage();
    // What a span changes in the text format (a link's once its address is decoded).
    QTextCharFormat spanFormat(int type, const QString& href) const;
    void finishTable();
    MarkdownLiveUpdates& updates();

    QTextCursor& _cursor;
    const MarkdownOptions& _options;
    MarkdownFormats _formats;
    QList<QTextCharFormat> _spans;
    // Which span pushed each of `_spans` (-1: a block or the base), so a leave ends only its own.
    QList<int> _spanTypes;
    QList<Container> _containers;
    // The levels past kMarkdownMaxNesting, inside the innermost of `_containers` (a table opened in
    // them goes on `_containers`: it holds no containers, so it ends before any of them).
    std::vector<FlatLevel> _flat;
    // Quotes and lists open that nest (not flat), quotes open, lists open that indent.
    int _nesting = 0;
    int _quotes = 0;
    int _listLevels = 0;
    QTextBlockFormat _leafFormat;
    // The cursor's block is empty and free for the next leaf block.
    bool _reuseBlock = false;
    // A display formula ended the block; the paragraph's next text starts a new one.
    bool _afterDisplay = false;
    // A heading or a rule ended just now: text before the next block is not theirs.
    bool _leafEnded = false;
    // Spans of emphasis and links met in the block md4c reads now (kMarkdownSpansPerBlock).
    int _spansInBlock = 0;

    Capture _capture = Capture::None;
    int _captureDepth = 0;
    QString _captured;
    QString _codeLanguage;
    // A code block built as its text comes: its frame (null: its lines without their box), its
    // colours, where its text has come to, and a line feed held back (a block's last is dropped).
    QTextFrame* _codeFrame = nullptr;
    QList<CodeRun> _codeRuns;
    qsizetype _codeRun = 0;
    int _codeOffset = 0;
    bool _codeFeedHeld = false;
    QString _imageSource;
    QString _imageTitle;
    MarkdownLiveUpdates* _updates = nullptr;
    // A table being read; it becomes one table object or, played back, a QTextTable.
    std::unique_ptr<MarkdownTableCapture> _table;
    bool _replayingTable = false;
    // The free block at the cursor is the one a table object left after it.
    bool _freeAfterTable = false;
    int _continuedBlocks = 0;
};

// The language a code block's fence names, as the builder reads it (md4c's MD_BLOCK_CODE_DETAIL).
QString markdownCodeLanguage(const void* codeDetail);

// A piece of md4c's text as the builder shows it (a character reference decoded, a null character
// replaced); line breaks as in a code block.
QString markdownCodeText(int type, QString text);

} // namespace kestrine
