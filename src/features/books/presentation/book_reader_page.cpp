/*
 * Runs the reading page of one book for one learner. The constructor resolves the book reference,
 * builds the widgets and starts load(), which fills `_chapters` and ends in refresh(). refresh()
 * turns the state (loading, closed, importing, chapters, index and speech) into what the widgets
 * show, so code that changes that state calls it afterwards. closeBook() empties the page for good
 * when the learner changes or the book is missing. Work that waits can outlive both the page and
 * the learner's session, so load() checks for both after its wait.
 */
#include "features/books/presentation/book_reader_page.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/navigation/navigator.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "features/books/books_providers.h"
#include "features/books/data/book_reader_chapters.h"
#include "features/books/domain/book_reader_text.h"
#include "features/books/presentation/book_chapter_images.h"
#include "features/books/presentation/book_chapter_view.h"
#include "features/books/presentation/book_reader_drawer.h"
#include "features/books/presentation/book_reader_style.h"
#include "features/books/presentation/book_reader_toc.h"
#include "features/notes/notes_providers.h"
#include "features/reader/reader_providers.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/page_app_bar.h"
#include "shared/widgets/styled_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>

namespace kestrine {

namespace {

namespace style = book_reader_style;

const QString kReaderTitle = QStringLiteral("阅读");
const QString kReaderNoChapters = QStringLiteral("暂无章节");
const QString kReaderLoadFailed = QStringLiteral("加载失败：");
const QString kReaderBack = QStringLiteral("返回");
const QString kReaderContents = QStringLiteral("目录");
const QString kReaderSpeak = QStringLiteral("朗读本章");
const QString kReaderStopSpeaking = QStringLiteral("停止朗读");
const QString kReaderAdd = QStringLiteral("加入笔记库");
const QString kReaderAdding = QStringLiteral("导入中…");
const QString kReaderAddNoChapters = QStringLiteral("暂无章节，无法加入笔记库");
const QString kReaderAddedText = QStringLiteral("章节内容已导入，可在全部笔记中阅读和批注。");
const QString kReaderStay = QStringLiteral("留在阅读页");
const QString kReaderLearnerChanged = QStringLiteral("登录的账号已切换，这本书已关闭");

// Copies the book into the notes library unless the learner has it there already; the copy is
// for the learner the page was opened for (its chapters were read for them), and is refused once
// another learner uses the application.
QCoro::Task<> bookReaderCopyToNotes(ProviderContainer& container, AccountGuard learner, MaterialRef book, QString title,
    std::vector<PublicBookChapter> chapters)
{
    auto checking = BookCopies::of(container.read(appDatabaseProvider), learner);
    const BookCopies copies = co_await std::move(checking);
    // Checked after the wait, as the account may have been switched while the existing copies were
    // read.
    learner.requireToWrite();
    if (!copies.contains(book)) {
        auto importing = importBookToNotebook(book, std::move(title), std::move(chapters), container, learner);
        co_await std::move(importing);
    }
}

} // namespace

BookReaderPage::BookReaderPage(
    qint64 bookId, locations::BookPlace place, std::optional<QString> title, PageContext context, QWidget* parent)
    : QWidget(parent)
    , _title(std::move(title))
    , _context(context)
{
    setObjectName(QStringLiteral("BookReaderPage"));
    if (_context.container) {
        // The watcher comes first: the service and the book reference below, and the store in
        // load(), are taken from its key and so belong to the same learner.
        _learner = LearnerWatcher(*_context.container, this, [this] { closeBook(kReaderLearnerChanged); });
        _remote = bookServiceFor(_learner.key().guard());
        _clock = _context.container->read(clockProvider);
        // Reading time runs from here to the destructor, loading included.
        _startMs = _clock->nowMs();
    }
    // A book of this machine is the material of that number of the learner who opens it.
    _book = place == locations::BookPlace::thisMachine ? MaterialRef::ofLocal(bookId, _learner.key().learner())
                                                       : MaterialRef::ofService(bookId);
    if (!_book.isLocal()) {
        // A service book can be reported under its own number at once. For a book of this machine
        // load() fills this in, so closing before that reports nothing.
        _serviceBook = _book.id;
    }
    // Created before the body, because the chapter view is built with it.
    _images = new BookChapterImages(_context.container, _book.id, this);
    setupAppBar();
    setupBody();
    if (_context.container) {
        // Speech state is shared through the container, so the button follows its changes and not
        // the clicks made here.
        _speechSubscription
            = _context.container->listen(readerTtsProvider, [this](const auto&, const auto&) { refresh(); });
    }
    // The widgets are complete before load() is called, because the task starts at once and could
    // reach refresh() or closeBook() before the constructor ends.
    refresh();
    applyWidth();
    if (_context.container) {
        load();
    }
}

BookReaderPage::~BookReaderPage()
{
    // Closing: the report uses only what is captured here and is not awaited. It goes out for the
    // learner who read, and not at all once another uses the application.
    if (_serviceBook && _clock) {
        BookReaderChapters::reportReadingTime(
            _remote, *_serviceBook, book_reader::readingMinutes(_startMs, _clock->nowMs()));
    }
}

// Has to run before setupBody(), which adds the body to the column made here.
void BookReaderPage::setupAppBar()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _appBar = new PageAppBar(kReaderTitle, _context.navigator, this);
    // A long chapter title gives way on a phone instead of widening the window.
    _appBar->titleLabel()->setMinimumWidth(1);
    _contents = _appBar->addLeadingAction(style::kIconToc, kReaderContents);
    _contents->setObjectName(QStringLiteral("bookReaderContents"));
    connect(_contents, &QToolButton::clicked, this, &BookReaderPage::openDrawer);
    _speech = _appBar->addAction(style::kIconSpeak, kReaderSpeak);
    _speech->setObjectName(QStringLiteral("bookReaderSpeech"));
    connect(_speech, &QToolButton::clicked, this, &BookReaderPage::toggleSpeech);

