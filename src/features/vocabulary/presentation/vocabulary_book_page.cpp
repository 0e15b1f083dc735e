/*
 * Shows the learner's saved words a page at a time, as a grid or a table, with search, filters,
 * counts and actions on a word. The body is drawn through refresh(): it reads the counts and the
 * filtered list from the providers, picks one of four body states and passes the visible slice to
 * the current view. Taps on filters, tiles and pages change _filter, _page or _mode and then call
 * it. Edits go only to the edit providers, and the page follows when the providers it watches
 * report. Dialogs and edits are coroutines that hold the page by a QPointer.
 */
#include "features/vocabulary/presentation/vocabulary_book_page.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/design_system/widgets/fill_background.h"
#include "core/design_system/widgets/text_label.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigation_providers.h"
#include "core/navigation/navigator.h"
#include "core/session/account_guard.h"
#include "core/text/text_util.h"
#include "features/reader/reader_providers.h"
#include "features/vocabulary/presentation/vocabulary_counts_bar.h"
#include "features/vocabulary/presentation/vocabulary_grid_view.h"
#include "features/vocabulary/presentation/vocabulary_note_dialog.h"
#include "features/vocabulary/presentation/vocabulary_page_controls.h"
#include "features/vocabulary/presentation/vocabulary_style.h"
#include "features/vocabulary/presentation/vocabulary_table_view.h"
#include "features/vocabulary/vocabulary_providers.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/page_app_bar.h"
#include "shared/widgets/scroll_to_top.h"
#include "shared/widgets/styled_label.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcVocabularyBook, "kestrine.vocabulary.book")

const QString kBookTitle = QStringLiteral("生词本");
const QString kBookGraph = QStringLiteral("图谱");
const QString kBookOfficial = QStringLiteral("官方词库");
const QString kBookLoadFailed = QStringLiteral("加载失败");
const QString kBookEmptyTitle = QStringLiteral("生词本还是空的");
const QString kBookEmptyHint = QStringLiteral("阅读时选中单词收藏，或从「官方词库」导入");
const QString kBookNoSource = QStringLiteral("该生词未记录来源文章，无法回到原文");
const QString kBookDeleteTitle = QStringLiteral("删除生词");
const QString kBookDeleteBefore = QStringLiteral("确定要删除「");
const QString kBookDeleteAfter = QStringLiteral("」吗？");
const QString kBookCancel = QStringLiteral("取消");
const QString kBookDelete = QStringLiteral("删除");
const QString kBookSpeechLanguage = QStringLiteral("en-US");

constexpr char16_t kBookHubIcon = 0xe9f4;
constexpr char16_t kBookDownloadIcon = 0xf090;
constexpr char16_t kBookEmptyIcon = 0xea19;

// The shared centred column: a wrapping hint takes the whole width and the height of its lines.
QWidget* bookCentered(std::initializer_list<QWidget*> widgets, QWidget* parent)
{
    return centeredColumn(widgets, parent);
}

QPushButton* bookBarButton(char16_t glyph, const QString& label)
{
    auto* button = new QPushButton(label);
    setButtonVariant(button, ButtonVariant::Text);
    button->setIcon(MaterialIcons::icon({ glyph, IconStyle::Filled }, VocabularyStyle::primary()));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Speaks a word without waiting for it; a failing engine is only logged.
QCoro::Task<> bookSpeakWord(std::shared_ptr<TtsService> tts, QString word, QString language)
{
    // The service is held by value, so it lives until the speech ends even if the page goes first.
    try {
        QCoro::Task<> speaking = tts->speak(std::move(word), std::move(language));
        co_await std::move(speaking);
    } catch (const std::exception& error) {
        qCWarning(lcVocabularyBook) << "speaking a word failed:" << error.what();
    }
}

// Runs one edit for the learner it began for (`began`, the key the page had before any dialog of the
// edit, which names the edit's member): once that learner has gone nothing is written. Its failure
// shows nothing (the list keeps what the database holds).
template <class Member>
QCoro::Task<> bookRunEdit(
    QPointer<VocabularyBookPage> page, ProviderContainer* container, LearnerKey began, Member member)
{
    try {
        // The learner's repository refuses its writes as soon as that learner goes.
        began.guard().requireToWrite();
        QCoro::Task<> editing = runVocabularyEdit(*container, std::move(member));
        co_await std::move(editing);
    } catch (const std::exception& error) {
        qCWarning(lcVocabularyBook) << "a vocabulary edit failed:" << error.what();
    }
    // Sent after a failed edit as well as a good one: it tells that the edit is over, not that it
    // worked.
    if (page) {
        emit page->editEnded();
    }
}

} // namespace

