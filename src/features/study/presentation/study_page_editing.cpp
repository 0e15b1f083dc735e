// The study page's changes of the chapter division and the text: split, rename, merge and
// proof-reading.
#include "features/study/presentation/study_page.h"

#include "features/study/domain/study_screen_rules.h"
#include "features/study/presentation/study_chapter_card.h"
#include "features/study/presentation/study_chapter_dialogs.h"
#include "features/study/study_providers.h"
#include "shared/widgets/overlay_host.h"

#include <QPointer>

namespace kestrine {

namespace {

const QString kStudyMergeFailed = QStringLiteral("合并失败，请重试");

} // namespace

// The tasks of the three actions are dropped here: a QCoro task starts at once and runs on without
// its handle. They read the container without asking again, so the check below must come first.
void StudyPage::chooseMenu(const QString& chapterId, const QString& value)
{
    if (_submitting || !_context.container) {
        return;
    }
    if (value == StudyChapterCard::kRename) {
        rename(chapterId);
    } else if (value == StudyChapterCard::kSplit) {
        split(chapterId);
    } else if (value == StudyChapterCard::kMerge) {
        merge(chapterId);
    }
}

QCoro::Task<> StudyPage::split(QString chapterId)
{
    const std::optional<ChapterInfo> found = chapter(chapterId);
    // The context's overlay host comes first, else the one found from this widget; with neither,
    // the method ends quietly.
    OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (!_document || !found || !host) {
        co_return;
    }
    // The page can be destroyed while the dialog is open, so members are touched after the wait
    // only if this is still set.
    QPointer<StudyPage> self = this;
    std::shared_ptr<StudyRepository> repository = _context.container->read(studyRepositoryProvider(_learner.key()));
    const QString content = _document->content;
    QCoro::Task<bool> splitting = study_dialogs::split(*host, repository, *found, content);
    co_await std::move(splitting);
    if (self) {
        // The ticks were made on the old division, so they go whatever the dialog's result.
        _selection.clear();
        render();
    }
}

// Touches no member after the wait, so it needs no QPointer; the ticks stay as they are.
QCoro::Task<> StudyPage::rename(QString chapterId)
{
    const std::optional<ChapterInfo> found = chapter(chapterId);
    OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (!found || !host) {
        co_return;
    }
    std::shared_ptr<StudyRepository> repository = _context.container->read(studyRepositoryProvider(_learner.key()));
    QCoro::Task<bool> renaming = study_dialogs::rename(*host, repository, *found);
    co_await std::move(renaming);
}

QCoro::Task<> StudyPage::merge(QString chapterId)
{
    QPointer<StudyPage> self = this;
    std::shared_ptr<StudyRepository> repository = _context.container->read(studyRepositoryProvider(_learner.key()));
    // Keeps the failure past the handler, so that success and failure share one check of the page
    // before any member is touched.
    std::exception_ptr failure;
    try {
        QCoro::Task<> merging = repository->mergeNext(chapterId);
        co_await std::move(merging);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // A failed merge keeps the ticks; only a successful one clears them.
        _errorText = argumentMessageOr(failure, kStudyMergeFailed);
    } else {
        _selection.clear();
    }
    render();
}

void StudyPage::startRevise()
{
    if (_document && _context.container) {
        revise();
    }
}

QCoro::Task<> StudyPage::revise()
{
    OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (!host || !_document) {
        co_return;
    }
    QPointer<StudyPage> self = this;
    std::shared_ptr<StudyRepository> repository = _context.container->read(studyRepositoryProvider(_learner.key()));
    // A copy, so that id, title and text stay of one state even if _document is replaced while the
    // dialog is open.
    const LearningDocument document = *_document;
    QCoro::Task<bool> revising
        = study_dialogs::revise(*host, repository, document.id, document.title, document.content);
    co_await std::move(revising);
    if (self) {
        _selection.clear();
        render();
    }
}

} // namespace kestrine
