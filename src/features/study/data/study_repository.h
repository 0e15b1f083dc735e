#pragma once

#include "core/json/json.h"
#include "core/persistence/local_access.h"
#include "core/persistence/tables/study_tables.h"
#include "core/persistence/watch_subscription.h"
#include "features/study/domain/study_models.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class AppDatabase;
class Clock;
class Executor;
class StudyRemote;

// The study side of a learning document for one owner: its chapters in `study_chapters` (made by the
// splitter, sent to the service for analysis, followed until the result is in, merged, split and
// renamed) and its study cards in `study_cards`. Every row is reached through the owner guard, and
// every operation on one chapter refuses a chapter whose document text has changed since it was
// cut. Rule violations throw ArgumentError with the sentence a screen shows; missing rows throw
// StateError. Must be owned by a shared_ptr: an operation keeps its repository alive until it ends.
//
// The analysis of a chapter is work of the learner the repository was built for: its steps and
// what the service answers (the article and task ids, the task's progress, the result and its
// candidate cards) are written through `analysisWrites`, a guard's writer that refuses them once
// that learner no longer holds the session. The learner's own edits write to the database.
class StudyRepository final : public std::enable_shared_from_this<StudyRepository> {
public:
    using IdGenerator = std::function<QString()>;
    using ChaptersCallback = std::function<void(std::vector<ChapterInfo>)>;
    using CardsCallback = std::function<void(std::vector<CardInfo>)>;
    using ErrorCallback = std::function<void(std::exception_ptr)>;

    // Where an imported text came from; each is stored only when given.
    struct ImportSource {
        std::optional<QString> source;
        std::optional<QByteArray> bytes;
        std::optional<QString> fileName;
    };

    // `analysisWrites` runs the writes of the analysis (the database itself when none).
    StudyRepository(std::shared_ptr<AppDatabase> database, qint64 ownerId, std::shared_ptr<StudyRemote> remote,
        std::shared_ptr<Clock> clock, IdGenerator newId = {}, std::shared_ptr<Executor> analysisWrites = nullptr);

    qint64 ownerId() const { return _ownerId; }
    // A new owner guard over the database.
    LocalAccess access() const;

    // ---- chapters -------------------------------------------------------------------------------
    // The owner's chapters of a live document, stale ones included, by start offset; again after
    // every change of chapters, documents or notebooks.
    WatchSubscription chapters(QString documentId, ChaptersCallback onData, ErrorCallback onError = {});
    // Cuts the document into draft chapters when it has none at all.
    QCoro::Task<> ensureChapters(QString documentId);
    // Creates a learning document with its draft chapters; answers its id.
    QCoro::Task<QString> importDocument(QString notebookId, QString title, QString content, QString originalContent,
        QString sourceType, ImportSource source);
    QCoro::Task<QString> importDocument(
        QString notebookId, QString title, QString content, QString originalContent, QString sourceType);
    // The same inside a transaction of the caller's (as a savepoint of it), so that the caller's own
    // rows and the document stand or fall together.
    QCoro::Task<QString> importDocumentIn(Executor& executor, QString notebookId, QString title, QString content,
        QString originalContent, QString sourceType);
    // Saves a new title and text. A changed text retires the chapters, moves the annotations to the
    // one place their text still stands and cuts new chapters.
    QCoro::Task<> revise(QString documentId, QString title, QString content);
    // Sends a chapter to the service (once) and starts its analysis at a learner level 1-6.
    QCoro::Task<> start(QString chapterId, qint64 level);
    // Asks the service how a chapter's analysis is going; stores the result when it is done.
    QCoro::Task<> refresh(QString chapterId);
    QCoro::Task<> mergeNext(QString chapterId);
    QCoro::Task<> splitChapter(QString chapterId, qint64 offset);
    QCoro::Task<> renameChapter(QString chapterId, QString title);
    // The text as it was imported, before proof-reading.
    QCoro::Task<QString> originalText(QString documentId);
    // Reports reading time; never fails.
    QCoro::Task<> recordReading(qint64 articleId, qint64 seconds);

    // ---- cards ------------------------------------------------------------------------------------
    // Adds a card for a quote that stands at `startOffset` of the document, or takes up the live
    // card already there (a collected quote activates a candidate).
    QCoro::Task<> addCard(QString documentId, QString quote, QString answer, qint64 startOffset, QString kind);
    QCoro::Task<> addCard(QString documentId, QString quote, QString answer, qint64 startOffset, QString kind,
        bool candidate, QString origin);
    // "active", "dismissed" or "deleted".
    QCoro::Task<> setCardStatus(QString cardId, QString status);
    QCoro::Task<> editCard(QString cardId, QString answer);
    // The owner's live cards, of one document or of all, in the order they were made.
    WatchSubscription cards(std::optional<QString> documentId, CardsCallback onData, ErrorCallback onError = {});

private:
    struct CardDraft {
        QString documentId;
        QString quote;
        QString answer;
        qint64 startOffset = 0;
        QString kind;
        bool candidate = false;
        QString origin;
    };

    // The owner's current chapter; StateError "章节不存在", or ArgumentError when its text changed.
    QCoro::Task<StudyChapter> chapterIn(Executor& executor, QString chapterId);
    // Writes `changes` on the chapter only while its row is still the one that was read (state,
    // version and offsets); the same ArgumentError as chapterIn when it changed meanwhile.
    QCoro::Task<> updateAsRead(StudyChapter read, StudyChaptersCompanion changes);
    // Inserts the splitter's drafts of a text as draft chapters.
    QCoro::Task<> splitIn(Executor& executor, QString documentId, QString content, qint64 contentVersion);
    QCoro::Task<> ensureIn(Executor& tx, QString documentId);
    QCoro::Task<QString> importIn(Executor& tx, QString notebookId, QString title, QString content,
        QString originalContent, QString sourceType, ImportSource source);
    QCoro::Task<> reviseIn(Executor& tx, QString documentId, QString title, QString content);
    QCoro::Task<> reanchorIn(Executor& tx, QString documentId, QString content);

    QCoro::Task<> submit(QString chapterId, qint64 level);
    QCoro::Task<> markSubmitFailed(QString chapterId);
    QCoro::Task<> completeIn(Executor& tx, QString chapterId, Json result);
    QCoro::Task<> mergeIn(Executor& tx, QString chapterId);
    QCoro::Task<> splitChapterIn(Executor& tx, QString chapterId, qint64 offset);

    QCoro::Task<> addCardIn(Executor& tx, CardDraft draft);
    QCoro::Task<> candidatesIn(Executor& tx, StudyChapter chapter, Json result);
    QCoro::Task<StudyCard> cardIn(Executor& executor, QString cardId);
    // Writes a status or answer change of a live card with its new version and time.
    QCoro::Task<> changeCardIn(Executor& tx, QString cardId, StudyCardsCompanion changes);

    std::shared_ptr<AppDatabase> _database;
    // The steps of an analysis and the service's answers to it.
    std::shared_ptr<Executor> _analysisWrites;
    qint64 _ownerId;
    std::shared_ptr<StudyRemote> _remote;
    std::shared_ptr<Clock> _clock;
    IdGenerator _newId;
    // Chapters whose start or refresh is under way; a second call for one of them does nothing.
    QSet<QString> _inFlight;
};

} // namespace kestrine
