#pragma once

#include "core/navigation/page_context.h"
#include "features/community/domain/note_detail_rules.h"

#include <QWidget>

#include <optional>

class QLabel;
class QStackedLayout;
class QTabBar;

namespace kestrine {

class NoteCommentsState;
class NoteDetailState;

// One published note of the community: its content with AI cards, its collection items, the
// purchase of a paid note, the copy into the learner's library and the discussion. Three columns
// from a window 1200 pixels wide, two from 900, else the tabs "内容" and "评论".
class NoteDetailPage final : public QWidget {
    Q_OBJECT
public:
    NoteDetailPage(PageContext context, qint64 noteId, int initialTab, QWidget* parent = nullptr);
    ~NoteDetailPage() override;
    Q_DISABLE_COPY_MOVE(NoteDetailPage)

    NoteDetailState* state() const { return _state; }
    NoteCommentsState* comments() const { return _comments; }
    // "loading", "failed" or "note".
    QString bodyState() const;
    QLabel* failureLabel() const { return _failure; }
    // The layout shown; none until the note is there.
    std::optional<NoteDetailLayout> layoutShown() const { return _shown; }
    // The narrow layout's selected tab (0 content, 1 comments).
    int currentTab() const { return _tab; }
    QTabBar* tabBar() const { return _tabBar; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildBody();
    QWidget* buildThreeColumns();
    QWidget* buildTwoColumns();
    QWidget* buildNarrow();
    QWidget* buildCenter();
    // The centre column between an optional left and right column.
    QWidget* buildColumns(QWidget* left, int leftWidth, QWidget* right, const QString& name);
    NoteDetailLayout wantedLayout() const;

    PageContext _context;
    NoteDetailState* _state = nullptr;
    NoteCommentsState* _comments = nullptr;
    QStackedLayout* _stack = nullptr;
    QWidget* _loading = nullptr;
    QLabel* _failure = nullptr;
    QWidget* _failureBox = nullptr;
    QWidget* _bodyHost = nullptr;
    QWidget* _body = nullptr;
    QTabBar* _tabBar = nullptr;
    std::optional<NoteDetailLayout> _shown;
    int _tab = 0;
};

} // namespace kestrine
