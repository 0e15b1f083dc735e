#pragma once

#include "features/books/domain/public_book_chapter.h"
#include "shared/markdown/markdown_options.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QToolButton;
class QUrl;

namespace kestrine {

class BookChapterImages;
class LinearProgressBar;
class MarkdownObjectPlaces;
class MarkdownReadingPlace;
class MarkdownSliceBuilder;
class MarkdownView;
class ProviderContainer;

// The reader of one chapter: a thin progress bar, the chapter's markdown (selectable, scrolling,
// with the book's style sheet and its pictures fitted to the width), and a bottom row with the
// previous button, the position and the next button.
class BookChapterView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BookChapterView)

public:
    BookChapterView(ProviderContainer* container, BookChapterImages* images, QWidget* parent = nullptr);

    // Shows chapter `index` of `count`.
    void showChapter(const PublicBookChapter& chapter, int index, int count);

    MarkdownView* text() const { return _text; }
    // Builds the chapter's later parts while it is shown.
    MarkdownSliceBuilder* builder() const { return _builder; }
    LinearProgressBar* progress() const { return _progress; }
    QToolButton* previousButton() const { return _previous; }
    QToolButton* nextButton() const { return _next; }
    QString positionText() const;
    // Shows or hides the bottom row (a text of one part has no other part to go to).
    void setPagingVisible(bool visible);

Q_SIGNALS:
    void previousRequested();
    void nextRequested();

private:
    void openLink(const QUrl& url);

    ProviderContainer* _container = nullptr;
    LinearProgressBar* _progress = nullptr;
    MarkdownView* _text = nullptr;
    QToolButton* _previous = nullptr;
    QLabel* _position = nullptr;
    QToolButton* _next = nullptr;
    MarkdownSliceBuilder* _builder = nullptr;
    MarkdownOptions _options;
    // Where each picture's objects are, so an arriving picture re-lays out only its own lines.
    MarkdownObjectPlaces* _pictures = nullptr;
    // The line at the top stays there while pictures above it arrive.
    MarkdownReadingPlace* _place = nullptr;
};

} // namespace kestrine
