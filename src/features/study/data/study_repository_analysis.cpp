// Sending chapters to the service, following their analysis, and editing the chapter division.
#include "features/study/data/study_repository.h"

#include "core/errors/app_failure.h"
#include "core/persistence/app_database.h"
#include "core/text/text_util.h"
#include "features/study/data/study_remote.h"
#include "features/study/domain/study_rules.h"

namespace kestrine {

namespace {

const QString kAnalysisBadLevel = QStringLiteral("学习等级需为 1～6");
// Stored on the chapter by markSubmitFailed, not thrown; the caller of start gets the original
// exception.
const QString kAnalysisSubmitFailed = QStringLiteral("提交失败，可重试；网络中断时服务端可能已接收任务");
const QString kAnalysisServiceFailed = QStringLiteral("服务端分析失败，可单独重试该章");
const QString kAnalysisMergeAdjacent = QStringLiteral("只能合并相邻的未分析章节");
// The number in the sentence is plain text and does not follow
// study_rules::kMaxMergedChapterLength, so the two have to be changed together.
const QString kAnalysisMergeTooLong = QStringLiteral("合并后不得超过 8000 字符");
const QString kAnalysisSplitDraftOnly = QStringLiteral("仅未分析的章节可以拆分");
const QString kAnalysisSplitBadOffset = QStringLiteral("请选择章节内部的有效字符位置");
const QString kAnalysisEmptyTitle = QStringLiteral("章节标题不能为空");

QString analysisState(const char* state)
{
    return QString::fromLatin1(state);
}

// Holds a chapter id in the in-flight set for the life of one start or refresh.
class AnalysisInFlight final {
public:
    AnalysisInFlight(QSet<QString>& set, const QString& id)
        : _set(set)
        , _id(id)
    {
        _acquired = !_set.contains(id);
        if (_acquired) {
            _set.insert(id);
        }
    }
    ~AnalysisInFlight()
    {
        // Only the holder that put the id in takes it out. If a refused second call removed it, a
        // third could enter while the first is still running.
        if (_acquired) {
            _set.remove(_id);
        }
    }
    // A copy would remove the id a second time, the first time while the original still holds it.
    AnalysisInFlight(const AnalysisInFlight&) = delete;
    AnalysisInFlight& operator=(const AnalysisInFlight&) = delete;
    bool acquired() const { return _acquired; }

private:
    // Refers to the repository's own set, which must outlive this object. start and refresh
    // declare `self` before it, and locals are destroyed in reverse order, so the repository is
    // released last.
    QSet<QString>& _set;
    QString _id;
    bool _acquired = false;
};

} // namespace

// Wraps submit: it keeps out parallel calls for the same chapter and, when submit throws, records
// the failure on the chapter before passing the exception on.
QCoro::Task<> StudyRepository::start(QString chapterId, qint64 level)
{
    auto self = shared_from_this();
    if (level < 1 || level > 6) {
        throw ArgumentError(kAnalysisBadLevel);
    }
    const AnalysisInFlight inFlight(_inFlight, chapterId);
    // The set is shared with refresh, so a start during a refresh also ends here, without an error
    // and without using `level`.
    if (!inFlight.acquired()) {
        co_return;
    }
    // C++ forbids co_await inside a catch handler, so the exception is kept here and
    // markSubmitFailed is awaited after the handler has ended.
    std::exception_ptr failure;
    try {
        co_await submit(chapterId, level);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    try {
        co_await markSubmitFailed(chapterId);
    } catch (...) {
        // The submission's own failure is the one to report.
    }
    std::rethrow_exception(failure);
}

// Claims the chapter as "uploading", uploads its text if that has not been done, starts the task
// and stores its id. The network calls stand between separate small writes, not inside one
// transaction, so each write carries its own condition on the row.
QCoro::Task<> StudyRepository::submit(QString chapterId, qint64 level)
{
    const StudyChapter chapter = co_await chapterIn(*_database, chapterId);
    const bool waiting = chapter.state == QLatin1String(chapter_state::queued)
        || chapter.state == QLatin1String(chapter_state::running);
    // Finished chapters and those with a task under way are left alone. A failed chapter goes on
    // even if it has an old task id, and so does one left in "uploading".
    if (chapter.state == QLatin1String(chapter_state::complete) || (chapter.remoteTaskId && waiting)) {
        co_return;
    }
    // An explicitly given empty optional clears the message of an earlier attempt; leaving the
    // field out would keep it.
    StudyChaptersCompanion uploading {
        .state = analysisState(chapter_state::uploading), .level = level, .errorMessage = std::optional<QString>()
    };
    // chapterIn read the row outside a transaction, so the claim succeeds only if the row is still
    // as it was read.
    co_await updateAsRead(chapter, std::move(uploading));
    // From here the chapter is "uploading", which holds off every revision of its document; the
    // later states are written only over that one.
    const Expr row
        = StudyChaptersTable::id == chapterId && StudyChaptersTable::state == analysisState(chapter_state::uploading);

    const LocalAccess guard = access();
    // Read after the claim on purpose: from then on no revision can replace the text, so the
    // chapter's offsets fit this content.
    const Document document = co_await guard.document(chapter.documentId);
    std::optional<qint64> articleId = chapter.remoteArticleId;
    if (!articleId) {
        // Written at once: a later failure keeps it, so a retry only asks for the analysis again.
        QString title = chapter.title;
        QString text = chapterText(document.content, chapter.startOffset, chapter.endOffset);
        articleId = co_await _remote->uploadChapter(std::move(title), std::move(text));
        StudyChaptersCompanion uploaded { .remoteArticleId = articleId };
        // `row` is copied here because the last update needs it again.
        co_await _analysisWrites->update(std::move(uploaded), row);
    }
    const qint64 taskId = co_await _remote->start(*articleId);
    // State and task id go in one update, so a chapter does not become "queued" without the id
    // that refresh needs to ask about it.
    StudyChaptersCompanion queued { .state = analysisState(chapter_state::queued),
        .remoteTaskId = std::optional<qint64>(taskId) };
    co_await _analysisWrites->update(std::move(queued), row);
}

QCoro::Task<> StudyRepository::markSubmitFailed(QString chapterId)
{
    // Only a chapter of the owner that this submission put in "uploading": one it refused keeps its
    // state. Written also when the learner has gone meanwhile: it is no answer of the service, and a
    // chapter left "uploading" would hold off every revision of the document until it is sent again.
    StudyChaptersCompanion failed { .state = analysisState(chapter_state::failed),
        .errorMessage = std::optional<QString>(kAnalysisSubmitFailed) };
    Expr row = StudyChaptersTable::id == chapterId && StudyChaptersTable::ownerId == _ownerId
        && StudyChaptersTable::state == analysisState(chapter_state::uploading);
    co_await _database->update(std::move(failed), std::move(row));
}

// Asks the service once and stores the answer; following a task to its end takes repeated calls.
QCoro::Task<> StudyRepository::refresh(QString chapterId)
{
    auto self = shared_from_this();
    const AnalysisInFlight inFlight(_inFlight, chapterId);
    if (!inFlight.acquired()) {
        co_return;
    }
    const StudyChapter chapter = co_await chapterIn(*_database, chapterId);
    // A failed chapter that has a task id is still asked about, and a later answer can change its
    // state again.
    if (!chapter.remoteTaskId || chapter.state == QLatin1String(chapter_state::complete)) {
        co_return;
    }
    const Json task = co_await _remote->task(*chapter.remoteTaskId);
    const std::optional<QString> status = analysisValueText(json::find(task, "status"));
    // An empty optional equals none of the status words, so an answer without a status falls
    // through to the "queued" branch below.
    if (status == QStringLiteral("COMPLETED")) {
        if (!chapter.remoteArticleId) {
            co_return; // a task id is only ever stored after the article id
        }
        // Uses the level that submit stored with the chapter, so the result belongs to the level
        // that was asked for.
        Json result = co_await _remote->result(*chapter.remoteArticleId, chapter.level);
        // Checked again inside the transaction: a result that arrives after the text was revised
        // belongs to chapters that no longer exist and is dropped with the refusal.
        auto body
            = [this, chapterId, result = std::move(result)](Executor& tx) { return completeIn(tx, chapterId, result); };
        co_await _analysisWrites->transaction(body);
        co_return;
    }
    StudyChaptersCompanion progress;
    if (status == QStringLiteral("FAILED")) {
        progress = { .state = analysisState(chapter_state::failed),
            .errorMessage = std::optional<QString>(kAnalysisServiceFailed) };
    } else if (status == QStringLiteral("RUNNING")) {
        progress = { .state = analysisState(chapter_state::running), .errorMessage = std::optional<QString>() };
    } else {
        // Any unknown status word also lands here, which keeps the chapter open to further
        // refreshes.
        progress = { .state = analysisState(chapter_state::queued), .errorMessage = std::optional<QString>() };
    }
    // A revision of the text while the service was asked retires the chapter for good; a status
    // written over "stale" would block every later revision of the document.
    const std::vector<QString> settled { analysisState(chapter_state::stale), analysisState(chapter_state::complete) };
    Expr row = StudyChaptersTable::id == chapterId && StudyChaptersTable::state.isNotIn(settled);
    // The count is not looked at: if the chapter was retired meanwhile, no row matches and the
    // late status is dropped without an error.
    co_await _analysisWrites->update(std::move(progress), std::move(row));
}

// Runs in the transaction that refresh opens on the analysis writer. chapterIn throws if the text
// was revised meanwhile, and then neither the result nor any card is stored.
QCoro::Task<> StudyRepository::completeIn(Executor& tx, QString chapterId, Json result)
{
    const StudyChapter chapter = co_await chapterIn(tx, chapterId);
    StudyChaptersCompanion complete { .state = analysisState(chapter_state::complete),
        .resultJson = std::optional<QString>(QString::fromUtf8(json::dump(result))),
        .errorMessage = std::optional<QString>() };
    Expr row = StudyChaptersTable::id == chapterId;
    co_await tx.update(std::move(complete), std::move(row));
    // Belongs in the same transaction as the state: submit and refresh both skip a "complete"
    // chapter, so cards missing at this point would not be made up by a later call. The result was
    // already turned into text above and can be moved.
    co_await candidatesIn(tx, chapter, std::move(result));
}

QCoro::Task<> StudyRepository::mergeNext(QString chapterId)
{
    auto self = shared_from_this();
    auto body = [this, chapterId](Executor& tx) { return mergeIn(tx, chapterId); };
    co_await _database->transaction(body);
}

// The first chapter grows over the second and keeps its id and title; the second row is deleted.
// Chapters 0–3000 and 3000–5000 become one of 0–5000.
QCoro::Task<> StudyRepository::mergeIn(Executor& tx, QString chapterId)
{
    const StudyChapter chapter = co_await chapterIn(tx, chapterId);
    const QString draft = analysisState(chapter_state::draft);
    // The neighbour is the draft that starts exactly where this chapter ends. The version test
    // keeps out retired chapters with the same offset.
    Query following { .where = StudyChaptersTable::documentId == chapter.documentId
            && StudyChaptersTable::contentVersion == chapter.contentVersion
            && StudyChaptersTable::startOffset == chapter.endOffset && StudyChaptersTable::state == draft };
    const auto next = co_await tx.selectFirst<StudyChaptersTable>(std::move(following));
    // The last chapter has no neighbour and gets the same refusal as one that is not a draft.
    if (chapter.state != draft || !next) {
        throw ArgumentError(kAnalysisMergeAdjacent);
    }
    // Measures the merged span from the first start to the second end; a span of exactly the limit
    // is still allowed.
    if (next->endOffset - chapter.startOffset > study_rules::kMaxMergedChapterLength) {
        throw ArgumentError(kAnalysisMergeTooLong);
    }
    StudyChaptersCompanion merged { .endOffset = next->endOffset };
    Expr row = StudyChaptersTable::id == chapterId;
    co_await tx.update(std::move(merged), std::move(row));
    Expr nextRow = StudyChaptersTable::id == next->id;
    co_await tx.deleteWhere<StudyChaptersTable>(std::move(nextRow));
}

QCoro::Task<> StudyRepository::splitChapter(QString chapterId, qint64 offset)
{
    auto self = shared_from_this();
    auto body = [this, chapterId, offset](Executor& tx) { return splitChapterIn(tx, chapterId, offset); };
    co_await _database->transaction(body);
}

// Shortens the chapter to the part before `offset` and inserts a second one for the rest: 0–3000
// split at 1200 gives 0–1200 and 1200–3000.
QCoro::Task<> StudyRepository::splitChapterIn(Executor& tx, QString chapterId, qint64 offset)
{
    const StudyChapter chapter = co_await chapterIn(tx, chapterId);
    if (chapter.state != QLatin1String(chapter_state::draft)) {
        throw ArgumentError(kAnalysisSplitDraftOnly);
    }
    const LocalAccess guard(tx, _ownerId);
    const Document document = co_await guard.document(chapter.documentId);
    // Both bounds are strict, so neither half is empty. The last test keeps the offset within the
    // text for the at() call below, which is reached only when `inside` holds.
    const bool inside = offset > chapter.startOffset && offset < chapter.endOffset && offset < document.content.size();
    // A character outside the basic plane takes two QString positions. If one stands at 10 and 11,
    // a cut at 11 would tear it apart and is refused, while 10 and 12 are fine.
    if (!inside || document.content.at(offset).isLowSurrogate()) {
        throw ArgumentError(kAnalysisSplitBadOffset);
    }
    StudyChaptersCompanion shortened { .endOffset = offset };
    Expr row = StudyChaptersTable::id == chapterId;
    co_await tx.update(std::move(shortened), std::move(row));
    // Takes over the version of the first half, so that chapterIn accepts both halves as current.
    auto second = StudyChaptersCompanion::insert({ .id = _newId(),
                                                     .documentId = chapter.documentId,
                                                     .ownerId = _ownerId,
                                                     .title = continuedChapterTitle(chapter.title),
                                                     .startOffset = offset,
                                                     .endOffset = chapter.endOffset,
                                                     .contentVersion = chapter.contentVersion },
        { .state = analysisState(chapter_state::draft) });
    co_await tx.insert(std::move(second));
}

// Works in any state except for an outdated chapter. An article already uploaded keeps its old
// title, because submit sends the title only with the first upload.
QCoro::Task<> StudyRepository::renameChapter(QString chapterId, QString title)
{
    auto self = shared_from_this();
    const StudyChapter chapter = co_await chapterIn(*_database, chapterId);
    const QString trimmed = text::trim(title);
    if (trimmed.isEmpty()) {
        throw ArgumentError(kAnalysisEmptyTitle);
    }
    // Only the title is written, so a state or offset changed since the read is not overwritten.
    StudyChaptersCompanion renamed { .title = trimmed };
    Expr row = StudyChaptersTable::id == chapter.id;
    co_await _database->update(std::move(renamed), std::move(row));
}

} // namespace kestrine
