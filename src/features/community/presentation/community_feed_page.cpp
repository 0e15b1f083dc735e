/*
 * Shows the community feed behind a sign-in gate and keeps it in step with the session, the
 * filters and the page number. Input handlers change _page or _pageSize and lead to refresh(),
 * which picks the gate's state and, for a signed-in learner, calls refreshCardArea(). That builds
 * the query with params(), listens to its provider and shows a spinner, a failure, an empty note
 * or the cards. Provider changes come back through _refresh, so what is on screen is worked out
 * again from current state each time.
 */
#include "features/community/presentation/community_feed_page.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_breakpoints.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigation_providers.h"
#include "core/navigation/navigator.h"
#include "core/text/text_util.h"
#include "features/auth/auth_providers.h"
#include "features/community/community_providers.h"
#include "features/community/presentation/community_filter_bar.h"
#include "features/community/presentation/community_pagination_bar.h"
#include "features/community/presentation/community_style.h"
#include "features/community/presentation/community_widgets.h"
#include "features/community/presentation/feed_note_card.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/error_line.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/scroll_to_top.h"
#include "shared/widgets/sign_in_gate.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kFeedTitle = QStringLiteral("社区");
const QString kFeedLoadFailed = QStringLiteral("加载失败：");
const QString kFeedLoginTitle = QStringLiteral("登录后即可使用社区功能");
const QString kFeedLoginHint = QStringLiteral("浏览、发布笔记，与学习者交流");
const QString kFeedLoginButton = QStringLiteral("立即登录");
const QString kFeedIntro = QStringLiteral("共享英文阅读素材，一键导入笔记中心学习");
const QString kFeedSearchHint = QStringLiteral("搜索文章标题 / 关键词 / 题材");
const QString kFeedEmpty = QStringLiteral("暂无符合条件的笔记");

constexpr char16_t kFeedPeopleIcon = icons::kPeople;
constexpr char16_t kFeedSearchIcon = icons::kSearch;
constexpr char16_t kFeedInboxIcon = icons::kInbox;

QWidget* feedSpinner(QWidget* parent)
{
    return communityCentered({ new BusySpinner(36, 4, AppColors::color(ColorScheme::light().primary)) }, parent);
}

} // namespace

CommunityFeedPage::CommunityFeedPage(PageContext context, QWidget* parent)
    : QWidget(parent)
    , _context(context)
{
    QVBoxLayout* column = setupPageFrame(this, QStringLiteral("CommunityFeedPage"), kFeedTitle, _context.navigator);
    _gate = new SignInGate(SignInPrompt { kFeedPeopleIcon, 64, ColorScheme::light().outline, kFeedLoginTitle,
                               kFeedLoginHint, kFeedLoginButton },
        this);
    _gate->loginButton()->setObjectName(QStringLiteral("communityLoginButton"));
    // The feed's widgets must exist before refresh() runs, since params() reads the search field
    // and the filter bar and refreshCardArea() switches _cardArea.
    _feed = setupFeed();
    _gate->setContent(_feed);
    connect(_gate, &SignInGate::signInRequested, this, &CommunityFeedPage::goToLogin);
    column->addWidget(_gate, 1);
    // Must come before refresh(), which takes the learner from the watcher set up here.
    watchProviders();
    refresh();
}

CommunityFeedPage::~CommunityFeedPage() = default;

MasonryColumns CommunityFeedPage::gridColumns(int width)
{
    const int count = width >= 1200 ? 4 : width >= 800 ? 3 : width >= 500 ? 2 : 1;
    return { count, count > 1 ? 16 : 12 };
}

CommunityFeedParams CommunityFeedPage::params() const
{
    // The query is put together from the widgets on every call, so there is no second copy of the
    // filters to keep in step.
    CommunityFeedParams query;
    const QString keyword = text::trim(_search->text());
    // A keyword of blanks only is left unset, which makes the query equal to one without a search.
    if (!keyword.isEmpty()) {
        query.keyword = keyword;
    }
    query.priceType = _filters->priceType();
    query.sort = _filters->sort();
    query.timeRange = _filters->timeRange();
    query.topic = _filters->topic();
    return query.copyWith(_page, _pageSize);
}

