/*
 * Lists study cards, for one document or for the learner as a whole, with filters and a batch step
 * that accepts or dismisses ticked candidates. Filter and tick handlers change a field and then
 * call render, which sets the widgets from the fields; provider deliveries take the same path. The
 * list is thus always derived from the delivered cards and the current filter. Batches run as a
 * coroutine, one card after another, with a busy flag that shuts out a second batch, and opening a
 * card hands it to the detail view.
 */
#include "features/study/presentation/cards_page.h"

#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/design_system/widgets/text_label.h"
#include "core/design_system/widgets/toggle_switch.h"
#include "features/study/presentation/study_card_detail.h"
#include "features/study/presentation/study_card_tile.h"
#include "features/study/presentation/study_style.h"
#include "features/study/presentation/study_widget_helpers.h"
#include "features/study/study_providers.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/centered_scroll_column.h"
#include "shared/widgets/drop_down_box.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/page_app_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kCardsTitle = QStringLiteral("学习卡片");
const QString kCardsModeTitle = QStringLiteral("AI 候选区");
const QString kCardsModeSubtitle = QStringLiteral("候选不会自动进入复习，确认后才收藏。");
const QString kCardsSearch = QStringLiteral("搜索词句或释义");
const QString kCardsAllNotebooks = QStringLiteral("全部笔记本");
const QString kCardsSelectAll = QStringLiteral("全选候选");
const QString kCardsAccept = QStringLiteral("确认收藏 %1");
const QString kCardsDismiss = QStringLiteral("忽略选中");
const QString kCardsLoadFailed = QStringLiteral("卡片加载失败，请返回重试");
const QString kCardsEmpty = QStringLiteral("暂无匹配卡片。阅读时选择词句即可收藏。");
const QString kCardsBatchFailed = QStringLiteral("部分操作失败，已成功项保留，请重试");
// The kind filter's values and labels, in the order the chips show them.
const std::pair<const char*, QString> kCardsKinds[] = {
    { "all", QStringLiteral("全部") },
    { "word", QStringLiteral("生词") },
    { "sentence", QStringLiteral("难句") },
};

constexpr int kCardsMaxWidth = 1000;

} // namespace

CardsPage::CardsPage(std::optional<QString> documentId, PageContext context, QWidget* parent)
    : QWidget(parent)
    , _documentId(std::move(documentId))
    , _context(context)
{
    study_widgets::setupPage(this, QStringLiteral("CardsPage"));
    // A document's page opens on its candidates, the general page on the active cards. This is set
    // before setupView, which reads it for the switch.
    _filter.candidates = _documentId.has_value();
    setupView();
    // The listeners end in render, which touches the widgets, so the view must exist first. The
    // render after it covers a page without a container, which shows the spinner.
    watch();
    render();
}

void CardsPage::setupView()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PageAppBar(kCardsTitle, _context.navigator, this));
    auto* scroll = new CenteredScrollColumn(kCardsMaxWidth, this);
    QWidget* content = scroll->content();
    QVBoxLayout* column = scroll->column();
    column->setSpacing(10);
    column->addWidget(setupFilters(content));

    _spinner = new BusySpinner(32, 3, StudyStyle::accent(), content);
    column->addWidget(_spinner, 0, Qt::AlignHCenter);
    _message = textLabel(QString(), AppTypography::Role::BodyMedium, StudyStyle::secondaryText(), content);
    _message->setObjectName(QStringLiteral("cardsMessage"));
    _message->setAlignment(Qt::AlignHCenter);
    column->addWidget(_message);
    _list = new QWidget(content);
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(8);
    column->addWidget(_list);
    layout->addWidget(scroll, 1);
}