    const ColorScheme& scheme = ColorScheme::light();
    _add = new QPushButton(kReaderAdd);
    _add->setObjectName(QStringLiteral("bookReaderAdd"));
    _add->setCursor(Qt::PointingHandCursor);
    _add->setFont(AppTypography::font(AppTypography::Role::LabelLarge));
    _add->setFixedHeight(40);
    _add->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; color: %1;"
                       " padding: 0 12px 0 8px; border-radius: 20px; }"
                       " QPushButton:hover { background: %2; }"
                       " QPushButton:disabled { color: %3; }")
            .arg(AppColors::color(scheme.primary).name(), AppColors::color(scheme.surfaceContainer).name(),
                AppColors::color(AppColors::kIcon).name()));
    auto* inside = new QHBoxLayout(_add);
    inside->setContentsMargins(10, 0, 0, 0);
    // The spinner sits at the left inside the button, where refresh() takes the icon away during
    // an import.
    _addSpinner = new BusySpinner(16, 2, AppColors::color(scheme.onPrimary), _add);
    _addSpinner->hide();
    inside->addWidget(_addSpinner, 0, Qt::AlignLeft | Qt::AlignVCenter);
    inside->addStretch(1);
    connect(_add, &QPushButton::clicked, this, &BookReaderPage::startImport);
    _appBar->addWidget(_add);
    column->addWidget(_appBar);
}

// Builds the three views between which refresh() switches: waiting, message and content. The
// message view also carries the reason given to closeBook().
void BookReaderPage::setupBody()
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* body = new QWidget(this);
    _states = new QStackedLayout(body);
    _loadingView = new QWidget(body);
    auto* loadingLayout = new QVBoxLayout(_loadingView);
    loadingLayout->addWidget(
        new BusySpinner(36, 4, AppColors::color(scheme.primary), _loadingView), 0, Qt::AlignCenter);
    _states->addWidget(_loadingView);
    _emptyView = new QWidget(body);
    auto* emptyLayout = new QVBoxLayout(_emptyView);
    _emptyText = styledLabel(kReaderNoChapters, AppTypography::Role::BodyMedium, scheme.onSurface, _emptyView);
    _emptyText->setObjectName(QStringLiteral("bookReaderEmpty"));
    _emptyText->setWordWrap(true);
    _emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(_emptyText, 0, Qt::AlignCenter);
    _states->addWidget(_emptyView);

    _content = new QWidget(body);
    auto* row = new QHBoxLayout(_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _toc = new BookReaderToc(QString(), _content);
    _toc->setFixedWidth(style::kTocWidth);
    connect(_toc, &BookReaderToc::chapterChosen, this, &BookReaderPage::goTo);
    row->addWidget(_toc);
    _divider = new QFrame(_content);
    _divider->setFixedWidth(1);
    _divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::color(scheme.outlineVariant).name()));
    row->addWidget(_divider);
    _chapter = new BookChapterView(_context.container, _images, _content);
    // No range check is needed here: goTo() turns away -1 and an index past the end.
    connect(_chapter, &BookChapterView::previousRequested, this, [this] { goTo(_index - 1); });
    connect(_chapter, &BookChapterView::nextRequested, this, [this] { goTo(_index + 1); });
    row->addWidget(_chapter, 1);
    _states->addWidget(_content);
    layout()->addWidget(body);
    qobject_cast<QVBoxLayout*>(layout())->setStretchFactor(body, 1);
}

