#pragma once

#include "features/community/domain/discuss_note.h"

#include <QWidget>

#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace kestrine {

class CommentCard;
class NoteCommentsState;
class NoteDetailState;

// The discussion of a note: header with the count and the sort, the comments of the first page
// with their replies, and the input for a comment, an answer or a quote at the end. It does not
// scroll by itself.
class NoteCommentsColumn final : public QWidget {
    Q_OBJECT
public:
    NoteCommentsColumn(NoteCommentsState* comments, NoteDetailState* detail, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(NoteCommentsColumn)

    // "loading", "failed", "empty" or "comments".
    QString listState() const { return _listState; }
    QLabel* countLabel() const { return _count; }
    QLabel* listMessage() const { return _message; }
    const std::vector<CommentCard*>& cards() const { return _cards; }
    QPushButton* sortButton(bool hot) const { return hot ? _hot : _latest; }
    QPlainTextEdit* input() const { return _input; }
    QPushButton* sendButton() const { return _send; }
    QLabel* targetLabel() const { return _targetLabel; }
    QPushButton* clearTargetButton() const { return _clearTarget; }

private:
    QWidget* setupHeader();
    QWidget* setupInput();
    void refreshList();
    void refreshSort();
    void refreshInput();
    void refreshTarget();
    void fitInput();

    NoteCommentsState* _comments;
    NoteDetailState* _detail;
    QLabel* _count = nullptr;
    QPushButton* _latest = nullptr;
    QPushButton* _hot = nullptr;
    QWidget* _list = nullptr;
    QVBoxLayout* _listColumn = nullptr;
    QLabel* _message = nullptr;
    QString _listState;
    std::vector<CommentCard*> _cards;
    QWidget* _targetBar = nullptr;
    QLabel* _targetLabel = nullptr;
    QPushButton* _clearTarget = nullptr;
    QPlainTextEdit* _input = nullptr;
    QPushButton* _send = nullptr;
};

} // namespace kestrine