QWidget* CardsPage::setupFilters(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* modeRow = new QHBoxLayout();
    auto* modeTexts = new QVBoxLayout();
    modeTexts->setSpacing(2);
    modeTexts->addWidget(textLabel(kCardsModeTitle, AppTypography::Role::TitleMedium, StudyStyle::bodyText(), box));
    modeTexts->addWidget(
        textLabel(kCardsModeSubtitle, AppTypography::Role::BodySmall, StudyStyle::secondaryText(), box));
    modeRow->addLayout(modeTexts, 1);
    _mode = new ToggleSwitch(box);
    _mode->setObjectName(QStringLiteral("candidateSwitch"));
    // Set before the signal is connected, so this first value doesn't run setCandidates.
    _mode->setChecked(_filter.candidates);
    connect(_mode, &ToggleSwitch::toggled, this, &CardsPage::setCandidates);
    modeRow->addWidget(_mode, 0, Qt::AlignVCenter);
    column->addLayout(modeRow);

    _search = new QLineEdit(box);
    _search->setObjectName(QStringLiteral("cardSearch"));
    _search->setPlaceholderText(kCardsSearch);
    _search->setMinimumHeight(44);
    connect(_search, &QLineEdit::textChanged, this, &CardsPage::setSearch);
    column->addWidget(_search);

    // A document's page gets no notebook filter, so _notebooks stays null there and
    // renderNotebooks returns early.
    if (!_documentId) {
        _notebooks = new DropDownBox(box);
        _notebooks->setObjectName(QStringLiteral("notebookFilter"));
        _notebooks->setMinimumHeight(44);
        // activated is emitted for the user's choice and not when render sets the index, so
        // rendering doesn't clear the ticks.
        connect(_notebooks, &QComboBox::activated, this, &CardsPage::chooseNotebook);
        column->addWidget(_notebooks);
    }

    auto* chips = new QWidget(box);
    auto* chipFlow = new FlowLayout(chips, 8, 8);
    chipFlow->setContentsMargins(0, 0, 0, 0);
    for (const auto& [value, label] : kCardsKinds) {
        auto* chip = new QPushButton(label, chips);
        chip->setObjectName(QStringLiteral("kindChip"));
        chip->setCheckable(true);
        // render compares this property with the filter to find the chosen chip.
        chip->setProperty("kind", QString::fromLatin1(value));
        setButtonVariant(chip, ButtonVariant::Outlined);
        // A click flips the checkable chip by itself; the render that follows sets it again from
        // the filter. Clicking the chosen chip therefore leaves it chosen.
        connect(chip, &QPushButton::clicked, this, [this, kind = QString::fromLatin1(value)] { chooseKind(kind); });
        chipFlow->addWidget(chip);
        _chips << chip;
    }
    column->addWidget(chips);

    _batchRow = new QWidget(box);
    auto* batchFlow = new FlowLayout(_batchRow, 8, 8);
    batchFlow->setContentsMargins(0, 0, 0, 0);
    _selectAll = new QPushButton(kCardsSelectAll, _batchRow);
    _selectAll->setObjectName(QStringLiteral("selectAll"));
    setButtonVariant(_selectAll, ButtonVariant::Outlined);
    connect(_selectAll, &QPushButton::clicked, this, &CardsPage::selectAll);
    _accept = new QPushButton(_batchRow);
    _accept->setObjectName(QStringLiteral("acceptSelected"));
    setButtonVariant(_accept, ButtonVariant::Filled);
    connect(_accept, &QPushButton::clicked, this, [this] { startBatch(QString::fromLatin1(card_value::active)); });
    _dismiss = new QPushButton(kCardsDismiss, _batchRow);
    _dismiss->setObjectName(QStringLiteral("dismissSelected"));
    setButtonVariant(_dismiss, ButtonVariant::Text);
    connect(_dismiss, &QPushButton::clicked, this, [this] { startBatch(QString::fromLatin1(card_value::dismissed)); });
    for (QPushButton* button : { _selectAll, _accept, _dismiss }) {
        button->setMinimumHeight(40);
        batchFlow->addWidget(button);
    }
    column->addWidget(_batchRow);
    return box;
}

// Subscribes to the cards and the notebook names under the current learner's key. When the learner
// changes, the watcher's callback empties the old data and calls this again, and the new
// subscriptions take the place of the old.
void CardsPage::watch()
{
    if (!_context.container) {
        return;
    }
    if (!_learner.isActive()) {
        // Another learner's cards: listened to anew, shown once they have loaded.
        _learner = LearnerWatcher(*_context.container, this, [this] {
            _loaded = false;
            _failed = false;
            _cards.clear();
            _notebookNames.clear();
            watch();
        });
    }
    const LearnerKey& learner = _learner.key();
    // Once cards have loaded, _loaded stays true through later loading, so the list doesn't fall
    // back to the spinner. An error counts as a failure only if it comes without a value; an error
    // that still carries one keeps the cards on show.
    const auto onCards = [this](const auto&, const AsyncValue<std::vector<CardInfo>>& next) {
        _loaded = next.hasValue() || _loaded;
        _failed = next.hasError() && !next.hasValue();
        if (next.hasValue()) {
            _cards = next.value();
        }
        render();
    };
    if (_documentId) {
        _cardsSubscription
            = _context.container->listen(documentCardsProvider({ learner, *_documentId }), onCards, true);
    } else {
        _cardsSubscription = _context.container->listen(studyCardsProvider(learner), onCards, true);
    }
    const auto onNames = [this](const auto&, const QMap<QString, QString>& next) {
        _notebookNames = next;
        render();
    };
    _namesSubscription = _context.container->listen(studyNotebookNamesProvider(learner), onNames, true);
}