QWidget* CommunityFeedPage::setupFeed()
{
    auto* feed = new QWidget(this);
    auto* column = new QVBoxLayout(feed);
    const int padding = CommunityStyle::kPagePadding;
    column->setContentsMargins(padding, 8, padding, 0);
    column->setSpacing(12);
    column->addWidget(setupHeader(feed));
    _filters = new CommunityFilterBar(feed);
    connect(_filters, &CommunityFilterBar::changed, this, &CommunityFeedPage::onFilterChange);
    column->addWidget(_filters);
    // The column already puts its own spacing of 12 between the filter bar and the card area, so
    // only the difference is added and the whole gap is kFilterGap.
    column->addSpacing(CommunityStyle::kFilterGap - column->spacing());
    column->addWidget(setupCardArea(feed), 1);
    return feed;
}

QWidget* CommunityFeedPage::setupHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(
        communityLabel(kFeedIntro, AppTypography::Role::BodyMedium, ColorScheme::light().onSurfaceVariant, header));
    _search = new QLineEdit(header);
    _search->setObjectName(QStringLiteral("communitySearch"));
    _search->setPlaceholderText(kFeedSearchHint);
    _search->setFixedHeight(CommunityStyle::kSearchHeight);
    _search->addAction(MaterialIcons::icon({ kFeedSearchIcon, IconStyle::Filled }, AppColors::color(AppColors::kIcon)),
        QLineEdit::LeadingPosition);
    // Typing alone starts no query; Return does, and goes back to the first page.
    connect(_search, &QLineEdit::returnPressed, this, &CommunityFeedPage::onFilterChange);
    column->addWidget(_search, 0, Qt::AlignLeft);
    return header;
}

QWidget* CommunityFeedPage::setupCardArea(QWidget* parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* area = new QWidget(parent);
    // The stack's pages are, in order, loading, failed, empty and notes. The order matters because
    // refreshCardArea() selects the failed page by its index.
    _cardArea = new QStackedLayout(area);
    _cardsLoading = feedSpinner(area);
    _cardArea->addWidget(_cardsLoading);
    _cardsFailed = new ErrorLine();
    _cardsFailed->setObjectName(QStringLiteral("feedFailure"));
    // The page in the stack is the centring wrapper, not _cardsFailed itself, and no member keeps
    // it. It is therefore reached as index 1, and a page inserted before it would break that.
    _cardArea->addWidget(communityCentered({ _cardsFailed }, area));
    auto* emptyText = communityLabel(kFeedEmpty, AppTypography::Role::BodyLarge, scheme.onSurfaceVariant, nullptr);
    emptyText->setObjectName(QStringLiteral("feedEmpty"));
    _cardsEmpty = communityCentered({ communityIcon(kFeedInboxIcon, 56, scheme.outline, nullptr), emptyText }, area);
    _cardArea->addWidget(_cardsEmpty);

    _cardsView = new QWidget(area);
    auto* column = new QVBoxLayout(_cardsView);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _scroll = new QScrollArea(_cardsView);
    _scroll->setObjectName(QStringLiteral("communityGrid"));
    // Lets the grid widget follow the viewport's width, from which the column count is chosen.
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _grid = new QWidget();
    _grid->setAutoFillBackground(false);
    _gridLayout = new MasonryLayout(_grid);
    _gridLayout->setContentsMargins(0, 0, 0, 16);
    // The rule is a static function of the width alone, so the layout can ask for columns without
    // reaching into the page.
    _gridLayout->setColumnRule(&CommunityFeedPage::gridColumns);
    _scroll->setWidget(_grid);
    _scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(_scroll, 1);
    _pagination = new CommunityPaginationBar(_cardsView);
    connect(_pagination, &CommunityPaginationBar::pageChosen, this, &CommunityFeedPage::goToPage);
    connect(_pagination, &CommunityPaginationBar::pageSizeChosen, this, &CommunityFeedPage::choosePageSize);
    column->addWidget(_pagination);
    _cardArea->addWidget(_cardsView);
    return area;
}