VocabularyBookPage::VocabularyBookPage(PageContext context, QWidget* parent)
    : QWidget(parent)
    , _context(context)
{
    setObjectName(QStringLiteral("VocabularyBookPage"));
    fillBackground(this, AppColors::color(AppColors::kPageBackground));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Each setup call appends to the column made above, so their order is the order from top to
    // bottom. refresh comes last, as it needs the widgets and the learner key that watchProviders
    // sets.
    setupAppBar();
    setupToolbar();
    setupBody();
    watchProviders();
    refresh();
}

VocabularyBookPage::~VocabularyBookPage() = default;

int VocabularyBookPage::pageCount(qsizetype words)
{
    // Rounds up: no words give 0 pages, one word gives 1, and kPageSize + 1 words give 2.
    return int((words + kPageSize - 1) / kPageSize);
}

int VocabularyBookPage::clampPage(int index, qsizetype words)
{
    // The inner max keeps the upper bound at 0 for an empty list, where pageCount - 1 would be -1
    // and std::clamp undefined. With 3 pages an index of 5 becomes 2.
    return std::clamp(index, 0, std::max(0, pageCount(words) - 1));
}

// One tap moves a word along a ring: new, review, mastered, error and back to new. An unknown or
// empty status joins it at review.
QString VocabularyBookPage::nextStatus(const QString& status)
{
    if (status == QLatin1String("new")) {
        return QStringLiteral("review");
    }
    if (status == QLatin1String("review")) {
        return QStringLiteral("mastered");
    }
    if (status == QLatin1String("mastered")) {
        return QStringLiteral("error");
    }
    if (status == QLatin1String("error")) {
        return QStringLiteral("new");
    }
    return QStringLiteral("review");
}

void VocabularyBookPage::setupAppBar()
{
    _appBar = new PageAppBar(kBookTitle, _context.navigator, this);
    _graphButton = bookBarButton(kBookHubIcon, kBookGraph);
    _graphButton->setObjectName(QStringLiteral("vocabularyGraphButton"));
    _officialButton = bookBarButton(kBookDownloadIcon, kBookOfficial);
    _officialButton->setObjectName(QStringLiteral("vocabularyOfficialButton"));
    _appBar->addWidget(_graphButton);
    _appBar->addWidget(_officialButton);
    connect(_graphButton, &QPushButton::clicked, this, [this] {
        if (_context.navigator) {
            _context.navigator->push(locations::vocabularyGraph());
        }
    });
    connect(_officialButton, &QPushButton::clicked, this, [this] {
        if (_context.navigator) {
            _context.navigator->push(locations::officialWords());
        }
    });
    layout()->addWidget(_appBar);
}