// The one place where fields become widget state. It can be called at any time after setupView and
// may run several times for one action.
void CardsPage::render()
{
    {
        // Without the blocker, a changed value would emit toggled and run setCandidates, which
        // clears the ticks and renders again.
        const QSignalBlocker blocker(_mode);
        _mode->setChecked(_filter.candidates);
    }
    for (QPushButton* chip : std::as_const(_chips)) {
        const bool selected = chip->property("kind").toString() == _filter.kind;
        chip->setChecked(selected);
        setButtonVariant(chip, selected ? ButtonVariant::Tonal : ButtonVariant::Outlined);
    }
    _batchRow->setVisible(_filter.candidates);
    // Counts the ticked ids, including those of cards the search or kind filter currently hides.
    _accept->setText(kCardsAccept.arg(_selection.size()));
    _accept->setEnabled(!_busy && !_selection.isEmpty());
    _dismiss->setEnabled(!_busy && !_selection.isEmpty());
    renderNotebooks();
    renderList();
}

void CardsPage::renderNotebooks()
{
    if (!_notebooks) {
        return;
    }
    const QSignalBlocker blocker(_notebooks);
    // Filled again only when the notebooks change, so an open list stays as it is.
    if (_notebooks->count() == 0 || _shownNotebookNames != _notebookNames) {
        _shownNotebookNames = _notebookNames;
        _notebooks->clear();
        // The empty data is what the filter reads as every notebook.
        _notebooks->addItem(kCardsAllNotebooks, QString());
        // A QMap runs in key order, so the notebooks are listed by id and not by name.
        for (auto it = _notebookNames.cbegin(); it != _notebookNames.cend(); ++it) {
            _notebooks->addItem(it.value(), it.key());
        }
    }
    const int current = _filter.notebookId.isEmpty() ? 0 : _notebooks->findData(_filter.notebookId);
    _notebooks->setCurrentIndex(current < 0 ? 0 : current);
}

// Keeps the delivered order and returns copies. Both the list and the select-all button use it, so
// selecting all ticks exactly what the filter lets through.
std::vector<CardInfo> CardsPage::passing() const
{
    std::vector<CardInfo> shown;
    for (const CardInfo& card : _cards) {
        if (cardMatches(card, _filter)) {
            shown.push_back(card);
        }
    }
    return shown;
}

// Exactly one of spinner, message and list is visible: the spinner before the first result, the
// message on failure or when nothing passes, the list otherwise. With _loaded true, _failed false
// and no card passing, that is the message.
void CardsPage::renderList()
{
    const std::vector<CardInfo> shown = passing();
    _spinner->setVisible(!_loaded && !_failed);
    const bool empty = _loaded && !_failed && shown.empty();
    _message->setVisible(_failed || empty);
    _message->setText(_failed ? kCardsLoadFailed : kCardsEmpty);
    setLabelColor(_message, _failed ? StudyStyle::errorText() : StudyStyle::secondaryText());
    _list->setVisible(_loaded && !_failed && !shown.empty());
    // Tiles are reused and never removed, which spares building widgets on each keystroke in the
    // search. With five tiles and three passing cards, the first three are filled again and the
    // other two hidden.
    while (_tiles.size() < qsizetype(shown.size())) {
        auto* tile = new StudyCardTile(_list);
        connect(tile, &StudyCardTile::tickChanged, this, &CardsPage::tick);
        connect(tile, &StudyCardTile::opened, this, &CardsPage::openCard);
        _listLayout->addWidget(tile);
        _tiles << tile;
    }
    for (qsizetype i = 0; i < _tiles.size(); ++i) {
        const bool used = i < qsizetype(shown.size());
        if (used) {
            const CardInfo& card = shown[size_t(i)];
            _tiles[i]->setCard(card, _filter.candidates, _selection.contains(card.id));
        }
        _tiles[i]->setVisible(used);
    }
    // The pool can hold hidden spares, so this count tells tiles() where the shown ones end.
    _shownTiles = int(shown.size());
}