// Reads the chapters once and ends in one of three ways: chapters or an empty book are shown by
// refresh(), a missing book closes the page, and another error leaves the page open with a snack
// bar.
QCoro::Task<> BookReaderPage::load()
{
    // Turns null if the page is destroyed during the wait; each path after it tests this before
    // touching a member.
    QPointer<BookReaderPage> self = this;
    ProviderContainer& container = *_context.container;
    const std::shared_ptr<MaterialLocalService> store = container.read(materialLocalServiceProvider(_learner.key()));
    auto reading = BookReaderChapters::read(_book, store, _remote);
    BookChapters read;
    try {
        read = co_await std::move(reading);
    } catch (const StateError& missing) {
        // Not the learner's book of this machine: said where the chapters would be.
        if (self && !_gone) {
            closeBook(missing.message());
        }
        co_return;
    } catch (...) {
        if (self && !_gone) {
            _loading = false;
            refresh();
            if (_context.overlays) {
                _context.overlays->showSnackBar(kReaderLoadFailed + errorText(std::current_exception()));
            }
        }
        co_return;
    }
    // Read for a learner who has gone meanwhile: the page is closed already.
    if (!self || _gone) {
        co_return;
    }
    _local = read.fromChapterFiles;
    // Set before refresh() shows the first chapter: an address is fetched once, so a picture asked
    // for without the store would not be looked for among the book's files later.
    _images->setLocalBook(_local ? store : nullptr);
    // Reading time of a local book is reported under the service book that came with the read, if
    // there is one.
    if (_book.isLocal()) {
        _serviceBook = read.serviceBook;
    }
    _chapters = std::move(read.chapters);
    _loading = false;
    refresh();
}

// Removes the learner's content and leaves `why` in its place. It can run while load() is waiting;
// `_gone` is never reset, so load() then drops its result and importToNotebook() refuses to start.
void BookReaderPage::closeBook(const QString& why)
{
    _gone = true;
    _loading = false;
    _chapters.clear();
    _index = 0;
    _shownIndex = -1;
    _images->setLocalBook(nullptr);
    // refresh() shows a chapter only while there are some, so the old text would stay in the
    // hidden view. An empty chapter, 0 of 1, replaces it.
    _chapter->showChapter(PublicBookChapter {}, 0, 1);
    _toc->setChapters({});
    _emptyText->setText(why);
    // What is read aloud is the chapter of the learner who has gone.
    if (_context.container && _context.container->read(readerTtsProvider).speaking) {
        _context.container->notifier(readerTtsProvider).stop();
    }
    refresh();
}

QString BookReaderPage::state() const
{
    // Tested first, since closeBook() leaves the page not loading and without chapters, which
    // would otherwise read as "empty".
    if (_gone) {
        return QStringLiteral("gone");
    }
    if (_loading) {
        return QStringLiteral("loading");
    }
    return _chapters.empty() ? QStringLiteral("empty") : QStringLiteral("chapters");
}

QString BookReaderPage::messageText() const
{
    return _emptyText->text();
}

bool BookReaderPage::isWide() const
{
    return width() >= style::kWideFrom;
}

void BookReaderPage::refresh()
{
    // Also guards the chapter lookups below, which must not index an empty list.
    const bool hasChapters = !_loading && !_chapters.empty();
    _appBar->setTitle(hasChapters ? _chapters[size_t(_index)].title : kReaderTitle);
    _states->setCurrentWidget(_loading ? _loadingView : hasChapters ? _content : _emptyView);
    _contents->setEnabled(hasChapters);

    const bool speaking = _context.container && _context.container->read(readerTtsProvider).speaking;
    _speech->setIcon(MaterialIcons::icon(
        { speaking ? style::kIconStop : style::kIconSpeak, IconStyle::Filled }, AppColors::color(AppColors::kIcon)));
    _speech->setToolTip(speaking ? kReaderStopSpeaking : kReaderSpeak);
    _speech->setEnabled(hasChapters);

    _add->setText(_importing ? kReaderAdding : kReaderAdd);
    _add->setIcon(_importing ? QIcon()
                             : MaterialIcons::icon({ style::kIconAddLibrary, IconStyle::Filled },
                                 AppColors::color(ColorScheme::light().primary)));
    _addSpinner->setVisible(_importing);
    // Stays enabled for a book without chapters, so that a press can say why nothing is copied.
    _add->setEnabled(!_loading && !_importing && !_gone);

    if (hasChapters) {
        QStringList titles;
        for (const PublicBookChapter& chapter : _chapters) {
            titles.append(chapter.title);
        }
        _toc->setChapters(titles);
        _toc->setCurrent(_index);
        if (!_drawer) {
            // A child of the page and in no layout, so it covers the app bar too.
            _drawer = new BookReaderDrawer(this);
            connect(_drawer->toc(), &BookReaderToc::chapterChosen, this, [this](int index) {
                goTo(index);
                _drawer->close();
            });
        }
        _drawer->toc()->setChapters(titles);
        _drawer->toc()->setCurrent(_index);
        // refresh() also runs for speech and import changes. Without this test each of them would
        // rebuild the chapter and throw the reader back to its top.
        if (_shownIndex != _index) {
            _shownIndex = _index;
            _chapter->showChapter(_chapters[size_t(_index)], _index, int(_chapters.size()));
        }
    } else if (_drawer) {
        // The drawer holds the titles of a list that is gone. The pointer is cleared at once, so
        // openDrawer() and applyWidth() find none while the deletion is pending.
        _drawer->deleteLater();
        _drawer = nullptr;
    }
}