void VocabularyBookPage::setupToolbar()
{
    _toolbar = new VocabularyToolbar(this);
    connect(_toolbar, &VocabularyToolbar::searchApplied, this, &VocabularyBookPage::applySearch);
    // A choice changes one field of the present filter and keeps the others, so a category chosen
    // after a status leaves that status in force.
    connect(_toolbar, &VocabularyToolbar::categoryChosen, this,
        [this](const QString& key) { setFilter(_filter.copyWith({ .category = key })); });
    connect(_toolbar, &VocabularyToolbar::frequencyChosen, this,
        [this](const QString& key) { setFilter(_filter.copyWith({ .frequency = key })); });
    connect(_toolbar, &VocabularyToolbar::statusChosen, this,
        [this](const QString& key) { setFilter(_filter.copyWith({ .status = key })); });
    connect(_toolbar, &VocabularyToolbar::clearPressed, this, &VocabularyBookPage::clearFilters);
    connect(_toolbar, &VocabularyToolbar::viewModeChosen, this, &VocabularyBookPage::setViewMode);
    connect(_toolbar, &VocabularyToolbar::reviewFirstToggled, this,
        [this](bool on) { setFilter(_filter.copyWith({ .reviewFirst = on })); });
    layout()->addWidget(_toolbar);
}

void VocabularyBookPage::setupBody()
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* body = new QWidget(this);
    _body = new QStackedLayout(body);
    _loading = bookCentered({ new BusySpinner(36, 4, VocabularyStyle::spinner()) }, body);
    // The first widget added to a QStackedLayout becomes current, so the body starts on the
    // spinner until refresh decides.
    _body->addWidget(_loading);
    QLabel* failed
        = textLabel(kBookLoadFailed, AppTypography::Role::BodyLarge, AppColors::color(scheme.onSurface), nullptr);
    failed->setObjectName(QStringLiteral("vocabularyFailure"));
    _failed = bookCentered({ failed }, body);
    _body->addWidget(_failed);
    auto* emptyIcon = new QLabel();
    emptyIcon->setPixmap(
        MaterialIcons::icon({ kBookEmptyIcon, IconStyle::Outlined }, AppColors::color(scheme.outline)).pixmap(64, 64));
    QLabel* emptyTitle
        = textLabel(kBookEmptyTitle, AppTypography::Role::TitleMedium, AppColors::color(scheme.onSurface), nullptr);
    emptyTitle->setObjectName(QStringLiteral("vocabularyEmptyTitle"));
    QLabel* emptyHint = textLabel(
        kBookEmptyHint, AppTypography::Role::BodyMedium, AppColors::color(scheme.onSurfaceVariant), nullptr);
    emptyHint->setAlignment(Qt::AlignCenter);
    _empty = bookCentered({ emptyIcon, emptyTitle, emptyHint }, body);
    _body->addWidget(_empty);
    _words = setupWords();
    _body->addWidget(_words);
    // layout() returns a plain QLayout, whose addWidget has no stretch argument; the cast holds
    // because the constructor installs a QVBoxLayout. The body takes the height that the two bars
    // leave.
    static_cast<QVBoxLayout*>(layout())->addWidget(body, 1);
}

