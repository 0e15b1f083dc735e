/*
 * Shows either the list of official word books or one opened book, and starts imports from the
 * opened one. The page's own fields hold the state: signals from the list, the view and the bar
 * change them, and render() then hands the state to whichever widget is shown. Service calls are
 * coroutines that render a busy state, wait, and write their result only if the page still lives.
 * Loads also compare a generation number taken before the wait, so a late answer to an older
 * request is dropped.
 */
#include "features/vocabulary/presentation/official_words_page.h"

#include "core/async/capture_async.h"
#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/fill_background.h"
#include "core/errors/error_text.h"
#include "core/providers/provider_container.h"
#include "features/study/study_providers.h"
#include "features/vocabulary/presentation/official_book_list.h"
#include "features/vocabulary/presentation/official_book_view.h"
#include "shared/widgets/centered_scroll_column.h"
#include "shared/widgets/exclusive_column.h"
#include "shared/widgets/page_app_bar.h"

#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

const QString kOfficialTitle = QStringLiteral("官方词库");
const QString kOfficialRefresh = QStringLiteral("刷新");
const QString kOfficialImported = QStringLiteral("已导入 %1 个单词到生词本");
const QString kOfficialImportFailed = QStringLiteral("导入失败：");

constexpr int kOfficialMaxWidth = 820;

} // namespace

OfficialWordsPage::OfficialWordsPage(PageContext context, QWidget* parent)
    : QWidget(parent)
    , _context(context)
{
    setObjectName(QStringLiteral("OfficialWordsPage"));
    fillBackground(this, AppColors::color(AppColors::kPageBackground));
    if (_context.container) {
        _learner = LearnerWatcher(*_context.container, this);
    }
    // The views must exist before reloadBooks: a QCoro task runs at once up to its first wait, so
    // loadBooks already renders into them here. It also reads the key of _learner, which is
    // therefore set above.
    setupView();
    reloadBooks();
}

OfficialWordsPage::~OfficialWordsPage() = default;

QString OfficialWordsPage::importedMessage(qint64 count)
{
    return kOfficialImported.arg(count);
}

void OfficialWordsPage::setupView()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(kOfficialTitle, _context.navigator, this);
    _refresh = _bar->addAction(icons::kRefresh, kOfficialRefresh);
    _refresh->setObjectName(QStringLiteral("officialRefreshButton"));
    connect(_refresh, &QToolButton::clicked, this, &OfficialWordsPage::reloadBooks);
    layout->addWidget(_bar);

    auto* scroll = new CenteredScrollColumn(kOfficialMaxWidth, this);
    _modes = new ExclusiveColumn(scroll->content());
    _list = new OfficialBookList(_modes);
    connect(_list, &OfficialBookList::retryClicked, this, &OfficialWordsPage::reloadBooks);
    connect(_list, &OfficialBookList::bookTapped, this, &OfficialWordsPage::showBook);
    _modes->addView(_list);
    _view = new OfficialBookView(_modes);
    connect(_view, &OfficialBookView::unitToggled, this, &OfficialWordsPage::toggleUnit);
    connect(_view, &OfficialBookView::importUnitsClicked, this, &OfficialWordsPage::startImportUnits);
    connect(_view, &OfficialBookView::importAllClicked, this, &OfficialWordsPage::startImportAll);
    _modes->addView(_view);
    scroll->column()->addWidget(_modes);
    layout->addWidget(scroll, 1);
}

void OfficialWordsPage::render()
{
    _refresh->setVisible(!_book);
    if (_book) {
        _bar->setBackHandler([this] { closeBook(); });
        // State is filled by position, so the values must follow the order of its fields.
        // _bookGeneration goes in as contentSerial; it stays the same on a render caused by a tick
        // or an import, which tells the view that units and words were not loaded anew.
        _view->setState({ *_book, _units, _words, _selectedUnitIds, _importing, _message, _bookGeneration });
        _modes->setCurrentWidget(_view);
    } else {
        _bar->setBackHandler({});
        _list->setBooks(_books, _booksGeneration);
        _modes->setCurrentWidget(_list);
    }
}

// Turns the coroutine into a plain slot. The task is dropped, which does not stop it: a QCoro
// coroutine runs on without its handle.
void OfficialWordsPage::reloadBooks()
{
    loadBooks();
}

