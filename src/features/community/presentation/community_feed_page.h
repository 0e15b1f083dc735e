#pragma once

#include "core/async/coalesced_call.h"
#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_watcher.h"
#include "features/community/domain/community_feed_params.h"
#include "features/community/domain/discuss_note.h"
#include "shared/widgets/masonry_layout.h"

#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedLayout;

namespace kestrine {

class CommunityFilterBar;
class ErrorLine;
class CommunityPaginationBar;
class FeedNoteCard;
class SignInGate;

// The community tab: for a signed-in learner the notes published in the community as a paged
// masonry grid of cards, with a keyword search, filters and page numbers; for the local learner (or
// nobody) a prompt to sign in. Each page of notes is one query of communityFeedProvider; a query
// answered before shows again at once, and the page never reloads one itself.
class CommunityFeedPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCommunityBranch = 2;

    explicit CommunityFeedPage(PageContext context, QWidget* parent = nullptr);
    ~CommunityFeedPage() override;
    Q_DISABLE_COPY_MOVE(CommunityFeedPage)

    // Columns and gap of the grid at the width it has: 4 from 1200, 3 from 800, 2 from 500, else 1;
    // 16 between cards with two or more columns, 12 with one.
    static MasonryColumns gridColumns(int width);

    // The query the card area asks for now.
    CommunityFeedParams params() const;
    int currentPage() const { return _page; }
    int pageSize() const { return _pageSize; }

    QLineEdit* searchField() const { return _search; }
    CommunityFilterBar* filterBar() const { return _filters; }
    CommunityPaginationBar* paginationBar() const { return _pagination; }
    QScrollArea* gridScrollArea() const { return _scroll; }
    MasonryLayout* gridLayout() const { return _gridLayout; }
    const std::vector<FeedNoteCard*>& cards() const { return _cards; }
    QPushButton* loginButton() const;
    // The state shown: "sessionLoading", "sessionFailed", "loginPrompt" or "feed".
    QString bodyState() const;
    // The card area's state: "loading", "failed", "empty" or "notes".
    QString cardAreaState() const;
    // The failure shown in place of the body or the card area.
    QString failureText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* setupFeed();
    QWidget* setupHeader(QWidget* parent);
    QWidget* setupCardArea(QWidget* parent);
    void watchProviders();
    void refresh();
    void refreshCardArea();
    void showNotes(const CommunityFeedParams& params, const std::vector<DiscussNote>& notes, qint64 totalPages,
        qint64 totalElements);
    void onFilterChange();
    void goToPage(int page);
    void choosePageSize(int size);
    void returnToTop();
    void goToLogin();
    void applySearchWidth();

    PageContext _context;
    int _page = 0;
    int _pageSize = 12;

    SignInGate* _gate = nullptr;
    QWidget* _feed = nullptr;
    QLineEdit* _search = nullptr;
    CommunityFilterBar* _filters = nullptr;

    QStackedLayout* _cardArea = nullptr;
    QWidget* _cardsLoading = nullptr;
    ErrorLine* _cardsFailed = nullptr;
    QWidget* _cardsEmpty = nullptr;
    QWidget* _cardsView = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _grid = nullptr;
    MasonryLayout* _gridLayout = nullptr;
    CommunityPaginationBar* _pagination = nullptr;
    std::vector<FeedNoteCard*> _cards;

    std::optional<CommunityFeedParams> _watched;
    std::optional<CommunityFeedParams> _shown;
    std::vector<DiscussNote> _shownNotes;
    CoalescedCall _refresh { this, [this] { refresh(); } };
    LearnerWatcher _learner;
    ProviderSubscription _feedSubscription;
    ProviderSubscription _doubleTapSubscription;
};

} // namespace kestrine