QWidget* VocabularyBookPage::setupWords()
{
    auto* words = new QWidget(this);
    auto* column = new QVBoxLayout(words);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _counts = new VocabularyCountsBar(words);
    connect(_counts, &VocabularyCountsBar::tileTapped, this, &VocabularyBookPage::tapTile);
    column->addWidget(_counts);

    _scroll = new QScrollArea(words);
    _scroll->setObjectName(QStringLiteral("vocabularyScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    _grid = new VocabularyGridView(content);
    _table = new VocabularyTableView(content);
    _table->hide();
    stack->addWidget(_grid);
    stack->addWidget(_table);
    stack->addStretch(1);
    _scroll->setWidget(content);
    // setWidget turns on the content's background fill, so turning it off has to come after it;
    // the page's own background then shows through.
    _scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // Installed after both views exist, because the filter leads to applyWidth, which uses them.
    _scroll->viewport()->installEventFilter(this);
    column->addWidget(_scroll, 1);
    connect(_grid, &VocabularyGridView::statusTapped, this, &VocabularyBookPage::cycleStatus);
    connect(_grid, &VocabularyGridView::actionPressed, this, &VocabularyBookPage::act);
    connect(_table, &VocabularyTableView::statusTapped, this, &VocabularyBookPage::cycleStatus);
    connect(_table, &VocabularyTableView::actionPressed, this, &VocabularyBookPage::act);

    _controls = new VocabularyPageControls(words);
    // Neither end is checked here: goToPage stops at 0 and showWords clamps an index beyond the
    // last page.
    connect(_controls, &VocabularyPageControls::previousPressed, this, [this] { goToPage(_page - 1); });
    connect(_controls, &VocabularyPageControls::nextPressed, this, [this] { goToPage(_page + 1); });
    column->addWidget(_controls);
    return words;
}

void VocabularyBookPage::watchProviders()
{
    if (!_context.container) {
        return;
    }
    _learner = LearnerWatcher(*_context.container, this, [this] {
        // The book of the learner told of: its lists are listened to anew, from its first page.
        _listSubscription.close();
        _page = 0;
        // The counts are emptied because refresh keeps the last ones while the new learner's are
        // not there yet; without this the former learner's numbers would show.
        _stats = {};
        watchStats();
        refresh();
    });
    watchStats();
    _doubleTapSubscription = _context.container->listen(
        doubleTapTabSignalProvider(kVocabularyBranch), [this](const std::optional<int>& previous, const int& next) {
            // The first report has no previous value and only serves as the starting point; a
            // later change of the number counts as a double tap.
            if (previous && *previous != next) {
                returnToTop();
            }
        });
}

// The callback ignores the values it is given, as refresh reads the counts and the list again by
// itself. The key is fixed at the time of the call, so a change of learner needs a new call.
void VocabularyBookPage::watchStats()
{
    _statsSubscription = _context.container->listen(
        vocabularyStatsProvider(_learner.key()), [this](const auto&, const auto&) { scheduleRefresh(); });
}

void VocabularyBookPage::scheduleRefresh()
{
    _refreshCall.schedule();
}

void VocabularyBookPage::refresh()
{
    _toolbar->showFilter(_filter, _mode);
    if (!_context.container) {
        _body->setCurrentWidget(_loading);
        return;
    }
    // The list is listened to anew when the filter has changed or the subscription is closed. The
    // second test serves a change of learner, which closes the subscription but leaves _filter
    // equal to _watched.
    if (_watched != _filter || !_listSubscription.isActive()) {
        _watched = _filter;
        _listSubscription = _context.container->listen(localVocabulariesProvider({ _learner.key(), _filter }),
            [this](const auto&, const auto&) { scheduleRefresh(); });
    }
    const auto stats = _context.container->read(vocabularyStatsProvider(_learner.key()));
    // While the counts are being loaded, the last known ones stay on the bar.
    if (stats.hasValue()) {
        _stats = stats.value();
    }
    const auto list = _context.container->read(localVocabulariesProvider({ _learner.key(), _filter }));
    // The error is tested first, so a list that has failed shows the failure even if it still
    // holds older words.
    if (list.hasError()) {
        _body->setCurrentWidget(_failed);
    } else if (!list.hasValue()) {
        _body->setCurrentWidget(_loading);
    } else if (list.value().empty()) {
        _page = 0;
        _body->setCurrentWidget(_empty);
    } else {
        showWords(list.value());
        _body->setCurrentWidget(_words);
    }
}

void VocabularyBookPage::showWords(const VocabularyList& items)
{
    // The list may have shrunk since the index was set: once the only word of the third page is
    // deleted, index 2 becomes 1 here. Other methods may therefore leave _page too high, as long
    // as they go through refresh.
    _page = clampPage(_page, qsizetype(items.size()));
    VocabularyList shown = items.mid(qsizetype(_page) * kPageSize, kPageSize);
    _counts->setCounts(_stats, _filter.status);
    const bool grid = _mode == VocabularyViewMode::Grid;
    _grid->setVisible(grid);
    _table->setVisible(!grid);
    applyWidth();
    // Only the visible view gets the items. The other keeps its older ones until setViewMode calls
    // refresh, which fills it.
    if (grid) {
        _grid->setItems(shown);
    } else {
        _table->setItems(shown);
    }
    _shown = std::move(shown);
    const int pages = pageCount(qsizetype(items.size()));
    _controls->setPage(_page, pages, qsizetype(items.size()));
    _controls->setVisible(pages > 1);
}

void VocabularyBookPage::applyWidth()
{
    // The width is the viewport's, not the page's, so the room a vertical scroll bar takes is
    // already left out.
    const int width = _scroll->viewport()->width();
    _grid->setAvailableWidth(width);
    _table->setAvailableWidth(width);
}

bool VocabularyBookPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize) {
        applyWidth();
    }
    return QWidget::eventFilter(watched, event);
}

