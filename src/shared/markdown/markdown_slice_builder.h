#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

class QTextEdit;

namespace kestrine {

// What a build in slices plays into a document, a slice at a time.
class MarkdownSlices {
public:
    MarkdownSlices() = default;
    virtual ~MarkdownSlices() = default;
    Q_DISABLE_COPY_MOVE(MarkdownSlices)

    // Appends the next slice: at least one block, and more until about `budgetBytes` of the text
    // are read. Returns whether anything is left.
    virtual bool renderNext(qsizetype budgetBytes) = 0;
    virtual bool isDone() const = 0;
    // Where the next slice starts in the document: what a slice adds lies between this position
    // before it and this position after it.
    virtual int position() const = 0;
};

// Builds a text into the view that shows it a slice at a time: the first screens at once, the rest
// a slice per turn of the event loop, so a long text shows as quickly as a short one and the window
// answers meanwhile. What needs a place not built yet builds up to it first: scrolling builds two
// screens past the view's bottom, and going to the end or selecting everything builds the rest.
// The chapter view and the note view build through it.
class MarkdownSliceBuilder final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownSliceBuilder)

public:
    // Source bytes built in one turn of the event loop.
    static constexpr qsizetype kSliceBytes = 6 * 1024;
    // The most slices one call builds to fill the view: text that is long but adds little height
    // (a table still being measured) goes on from the event loop.
    static constexpr int kSlicesAtOnce = 8;

    explicit MarkdownSliceBuilder(QTextEdit* view);
    ~MarkdownSliceBuilder() override;

    // Starts over with `slices`, which build into the view's document (prepared by the caller):
    // builds until the view is filled and a screen more, or `height` pixels when that is more, and
    // leaves the rest to the event loop.
    void start(std::unique_ptr<MarkdownSlices> slices, qreal height = 0);
    // Builds until the built text is at least `height` pixels tall, or to the end.
    void buildToHeight(qreal height);
    // Builds everything that is left, now.
    void finish();
    // Builds nothing more of what was started.
    void stop();

    bool isBuilding() const;
    // What was started last (also once it is built); null before the first start.
    MarkdownSlices* slices() const { return _slices.get(); }
    // The height of what is built and laid out.
    qreal builtHeight() const;

Q_SIGNALS:
    // Positions [from, to) of the document were appended.
    void built(int from, int to);
    // Everything is built.
    void finished();

private:
    bool buildSlice(qsizetype budget);
    bool eventFilter(QObject* watched, QEvent* event) override;

    void keepScrollBar(bool kept);

    QTextEdit* _view = nullptr;
    std::unique_ptr<MarkdownSlices> _slices;
    QTimer _next;
    // The scroll bar shown while a text longer than its first screens is built (see start()).
    bool _scrollBarKept = false;
    // A slice is being built: the layout it ends with moves the scroll bar, whose handler must not
    // build another inside it.
    bool _inSlice = false;
};

} // namespace kestrine
