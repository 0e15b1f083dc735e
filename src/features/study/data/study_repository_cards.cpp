// Study cards: collected by the learner or proposed from an analysis result.
#include "features/study/data/study_repository.h"

#include "core/async/clock.h"
#include "core/errors/app_failure.h"
#include "core/persistence/app_database.h"
#include "features/study/domain/study_rules.h"

namespace kestrine {

namespace {

const QString kCardStaleSelection = QStringLiteral("选区已失效");
const QString kCardBadStatus = QStringLiteral("卡片状态无效");
const QString kCardMissing = QStringLiteral("卡片不存在");
constexpr qint64 kCardContextMargin = 100;

QString cardValue(const char* value)
{
    return QString::fromLatin1(value);
}

// Statuses that take a card out of use. Both lookups here leave them out, so a dismissed or
// deleted card neither blocks a new card for the same quote nor can be changed again.
std::vector<QString> cardGoneStatuses()
{
    return { cardValue(card_value::dismissed), cardValue(card_value::deleted) };
}

bool cardQuoteStandsAt(const QString& content, const QString& quote, qint64 start)
{
    // The range is checked first because sliced() requires one inside the text. With six code
    // units of content and a two-unit quote, start 4 passes (4 + 2 = 6) and start 5 fails.
    return !quote.isEmpty() && start >= 0 && start + quote.size() <= content.size()
        && QStringView(content).sliced(start, quote.size()) == quote;
}

// The answer of a card made from one element of a result.
QString cardAnswerOf(const Json& element, bool word)
{
    if (word) {
        return analysisText(element, "meaningCn");
    }
    return analysisText(element, "translation") + QLatin1Char('\n') + analysisText(element, "examPoints");
}

} // namespace

QCoro::Task<> StudyRepository::addCard(
    QString documentId, QString quote, QString answer, qint64 startOffset, QString kind)
{
    return addCard(std::move(documentId), std::move(quote), std::move(answer), startOffset, std::move(kind), false,
        cardValue(card_value::user));
}

QCoro::Task<> StudyRepository::addCard(
    QString documentId, QString quote, QString answer, qint64 startOffset, QString kind, bool candidate, QString origin)
{
    // Holds the repository alive across the suspension, since the lambda carries a bare this
    // pointer.
    auto self = shared_from_this();
    CardDraft draft { documentId, quote, answer, startOffset, kind, candidate, origin };
    // The lambda is no coroutine itself: it hands the draft by value to addCardIn, whose frame
    // then owns its copy.
    auto body = [this, draft](Executor& tx) { return addCardIn(tx, draft); };
    co_await _database->transaction(body);
}

QCoro::Task<> StudyRepository::addCardIn(Executor& tx, CardDraft draft)
{
    const LocalAccess guard(tx, _ownerId);
    const Document document = co_await guard.document(draft.documentId);
    if (!cardQuoteStandsAt(document.content, draft.quote, draft.startOffset)) {
        throw ArgumentError(kCardStaleSelection);
    }
    // A duplicate has the same owner, document, quote and offset. Kind and answer do not count,
    // and the same words at another offset get their own card.
    Query same { .where = StudyCardsTable::documentId == draft.documentId && StudyCardsTable::ownerId == _ownerId
            && StudyCardsTable::quote == draft.quote && StudyCardsTable::startOffset == draft.startOffset
            && StudyCardsTable::status.isNotIn(cardGoneStatuses()) };
    const auto existing = co_await tx.selectFirst<StudyCardsTable>(std::move(same));
    // A proposal that meets a live card, or a collected quote that meets an active one, changes
    // nothing, and the new answer is dropped.
    if (existing) {
        // A collected quote takes up the proposal already there, keeping its answer.
        if (!draft.candidate && existing->status == QLatin1String(card_value::candidate)) {
            const QString cardId = existing->id;
            StudyCardsCompanion activated { .status = cardValue(card_value::active) };
            auto body = [this, cardId, activated](Executor& inner) { return changeCardIn(inner, cardId, activated); };
            co_await tx.transaction(body);
        }
        co_return;
    }
    // A quote of 5 units at offset 30 gives 0 to 135: the start is held at 0 here, while an end
    // past the text is cut back by chapterText.
    const qint64 contextStart = std::max<qint64>(0, draft.startOffset - kCardContextMargin);
    const qint64 contextEnd = draft.startOffset + draft.quote.size() + kCardContextMargin;
    // One reading serves both dates, and dueAt makes the new card due at once.
    const QDateTime now = _clock->now();
    auto record
        = StudyCardsCompanion::insert({ .id = _newId(),
                                          .documentId = draft.documentId,
                                          .notebookId = document.notebookId,
                                          .ownerId = _ownerId,
                                          .kind = draft.kind,
                                          .quote = draft.quote,
                                          .answer = draft.answer,
                                          .contextText = chapterText(document.content, contextStart, contextEnd),
                                          .startOffset = draft.startOffset,
                                          .origin = draft.origin },
            { .status = cardValue(draft.candidate ? card_value::candidate : card_value::active),
                .dueAt = now,
                .updatedAt = now });
    co_await tx.insert(std::move(record));
}

// Finds each quote by searching the chapter's stretch of the document, then passes it to addCardIn
// as a proposal. Elements that cannot be placed are skipped without an error.
QCoro::Task<> StudyRepository::candidatesIn(Executor& tx, StudyChapter chapter, Json result)
{
    const LocalAccess guard(tx, _ownerId);
    const Document document = co_await guard.document(chapter.documentId);
    const QString text = chapterText(document.content, chapter.startOffset, chapter.endOffset);
    // Held to the text as chapterText holds its start, so that base plus a position in the chapter
    // is an offset in the document: start 4000 and position 25 give 4025, where addCardIn checks
    // the quote again.
    const qint64 base = std::clamp<qint64>(chapter.startOffset, 0, document.content.size());
    // Both lists are read first: a value that is not a list fails the whole completion.
    const Json* words = json::readArray(result, "words");
    const Json* sentences = json::readArray(result, "sentences");
    // Words first, then sentences (a plain array: no temporary list lives across the suspensions).
    const bool kinds[] = { true, false };
    for (const bool word : kinds) {
        const Json* list = word ? words : sentences;
        if (!list) {
            continue;
        }
        for (const Json& element : *list) {
            if (!element.is_object()) {
                continue;
            }
            // A sentence needs isComplex to be the boolean true; a missing flag, 1 or "true" skips
            // it.
            if (!word) {
                const Json* complex = json::find(element, "isComplex");
                if (!complex || !complex->is_boolean() || !complex->get<bool>()) {
                    continue;
                }
            }
            const QString quote = analysisText(element, "text");
            // indexOf finds an empty text at 0, hence the explicit -1. The first exact match
            // counts, so elements with equal text share one offset and addCardIn keeps the
            // earliest; a word wins over a sentence of the same text.
            const qsizetype position = quote.isEmpty() ? -1 : text.indexOf(quote);
            if (position < 0) {
                continue;
            }
            CardDraft draft { chapter.documentId, quote, cardAnswerOf(element, word), base + position,
                cardValue(word ? card_value::word : card_value::sentence), true, cardValue(card_value::ai) };
            auto body = [this, draft](Executor& inner) { return addCardIn(inner, draft); };
            co_await tx.transaction(body);
        }
    }
}

// An unknown id, another owner's card and a dismissed or deleted one all end in the same
// StateError.
QCoro::Task<StudyCard> StudyRepository::cardIn(Executor& executor, QString cardId)
{
    Query live { .where = StudyCardsTable::id == cardId && StudyCardsTable::ownerId == _ownerId
            && StudyCardsTable::status.isNotIn(cardGoneStatuses()) };
    auto card = co_await executor.selectFirst<StudyCardsTable>(std::move(live));
    if (!card) {
        throw StateError(kCardMissing);
    }
    const LocalAccess guard(executor, _ownerId);
    co_await guard.document(card->documentId);
    co_return std::move(*card);
}

QCoro::Task<> StudyRepository::setCardStatus(QString cardId, QString status)
{
    auto self = shared_from_this();
    // Candidate is not accepted: a card can leave that status but not return to it by this route.
    // Dismissing or deleting is final, since cardIn no longer finds the card afterwards.
    if (status != QLatin1String(card_value::active) && status != QLatin1String(card_value::dismissed)
        && status != QLatin1String(card_value::deleted)) {
        throw ArgumentError(kCardBadStatus);
    }
    StudyCardsCompanion changes { .status = status };
    auto body = [this, cardId, changes](Executor& tx) { return changeCardIn(tx, cardId, changes); };
    co_await _database->transaction(body);
}

QCoro::Task<> StudyRepository::editCard(QString cardId, QString answer)
{
    auto self = shared_from_this();
    StudyCardsCompanion changes { .answer = answer };
    auto body = [this, cardId, changes](Executor& tx) { return changeCardIn(tx, cardId, changes); };
    co_await _database->transaction(body);
}

// Common path for edits, status changes and taking up a proposal. Reading and writing the card
// must share one transaction, because the new localVersion is computed from the one read: 4
// becomes 5.
QCoro::Task<> StudyRepository::changeCardIn(Executor& tx, QString cardId, StudyCardsCompanion changes)
{
    const StudyCard card = co_await cardIn(tx, cardId);
    changes.updatedAt = _clock->now();
    changes.localVersion = card.localVersion + 1;
    // The id is enough here because cardIn has already checked owner and status.
    Expr row = StudyCardsTable::id == cardId;
    co_await tx.update(std::move(changes), std::move(row));
}

} // namespace kestrine