// Chooses between the two tables of contents: from kWideFrom on, the column beside the text; below
// that, the button that opens the drawer.
void BookReaderPage::applyWidth()
{
    const bool wide = isWide();
    _toc->setVisible(wide);
    _divider->setVisible(wide);
    _contents->setVisible(!wide);
    _appBar->backButton()->setToolTip(kReaderBack);
    if (wide) {
        _appBar->setBackHandler({});
        if (_drawer) {
            // Left open, the drawer would repeat the column that is now visible.
            _drawer->close();
        }
    } else {
        _appBar->setBackHandler([this] { closePage(); });
    }
}

void BookReaderPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

// The paging buttons, the column and the drawer all change chapter through here. With 5 chapters,
// 0 to 4 are accepted and anything else leaves the page as it is.
void BookReaderPage::goTo(int index)
{
    if (index < 0 || index >= int(_chapters.size())) {
        return;
    }
    _index = index;
    refresh();
}

void BookReaderPage::openDrawer()
{
    // There is no drawer until chapters have been loaded.
    if (_drawer) {
        _drawer->open();
    }
}

void BookReaderPage::closePage()
{
    if (_context.navigator && _context.navigator->canPop()) {
        _context.navigator->pop();
    }
}

// A press while something is read aloud stops it, even if another chapter is shown by now;
// otherwise it starts the shown chapter. The icon is left to the speech subscription, which calls
// refresh().
void BookReaderPage::toggleSpeech()
{
    if (!_context.container || _loading || _chapters.empty()) {
        return;
    }
    ReaderTtsController& tts = _context.container->notifier(readerTtsProvider);
    // Neither task is awaited: speech goes on after the page closes or moves to another chapter.
    if (_context.container->read(readerTtsProvider).speaking) {
        tts.stop();
    } else {
        tts.speak(book_reader::speechText(_chapters[size_t(_index)].content));
    }
}

void BookReaderPage::startImport()
{
    // The task is not awaited, so the click returns while the import goes on.
    importToNotebook();
}

QCoro::Task<> BookReaderPage::importToNotebook()
{
    if (!_context.container || _importing || _gone) {
        co_return;
    }
    if (_chapters.empty()) {
        // Said rather than ignored: a book without chapter rows has nothing to copy.
        if (_context.overlays) {
            _context.overlays->showSnackBar(kReaderAddNoChapters);
        }
        co_return;
    }
    // Set before the first wait, so that a second press finds it and returns.
    _importing = true;
    refresh();
    // A missing or blank title falls back to the page's own: "  " trims to nothing, and
    // kReaderTitle is passed on.
    const QString trimmed = _title.value_or(QString()).trimmed();
    BookToNotesScreen screen { _context, this,
        [this] {
            // Nothing else clears this flag, so the button stays busy until this callback runs.
            _importing = false;
            refresh();
        },
        kReaderAddedText, kReaderStay, _learner.key().guard() };
    // The task gets its own copy of the chapters, because closeBook() can clear `_chapters` while
    // it runs.
    auto copying = bookReaderCopyToNotes(
        *_context.container, _learner.key().guard(), _book, trimmed.isEmpty() ? kReaderTitle : trimmed, _chapters);
    auto finishing = finishBookToNotes(std::move(screen), std::move(copying));
    // No member is used after this wait, so the coroutine itself can resume after the page has
    // closed.
    co_await std::move(finishing);
}

} // namespace kestrine
