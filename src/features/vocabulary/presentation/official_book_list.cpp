/*
 * Shows the list of word books in one of four views, of which the exclusive column displays one at
 * a time. The constructor builds the views once, and setBooks picks one from the load state. Cards
 * outlive a change to another view and are replaced only when books arrive under a new serial.
 */
#include "features/vocabulary/presentation/official_book_list.h"

#include "core/design_system/widgets/text_label.h"
#include "features/vocabulary/presentation/official_book_card.h"
#include "features/vocabulary/presentation/vocabulary_style.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/exclusive_column.h"
#include "shared/widgets/retry_message.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kOfficialBooksFailed = QStringLiteral("词库加载失败");
const QString kOfficialBooksRetry = QStringLiteral("重试");
const QString kOfficialBooksEmpty = QStringLiteral("暂无可用官方词库。");

} // namespace

OfficialBookList::OfficialBookList(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("officialBookList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _states = new ExclusiveColumn(this);
    layout->addWidget(_states);
    _loading = topCentered(new BusySpinner(36, 4, VocabularyStyle::spinner()), this);
    _states->addView(_loading);
    auto* failure = new RetryMessage(kOfficialBooksFailed, kOfficialBooksRetry);
    failure->retryButton()->setObjectName(QStringLiteral("officialRetryButton"));
    connect(failure, &RetryMessage::retryClicked, this, &OfficialBookList::retryClicked);
    _failure = topCentered(failure, this);
    _states->addView(_failure);
    _empty = topCentered(
        textLabel(kOfficialBooksEmpty, AppTypography::Role::BodyLarge, VocabularyStyle::secondaryText()), this);
    _states->addView(_empty);
    _books = new QWidget(this);
    _bookColumn = new QVBoxLayout(_books);
    _bookColumn->setContentsMargins(0, 0, 0, 0);
    _bookColumn->setSpacing(8);
    _states->addView(_books);
}

QWidget* OfficialBookList::currentState() const
{
    return _states->currentWidget();
}

// The order of the checks matters: the value is read only after loading and failure are ruled out.
// The early returns leave cards and serial untouched, so a reload that ends with the same serial
// brings the old cards back without building them again.
void OfficialBookList::setBooks(const AsyncValue<std::vector<OfficialBook>>& books, int serial)
{
    if (books.isLoading()) {
        _states->setCurrentWidget(_loading);
        return;
    }
    if (books.hasError()) {
        _states->setCurrentWidget(_failure);
        return;
    }
    if (books.value().empty()) {
        _states->setCurrentWidget(_empty);
        return;
    }
    if (_shownSerial != serial) {
        _shownSerial = serial;
        for (OfficialBookCard* card : _cards) {
            // Deletion is deferred because this may run while a card is still delivering its
            // tapped signal; hiding takes the old card out of the layout at once.
            card->hide();
            card->deleteLater();
        }
        _cards.clear();
        for (const OfficialBook& book : books.value()) {
            auto* card = new OfficialBookCard(book, _books);
            // The lambda keeps its own copy of the book, so a later tap does not depend on the
            // list passed in.
            connect(card, &TappableCard::tapped, this, [this, book] { Q_EMIT bookTapped(book); });
            _bookColumn->addWidget(card);
            _cards.push_back(card);
        }
    }
    _states->setCurrentWidget(_books);
}

} // namespace kestrine