QString VocabularyBookPage::bodyState() const
{
    QWidget* current = _body->currentWidget();
    if (current == _loading) {
        return QStringLiteral("loading");
    }
    if (current == _failed) {
        return QStringLiteral("failed");
    }
    return current == _empty ? QStringLiteral("empty") : QStringLiteral("words");
}

void VocabularyBookPage::setFilter(const VocabularyFilter& filter)
{
    _filter = filter;
    // The old index belonged to another list, so a new filter starts at the first page.
    _page = 0;
    refresh();
}

void VocabularyBookPage::applySearch()
{
    const QString text = text::trim(_toolbar->searchField()->text());
    // Text that is empty after trimming takes the search word out of the filter instead of setting
    // an empty one.
    setFilter(text.isEmpty() ? _filter.copyWith({ .clearSearch = true }) : _filter.copyWith({ .searchWord = text }));
}

void VocabularyBookPage::clearFilters()
{
    _toolbar->clearSearchText();
    // A default filter replaces every field at once; the view mode is kept apart in _mode and
    // stays.
    setFilter(VocabularyFilter());
}

void VocabularyBookPage::tapTile(const std::optional<QString>& status)
{
    if (!status) {
        // "总词" keeps the page.
        _filter = _filter.copyWith({ .clearStatus = true });
        refresh();
        return;
    }
    // A second tap on the chosen tile undoes it: with status review in force, a tap on review
    // clears the status, while a tap on new replaces it.
    setFilter(
        _filter.status == status ? _filter.copyWith({ .clearStatus = true }) : _filter.copyWith({ .status = status }));
}

void VocabularyBookPage::setViewMode(VocabularyViewMode mode)
{
    if (_mode == mode) {
        return;
    }
    _mode = mode;
    refresh();
}

void VocabularyBookPage::goToPage(int index)
{
    _page = std::max(0, index);
    refresh();
}

void VocabularyBookPage::returnToTop()
{
    _page = 0;
    // refresh runs first because it decides which body state is current; with no words on show
    // there is nothing to scroll.
    refresh();
    if (_body->currentWidget() != _words) {
        return;
    }
    animateScrollToTop(_scroll, this);
}

void VocabularyBookPage::cycleStatus(const VocabularyItem& item)
{
    if (!_context.container) {
        return;
    }
    // The edit runs unattended and nothing on the page changes here. The learner key goes in
    // twice: for the guard that is asked before the write, and into the edit itself.
    bookRunEdit(this, _context.container, _learner.key(),
        updateVocabularyStatusProvider(
            { _learner.key(), VocabularyStatusChange { item.id, nextStatus(item.status) } }));
}

void VocabularyBookPage::act(VocabularyAction action, const VocabularyItem& item)
{
    switch (action) {
    case VocabularyAction::Speak:
        speak(item);
        break;
    case VocabularyAction::Source:
        openSource(item);
        break;
    case VocabularyAction::Note:
        editNote(this, item);
        break;
    case VocabularyAction::Graph:
        openGraph(item);
        break;
    case VocabularyAction::Delete:
        confirmAndDelete(this, item);
        break;
    }
}