QList<StudyCardTile*> CardsPage::tiles() const
{
    return _tiles.mid(0, _shownTiles);
}

void CardsPage::setCandidates(bool candidates)
{
    _filter.candidates = candidates;
    // Ticks belong to the view they were made in, so changing the mode drops them; choosing a
    // notebook does too.
    _selection.clear();
    render();
}

void CardsPage::setSearch(const QString& text)
{
    // Lower-cased because cardMatches lowers the card's text and takes the search as it is. The
    // ticks are kept, so cards found by different searches can go into one batch.
    _filter.search = text.toLower();
    render();
}

void CardsPage::chooseNotebook(int index)
{
    _filter.notebookId = _notebooks->itemData(index).toString();
    _selection.clear();
    render();
}

void CardsPage::chooseKind(const QString& kind)
{
    _filter.kind = kind;
    render();
}

void CardsPage::selectAll()
{
    // Adds to the ticks already made. The test keeps an id from entering twice, which would raise
    // the count on the button and send the card twice.
    for (const CardInfo& card : passing()) {
        if (!_selection.contains(card.id)) {
            _selection << card.id;
        }
    }
    render();
}

void CardsPage::tick(const QString& cardId, bool ticked)
{
    if (ticked && !_selection.contains(cardId)) {
        _selection << cardId;
    } else if (!ticked) {
        _selection.removeAll(cardId);
    }
    render();
}

void CardsPage::startBatch(const QString& status)
{
    // The coroutine runs up to its first suspension within this call, so _busy is set before
    // another click can get here.
    if (!_busy && !_selection.isEmpty() && _context.container) {
        batch(status);
    }
}

// The status is taken by value: the callers pass a temporary, and a reference would dangle once
// the coroutine suspends.
QCoro::Task<> CardsPage::batch(QString status)
{
    _busy = true;
    render();
    // The page can be destroyed while a change is awaited; the pointer then turns null.
    QPointer<CardsPage> self = this;
    std::shared_ptr<StudyRepository> repository = _context.container->read(studyRepositoryProvider(_learner.key()));
    // A copy, because the loop takes ids out of _selection and the user can tick cards between two
    // changes. Later ticks aren't part of this batch.
    const QStringList ids = _selection;
    bool failed = false;
    for (const QString& id : ids) {
        try {
            QCoro::Task<> changing = repository->setCardStatus(id, status);
            co_await std::move(changing);
        } catch (...) {
            failed = true;
        }
        // Checked after success and failure alike, before a member is touched again.
        if (!self) {
            co_return;
        }
        // Stops at the first failure. With a, b and c ticked and b failing, a is changed and
        // unticked, while b and c stay ticked for another try.
        if (failed) {
            break;
        }
        // Rendered after each card, so the number on the accept button counts down as the batch
        // goes on.
        _selection.removeAll(id);
        render();
    }
    if (failed) {
        if (OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this)) {
            host->showSnackBar(kCardsBatchFailed);
        }
    }
    // Reached after success and failure, and the buttons are enabled again if ticks remain.
    _busy = false;
    render();
}

// Looks through all delivered cards, not just the passing ones; an id no longer among them does
// nothing.
void CardsPage::openCard(const QString& cardId)
{
    for (const CardInfo& card : _cards) {
        if (card.id == cardId) {
            detail(card);
            return;
        }
    }
}

// Takes the card by value, since a new delivery can replace _cards while the detail view is open.
QCoro::Task<> CardsPage::detail(CardInfo card)
{
    OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (!host || !_context.container) {
        co_return;
    }
    std::shared_ptr<StudyRepository> repository = _context.container->read(studyRepositoryProvider(_learner.key()));
    QCoro::Task<bool> showing = openStudyCardDetail(*host, _context.navigator, repository, std::move(card));
    // No member is used after this wait, so unlike batch it needs no check that the page still
    // exists.
    co_await std::move(showing);
}

} // namespace kestrine
