#pragma once

#include "features/community/domain/discuss_note.h"
#include "features/community/domain/discuss_post.h"

#include <QDateTime>
#include <QWidget>

class QLabel;
class QToolButton;

namespace kestrine {

class NoteCommentsState;
class ProviderContainer;

// What a comment card needs to know of its viewer.
struct CommentViewer {
    qint64 userId = -1;
    bool member = false;
    QDateTime now;
};

// One comment with its replies (or, for `reply`, one reply without its own): avatar, name, floor
// and age, the quote box, the text and the actions the viewer has (like for all, a tap only for
// members; answer, quote and report for members; delete for the comment's writer and the note's
// author).
class CommentCard final : public QWidget {
    Q_OBJECT
public:
    CommentCard(DiscussPost post, const DiscussNote& note, bool reply, const CommentViewer& viewer,
        NoteCommentsState* state, ProviderContainer* container, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(CommentCard)

    const DiscussPost& post() const { return _post; }
    bool isReply() const { return _reply; }
    QLabel* headLine() const { return _head; }
    QLabel* quoteBox() const { return _quote; }
    QToolButton* likeChip() const { return _like; }
    // The action chip with this label, or null when the viewer has none.
    QToolButton* action(const QString& label) const;
    const std::vector<CommentCard*>& replies() const { return _replies; }

private:
    QToolButton* addChip(char16_t glyph, bool filled, const QString& label, QRgb color, QWidget* parent);

    DiscussPost _post;
    bool _reply = false;
    QLabel* _head = nullptr;
    QLabel* _quote = nullptr;
    QToolButton* _like = nullptr;
    std::vector<QToolButton*> _actions;
    std::vector<CommentCard*> _replies;
};

} // namespace kestrine