void VocabularyBookPage::speak(const VocabularyItem& item)
{
    if (_context.container) {
        bookSpeakWord(_context.container->read(ttsServiceProvider), item.word, kBookSpeechLanguage);
    }
}

void VocabularyBookPage::openSource(const VocabularyItem& item)
{
    // An articleId of 0 or less marks a word without a source article. It gets a snack bar for 4
    // seconds, from the context's overlay host or else the one OverlayHost::of finds for the page.
    if (item.articleId <= 0) {
        if (OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this)) {
            SnackBarOptions options;
            options.duration = std::chrono::milliseconds(4000);
            host->showSnackBar(kBookNoSource, options);
        }
        return;
    }
    if (!_context.container || !_context.navigator) {
        return;
    }
    // The request is filed before the move to the notes, so it already stands when they open.
    _context.container->notifier(noteOpenRequestProvider).request(item.articleId, item.word);
    _context.navigator->go(locations::notes());
}

void VocabularyBookPage::openGraph(const VocabularyItem& item)
{
    if (_context.navigator) {
        _context.navigator->push(locations::vocabularyGraph(item.word));
    }
}

// page is a QPointer and item a copy, because the page and the caller's word may be gone by the
// time the dialog closes.
QCoro::Task<> VocabularyBookPage::editNote(QPointer<VocabularyBookPage> page, VocabularyItem item)
{
    OverlayHost* host = page->_context.overlays ? page->_context.overlays : OverlayHost::of(page);
    if (!host) {
        co_return;
    }
    // Taken before the dialog opens: should the learner change meanwhile, the note still belongs
    // to the one who began it, and bookRunEdit checks that key before it writes.
    const LearnerKey began = page->_learner.key();
    auto* dialog = new VocabularyNoteDialog(item.word, item.note);
    QCoro::Task<std::optional<QString>> showing = host->showDialogFor<QString>(dialog);
    const std::optional<QString> text = co_await std::move(showing);
    // No value means the dialog gave no text, and nothing is saved. An empty text is a value and
    // is saved, which clears the note.
    if (!page || !text || !page->_context.container) {
        co_return;
    }
    const VocabularyNoteChange change { item.id, text::trim(*text) };
    QCoro::Task<> saving
        = bookRunEdit(page, page->_context.container, began, updateVocabularyNoteProvider({ began, change }));
    co_await std::move(saving);
}

QCoro::Task<> VocabularyBookPage::confirmAndDelete(QPointer<VocabularyBookPage> page, VocabularyItem item)
{
    OverlayHost* host = page->_context.overlays ? page->_context.overlays : OverlayHost::of(page);
    if (!host) {
        co_return;
    }
    const LearnerKey began = page->_learner.key();
    std::vector<AlertAction> actions { { kBookCancel, ButtonVariant::Text, std::any(false) },
        { kBookDelete, ButtonVariant::Filled, std::any(true) } };
    const QString message = kBookDeleteBefore + item.word + kBookDeleteAfter;
    QCoro::Task<std::optional<std::any>> asking = showAlertDialog(*host, kBookDeleteTitle, message, std::move(actions));
    const std::optional<std::any> answer = co_await std::move(asking);
    if (!page || !answer || !page->_context.container) {
        co_return;
    }
    // Only an explicit true deletes. No answer at all, the false of the cancel button, and a value
    // of another type, for which the pointer form of any_cast gives null instead of throwing,
    // leave the word in place.
    const bool* confirmed = std::any_cast<bool>(&*answer);
    if (!confirmed || !*confirmed) {
        co_return;
    }
    QCoro::Task<> deleting
        = bookRunEdit(page, page->_context.container, began, deleteVocabularyProvider({ began, item.id }));
    co_await std::move(deleting);
}

} // namespace kestrine
