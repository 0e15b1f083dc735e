#pragma once

#include "core/async/async_value.h"
#include "features/study/domain/quiz_models.h"

#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace kestrine {

class ExclusiveColumn;
class OfficialBookCard;

// The official word books by their load state: a progress ring, the failure with "重试", the
// empty note, or one card per book.
class OfficialBookList final : public QWidget {
    Q_OBJECT
public:
    explicit OfficialBookList(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(OfficialBookList)

    // Shows `books`; the cards are made again only when `serial` changed since the last call.
    void setBooks(const AsyncValue<std::vector<OfficialBook>>& books, int serial);

    QWidget* currentState() const;
    QWidget* loadingState() const { return _loading; }
    QWidget* failureState() const { return _failure; }
    QWidget* emptyState() const { return _empty; }
    QWidget* booksState() const { return _books; }
    const std::vector<OfficialBookCard*>& cards() const { return _cards; }

Q_SIGNALS:
    void retryClicked();
    void bookTapped(const OfficialBook& book);

private:
    ExclusiveColumn* _states = nullptr;
    QWidget* _loading = nullptr;
    QWidget* _failure = nullptr;
    QWidget* _empty = nullptr;
    QWidget* _books = nullptr;
    QVBoxLayout* _bookColumn = nullptr;
    std::vector<OfficialBookCard*> _cards;
    int _shownSerial = -1;
};

} // namespace kestrine