QCoro::Task<> OfficialWordsPage::loadBooks()
{
    if (!_context.container) {
        co_return;
    }
    const int generation = ++_booksGeneration;
    _books = AsyncValue<std::vector<OfficialBook>>::loading();
    render();
    QPointer<OfficialWordsPage> self = this;
    const std::shared_ptr<StudyRemote> remote = _context.container->read(studyRemoteProvider(_learner.key()));
    QCoro::Task<AsyncValue<std::vector<OfficialBook>>> listing = captureAsync(remote->listOfficialBooks());
    AsyncValue<std::vector<OfficialBook>> loaded = co_await std::move(listing);
    // If two presses of refresh take generations 2 and 3, the answer to 2 finds _booksGeneration
    // at 3 and is dropped. self is tested first, since the member cannot be read once the page is
    // gone.
    if (!self || generation != _booksGeneration) {
        co_return;
    }
    _books = std::move(loaded);
    render();
}

void OfficialWordsPage::showBook(const OfficialBook& book)
{
    openBookUnits(book);
}

// The book is taken by value because the coroutine outlives the caller's reference: book.bookId is
// still read after the first wait.
QCoro::Task<> OfficialWordsPage::openBookUnits(OfficialBook book)
{
    if (!_context.container) {
        co_return;
    }
    // Opening a first book raises the number twice: from 0 to 1 here, with the loading state, and
    // to 2 when the answer is stored. In between, the answer must still find 1.
    const int generation = ++_bookGeneration;
    _book = book;
    _units = AsyncValue<std::vector<OfficialUnit>>::loading();
    _words = AsyncValue<std::vector<OfficialWordRel>>::data({});
    _selectedUnitIds.clear();
    _message.reset();
    render();

    QPointer<OfficialWordsPage> self = this;
    const std::shared_ptr<StudyRemote> remote = _context.container->read(studyRemoteProvider(_learner.key()));
    std::vector<OfficialUnit> units;
    std::vector<OfficialWordRel> words;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::vector<OfficialUnit>> listing = remote->listOfficialUnits(book.bookId);
        units = co_await std::move(listing);
        if (!units.empty()) {
            QCoro::Task<std::vector<OfficialWordRel>> previewing
                = remote->listOfficialWords(book.bookId, units.front().unitId);
            words = co_await std::move(previewing);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != _bookGeneration) {
        co_return;
    }
    // A failure of either request ends here, so a failed preview also puts the units in the error
    // state; _words then keeps the empty list set at the start.
    if (failure) {
        _units = AsyncValue<std::vector<OfficialUnit>>::error(failure);
    } else {
        _units = AsyncValue<std::vector<OfficialUnit>>::data(std::move(units));
        _words = AsyncValue<std::vector<OfficialWordRel>>::data(std::move(words));
    }
    // The view makes its unit rows and preview again.
    ++_bookGeneration;
    render();
}

void OfficialWordsPage::closeBook()
{
    // Raising the number cuts off a load still under way for this book. Its units, words and ticks
    // are left in place, as openBookUnits resets them before the next book is shown.
    ++_bookGeneration;
    _book.reset();
    _message.reset();
    render();
}

void OfficialWordsPage::toggleUnit(qint64 unitId, bool ticked)
{
    const auto found = std::find(_selectedUnitIds.begin(), _selectedUnitIds.end(), unitId);
    // Ids are appended in the order of ticking and an id already present is not added again, so
    // the import list holds no duplicates.
    if (ticked && found == _selectedUnitIds.end()) {
        _selectedUnitIds.push_back(unitId);
    } else if (!ticked && found != _selectedUnitIds.end()) {
        _selectedUnitIds.erase(found);
    }
    render();
}

void OfficialWordsPage::startImportUnits()
{
    // An import of units needs an open book and at least one tick; _importing, shared with
    // startImportAll, lets only one import run at a time.
    if (!_book || _selectedUnitIds.empty() || _importing || !_context.container) {
        return;
    }
    const std::shared_ptr<StudyRemote> remote = _context.container->read(studyRemoteProvider(_learner.key()));
    QCoro::Task<qint64> importing = remote->importOfficialUnits(_book->bookId, _selectedUnitIds);
    runImport(remote, std::move(importing));
}

void OfficialWordsPage::startImportAll()
{
    if (!_book || _importing || !_context.container) {
        return;
    }
    const std::shared_ptr<StudyRemote> remote = _context.container->read(studyRemoteProvider(_learner.key()));
    QCoro::Task<qint64> importing = remote->importOfficialBook(_book->bookId);
    runImport(remote, std::move(importing));
}

QCoro::Task<> OfficialWordsPage::runImport(
    [[maybe_unused]] std::shared_ptr<StudyRemote> remote, QCoro::Task<qint64> importing)
{
    // Set before the first wait, so that a second press is already turned away by the time the
    // caller returns.
    _importing = true;
    _message.reset();
    render();
    QPointer<OfficialWordsPage> self = this;
    std::optional<QString> message;
    try {
        const qint64 count = co_await std::move(importing);
        message = importedMessage(count);
    } catch (...) {
        message = kOfficialImportFailed + errorText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    _message = message;
    _importing = false;
    render();
}

} // namespace kestrine