void CommunityFeedPage::watchProviders()
{
    if (!_context.container) {
        return;
    }
    // The page is the told learner's at once: refresh() reads whose it is from the watcher.
    _learner = LearnerWatcher(*_context.container, this, [this] {
        // The feed of the learner told of: listened to anew, its cards made for them.
        _feedSubscription.close();
        // Forgetting the shown query makes showNotes() rebuild even when the new learner's notes
        // are equal, because each card was made with the previous learner's key.
        _shown.reset();
        refresh();
    });
    _doubleTapSubscription = _context.container->listen(
        doubleTapTabSignalProvider(kCommunityBranch), [this](const std::optional<int>& previous, const int& next) {
            // Only a change from a known earlier value counts as a double tap; a call without a
            // previous value leaves the page where it is.
            if (previous && *previous != next) {
                returnToTop();
            }
        });
}

// Chooses what the gate shows, in a fixed order: no container, session failure, session still
// loading, not signed in, and last the feed. The steps after the first need the container, and
// refreshCardArea() relies on this check as it has none of its own.
void CommunityFeedPage::refresh()
{
    if (!_context.container) {
        _gate->showState(SignInGate::State::LoginPrompt);
        return;
    }
    const auto session = _context.container->read(sessionControllerProvider);
    // An error that is being retried is not shown as a failure; without a value it falls through
    // to the loading state below.
    if (session.hasError() && !session.isLoading()) {
        _gate->showFailure(kFeedLoadFailed + session.errorText());
        return;
    }
    // Whose feed it is: the learner the watcher told last (the session has settled for it).
    const AccountGuard& learner = _learner.key().guard();
    // Both the session and the watched learner must be settled. Otherwise the sign-in prompt could
    // appear for a learner who is only still loading.
    if (!session.hasValue() || learner.learner().kind() == Learner::Kind::loading) {
        _gate->showState(SignInGate::State::SessionLoading);
        return;
    }
    if (!learner.isSignedIn()) {
        // Stops listening to the feed on sign-out; with _watched empty, the next sign-in counts as
        // a new query.
        _feedSubscription.close();
        _watched.reset();
        _gate->showState(SignInGate::State::LoginPrompt);
        return;
    }
    _gate->showState(SignInGate::State::Content);
    refreshCardArea();
}

void CommunityFeedPage::refreshCardArea()
{
    const CommunityFeedParams query = params();
    // Listens anew only for another query or after the subscription was closed. The second test is
    // needed when the learner changes, since the query itself may then be the same.
    if (_watched != query || !_feedSubscription.isActive()) {
        _watched = query;
        _feedSubscription = _context.container->listen(communityFeedProvider({ _learner.key(), query }),
            [this](const auto&, const auto&) { _refresh.schedule(); });
    }
    // The state is read here and not taken from the listener, whose arguments are ignored; it only
    // schedules the next refresh.
    const auto feed = _context.container->read(communityFeedProvider({ _learner.key(), query }));
    // Loading is tested first, so a feed that is loading shows the spinner even if it still holds
    // an older value or error.
    if (feed.isLoading() || (!feed.hasValue() && !feed.hasError())) {
        _cardArea->setCurrentWidget(_cardsLoading);
    } else if (feed.hasError()) {
        _cardsFailed->setText(kFeedLoadFailed + feed.errorText());
        _cardArea->setCurrentIndex(1);
    } else if (feed.value().items.empty()) {
        _cardArea->setCurrentWidget(_cardsEmpty);
    } else {
        // The grid is filled before it is brought to the front, so the page does not appear with
        // the cards of the previous query.
        showNotes(query, feed.value().items, feed.value().totalPages, feed.value().totalElements);
        _cardArea->setCurrentWidget(_cardsView);
    }
}

void CommunityFeedPage::showNotes(
    const CommunityFeedParams& query, const std::vector<DiscussNote>& notes, qint64 totalPages, qint64 totalElements)
{
    // Cards are rebuilt only when the query or the notes differ. A refresh with the same result
    // keeps the existing cards and the scroll position.
    if (_shown != query || _shownNotes != notes) {
        for (FeedNoteCard* card : _cards) {
            // deleteLater() leaves the deletion to the event loop, so a card whose own handler led
            // here is not destroyed in the middle of it; hide() takes it off the screen until
            // then.
            card->hide();
            card->deleteLater();
        }
        _cards.clear();
        // Deleting a taken layout item does not delete its widget; the cards themselves were
        // handed to deleteLater() above.
        while (QLayoutItem* item = _gridLayout->takeAt(0)) {
            delete item;
        }
        for (const DiscussNote& note : notes) {
            auto* card = new FeedNoteCard(note, _context, _learner.key(), _grid);
            _gridLayout->addWidget(card);
            _cards.push_back(card);
        }
        // A new set of notes starts at the top instead of at the offset of the one before.
        _scroll->verticalScrollBar()->setValue(0);
        _shown = query;
        _shownNotes = notes;
    }
    // Done even when the cards are kept, since the totals can change while the notes on this page
    // stay equal.
    _pagination->setResult(_page, totalPages, totalElements, _pageSize);
    _pagination->setVisible(totalPages > 1);
}

