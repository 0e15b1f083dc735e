#pragma once

#include "core/navigation/locations.h"
#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_watcher.h"
#include "features/books/domain/learning_material.h"
#include "features/books/domain/public_book_chapter.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace kestrine {

class BookChapterImages;
class BookChapterView;
class BookReaderDrawer;
class BookReaderToc;
class BookRemoteService;
class BusySpinner;
class Clock;
class PageAppBar;

// "/books/:materialId/read": a book chapter by chapter, read where its place says it lives: from its
// chapter files when it was imported on this machine, else from the service. A table of
// contents beside the text from 720 pixels on (a drawer below that), chapter navigation and progress,
// speech of the current chapter, the copy of the book into the notes library, and the reading minutes
// of a book of the service reported when the page closes.
//
// The page is the learner's who opened it (the key its learner watcher hands it): a book of this
// machine is that learner's material of the number, and one that is not theirs is not found, and once another learner
// uses the application the book is closed (its chapters dropped, "gone"), so nothing read for one learner is shown to,
// or copied into the notes library for, the next.
class BookReaderPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BookReaderPage)

public:
    BookReaderPage(qint64 bookId, locations::BookPlace place, std::optional<QString> title, PageContext context,
        QWidget* parent = nullptr);
    ~BookReaderPage() override;

    // "loading", "empty", "chapters", or "gone" (not the learner's book, or the learner has changed).
    QString state() const;
    // What the page says in place of the chapters ("暂无章节", or why the book is gone).
    QString messageText() const;
    const MaterialRef& book() const { return _book; }
    bool isLocalBook() const { return _local; }
    bool isWide() const;
    const std::vector<PublicBookChapter>& chapters() const { return _chapters; }
    int currentIndex() const { return _index; }

    PageAppBar* appBar() const { return _appBar; }
    QToolButton* contentsButton() const { return _contents; }
    QToolButton* speechButton() const { return _speech; }
    QPushButton* addButton() const { return _add; }
    BookReaderToc* tocPanel() const { return _toc; }
    // Only while there are chapters.
    BookReaderDrawer* drawer() const { return _drawer; }
    BookChapterView* chapterView() const { return _chapter; }
    BookChapterImages* images() const { return _images; }

    // Goes to chapter `index` when there is one.
    void goTo(int index);
    void toggleSpeech();
    QCoro::Task<> importToNotebook();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupAppBar();
    void setupBody();
    QCoro::Task<> load();
    void refresh();
    void applyWidth();
    void openDrawer();
    void closePage();
    void startImport();
    void closeBook(const QString& why);

    MaterialRef _book;
    std::optional<QString> _title;
    PageContext _context;
    LearnerWatcher _learner;
    std::shared_ptr<BookRemoteService> _remote;
    // Where reading minutes go: the service's book read (none for a book of this machine).
    std::optional<qint64> _serviceBook;
    std::shared_ptr<Clock> _clock;
    qint64 _startMs = 0;

    std::vector<PublicBookChapter> _chapters;
    int _index = 0;
    bool _loading = true;
    bool _local = false;
    bool _importing = false;
    bool _gone = false;

    PageAppBar* _appBar = nullptr;
    QToolButton* _contents = nullptr;
    QToolButton* _speech = nullptr;
    QPushButton* _add = nullptr;
    BusySpinner* _addSpinner = nullptr;
    QStackedLayout* _states = nullptr;
    QWidget* _loadingView = nullptr;
    QWidget* _emptyView = nullptr;
    QLabel* _emptyText = nullptr;
    QWidget* _content = nullptr;
    BookReaderToc* _toc = nullptr;
    QFrame* _divider = nullptr;
    BookChapterView* _chapter = nullptr;
    BookReaderDrawer* _drawer = nullptr;
    BookChapterImages* _images = nullptr;
    ProviderSubscription _speechSubscription;
    int _shownIndex = -1;
};

} // namespace kestrine
