#pragma once

#include "shared/markdown/markdown_options.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class QTextDocument;

namespace kestrine {

class MarkdownSlicedRender;
class MarkdownView;

// Builds a chapter into its view a slice at a time: the first screens at once, the rest in small
// slices from the event loop, so a long chapter shows as quickly as a short one and the window stays
// responsive meanwhile. What needs a place not built yet builds up to it first.
class BookChapterBuilder final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BookChapterBuilder)

public:
    // Source bytes built in one turn of the event loop, and at most at once for the first screens.
    static constexpr qsizetype kSliceBytes = 6 * 1024;

    BookChapterBuilder(MarkdownView* view, MarkdownOptions options, QObject* parent = nullptr);
    ~BookChapterBuilder() override;

    // Starts over with `markdown`: clears the view, builds until the view is filled (and a screen
    // more), and leaves the rest to the event loop. `prepare` runs on the cleared document first.
    void start(const QString& markdown, const std::function<void(QTextDocument&)>& prepare = {});
    // Builds until the built text is at least `height` pixels tall, or to the end.
    void buildToHeight(qreal height);
    // Builds everything that is left, now.
    void finish();

    bool isBuilding() const;

Q_SIGNALS:
    // Positions [from, to) of the document were appended.
    void built(int from, int to);
    // The whole chapter is built.
    void finished();

private:
    bool buildSlice(qsizetype budget);
    void buildLater();
    qreal builtHeight() const;

    MarkdownView* _view = nullptr;
    MarkdownOptions _options;
    std::unique_ptr<MarkdownSlicedRender> _render;
    QTimer _next;
};

} // namespace kestrine