void CommunityFeedPage::onFilterChange()
{
    // Another filter gives another list, in which the old page number may not exist.
    _page = 0;
    refresh();
}

void CommunityFeedPage::goToPage(int page)
{
    // Pages count from 0. currentPage() gives the new number at once, while the grid follows with
    // the scheduled refresh.
    _page = std::max(0, page);
    _refresh.schedule();
}

void CommunityFeedPage::choosePageSize(int size)
{
    _pageSize = size;
    // The same page number would start at other notes under a new size: page 3 begins after 36
    // notes with 12 a page, but after 72 with 24.
    _page = 0;
    _refresh.schedule();
}

void CommunityFeedPage::returnToTop()
{
    _page = 0;
    // Called directly and not scheduled, because the test below needs the card area's state for
    // page 0.
    refresh();
    // While the first page is loading, empty or failed there is no grid to scroll.
    if (_cardArea->currentWidget() != _cardsView || !_cardsView->isVisible()) {
        return;
    }
    animateScrollToTop(_scroll, this);
}

void CommunityFeedPage::goToLogin()
{
    if (_context.navigator) {
        _context.navigator->go(locations::login());
    }
}

QString CommunityFeedPage::bodyState() const
{
    // The gate's names pass through unchanged except "content", which this page reports as "feed".
    const QString state = _gate->stateName();
    return state == QLatin1String("content") ? QStringLiteral("feed") : state;
}

QPushButton* CommunityFeedPage::loginButton() const
{
    return _gate->loginButton();
}

QString CommunityFeedPage::cardAreaState() const
{
    QWidget* current = _cardArea->currentWidget();
    if (current == _cardsLoading) {
        return QStringLiteral("loading");
    }
    if (current == _cardsEmpty) {
        return QStringLiteral("empty");
    }
    // The failed page has no member to compare with, so it is what remains after the other three.
    return current == _cardsView ? QStringLiteral("notes") : QStringLiteral("failed");
}

QString CommunityFeedPage::failureText() const
{
    // Outside a session failure this is the card area's last failure text, which stays set after
    // the area has moved on; check bodyState() and cardAreaState() first.
    return bodyState() == QLatin1String("sessionFailed") ? _gate->failureText() : _cardsFailed->text();
}

void CommunityFeedPage::resizeEvent(QResizeEvent* event)
{
    // The search field is fitted on each resize, which also gives it its first width.
    QWidget::resizeEvent(event);
    applySearchWidth();
}

void CommunityFeedPage::applySearchWidth()
{
    // The window's width decides, not the page's own, which can be smaller when other widgets
    // stand beside it.
    const QWidget* top = window();
    const int windowWidth = top ? top->width() : width();
    if (windowWidth < AppBreakpoints::kTabletMinWidth) {
        // Undoes setFixedWidth() from the wide case, which sets both the minimum and the maximum
        // width; resetting one alone would still limit the field.
        _search->setMinimumWidth(0);
        _search->setMaximumWidth(QWIDGETSIZE_MAX);
        _search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (auto* box = qobject_cast<QBoxLayout*>(_search->parentWidget()->layout())) {
            // A box layout keeps an aligned widget at its preferred width, so the alignment must
            // be cleared for the field to fill the row.
            box->setAlignment(_search, {});
        }
    } else {
        _search->setFixedWidth(CommunityStyle::kSearchWidth);
        if (auto* box = qobject_cast<QBoxLayout*>(_search->parentWidget()->layout())) {
            box->setAlignment(_search, Qt::AlignLeft);
        }
    }
}

} // namespace kestrine
