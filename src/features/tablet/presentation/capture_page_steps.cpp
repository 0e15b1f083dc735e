// The capture page's steps: restoring and saving the draft, adding, cropping, moving and removing
// pages, leaving and importing.
#include "features/tablet/presentation/capture_page.h"

#include "core/async/keyed_async_lock.h"
#include "core/async/run_on_worker.h"
#include "core/async/with_timeout.h"
#include "core/navigation/leave_guards.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "features/tablet/domain/capture_draft.h"
#include "features/tablet/presentation/crop_image.h"
#include "features/tablet/presentation/crop_page.h"
#include "features/tablet/tablet_providers.h"
#include "shared/widgets/confirm_delete.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

namespace kestrine {

namespace {

// Shown when the load throws. On a first opening or after a change of learner _ready then stays
// false, and saveDraft stores nothing while it is false, which is how the stored draft is kept
// from being overwritten.
const QString kCaptureRestoreFailed = QStringLiteral("草稿恢复失败，请重试；不会覆盖已有草稿。");
const QString kCaptureRecovered = QStringLiteral("已恢复相机中断图片，请选择对应页面继续裁切和校对。");
const QString kCaptureRecoveryFailed = QStringLiteral("未能恢复相机中断图片，已保存的草稿仍保留。");
const QString kCaptureTypingSaveFailed = QStringLiteral("草稿保存失败，请勿退出并重试保存");
const QString kCaptureAddFailed = QStringLiteral("拍照/选图失败或无法保存，请检查权限与存储后重试");
const QString kCaptureQuietSaveFailed = QStringLiteral("草稿保存失败，输入仍保留，请重试后退出");
const QString kCaptureBackgroundSaveFailed = QStringLiteral("草稿保存失败，请重试后退出");
const QString kCaptureLeaveSaveFailed = QStringLiteral("草稿尚未保存，请重试后退出");
const QString kCaptureImportFailed = QStringLiteral("保存失败，请检查标题及每页正文，输入仍保留");
// The 10 is written out in the text, so it has to change together with kMaxPages.
const QString kCaptureTooManyPages = QStringLiteral("一次最多 10 页，请分批导入");
const QString kCaptureOriginalUnusable = QStringLiteral("原图无法处理，请重新选择图片");
const QString kCaptureRecropped = QStringLiteral("裁切已更新，原转录暂保留，请重新识别或校对。");
const QString kCaptureRemoveQuestion = QStringLiteral("移除此页及本页转录内容？");
const QString kCaptureDraftLane = QStringLiteral("draft");
// How long the platform may take to hand back the photos of an interrupted camera session; a
// camera that never answers must not keep the page busy.
constexpr std::chrono::milliseconds kCaptureRecoveryLimit(5000);
// %1 takes the joined one-based page numbers: files missing at indexes 1 and 4 give “2、5”.
const QString kCaptureFilesMissing
    = QStringLiteral("第 %1 页的图片文件已丢失：选中该页后点“移除此页”即可丢弃，其余页面和转录仍在。");

} // namespace

// Gives a photo the form the crop page and the page pictures use: the PNG from cropImage, with no
// quarter turn. The worker has its own copy of the bytes and touches no widget, so the page may go
// away while it runs.
QCoro::Task<QByteArray> CapturePage::commonForm(QByteArray photo)
{
    auto converting = runOnWorker([photo] { return cropImage(photo, CropRect {}, 0); });
    co_return co_await std::move(converting);
}

// Loads the draft into the fields, then adds photos left over from an interrupted camera session.
// It runs in full again for each new learner, so after every wait it checks both that the page
// exists and that the learner is still the one it began for.
QCoro::Task<> CapturePage::restore()
{
    QPointer<CapturePage> self(this);
    const quint64 learner = _learnerGeneration;
    setBusy(true);
    std::shared_ptr<TabletRepository> repository = _context.container->read(tabletRepositoryProvider(_learner.key()));
    std::optional<CaptureDraft> draft;
    try {
        auto loading = repository->loadDraft(_notebookId);
        draft = co_await std::move(loading);
    } catch (...) {
        draft.reset();
    }
    // Returning without clearing _busy is deliberate: learnerChanged has already started another
    // restore, and the busy state belongs to that one now.
    if (!self || learner != _learnerGeneration) {
        co_return;
    }
    if (!draft) {
        setMessage(kCaptureRestoreFailed);
    } else {
        // Filling the fields sets off their change signals. While _filling is set, titleEdited and
        // transcriptEdited return at once, so a restored draft is not taken for fresh typing and
        // saved again.
        _filling = true;
        _title->setText(draft->title);
        _pages = std::move(draft->pages);
        _current = 0;
        _transcript->setPlainText(_pages.empty() ? QString() : _pages.front().text);
        _filling = false;
        // Has to be set before the recovery below, because saveDraft reports success without
        // storing anything while the page is not ready.
        _ready = true;
        syncPages();
        QStringList missing;
        for (size_t i = 0; i < _pages.size(); ++i) {
            if (captureFilesMissing(_pages[i])) {
                missing << QString::number(i + 1);
            }
        }
        if (!missing.isEmpty()) {
            setMessage(kCaptureFilesMissing.arg(missing.join(QStringLiteral("、"))));
        }
        // Photos of an interrupted camera session, offered again.
        bool recoveryFailed = false;
        int recovered = 0;
        try {
            std::shared_ptr<PhotoGateway> gateway = _context.container->read(photoGatewayProvider);
            // No answer within the limit counts as a failed recovery, while an empty list is a
            // normal answer and shows no message.
            auto recovering
                = withTimeout(gateway->recover(), _context.container->read(clockProvider), kCaptureRecoveryLimit);
            const std::optional<std::vector<QByteArray>> answer = co_await std::move(recovering);
            if (!answer) {
                recoveryFailed = true;
            }
            const std::vector<QByteArray> photos = answer.value_or(std::vector<QByteArray>());
            for (const QByteArray& photo : photos) {
                // Checked before each photo, since converting the one before gave up control. With
                // 8 pages and 4 photos, two are added and the loop ends at kMaxPages.
                if (!self || learner != _learnerGeneration || int(_pages.size()) >= kMaxPages) {
                    break;
                }
                const QByteArray image = co_await commonForm(photo);
                if (!self || learner != _learnerGeneration) {
                    co_return;
                }
                // Both forms are kept: the photo as it came, for a later recrop, and the converted
                // picture to show.
                _pages.emplace_back(photo, image);
                ++recovered;
            }
            if (recovered > 0 && self) {
                syncPages();
                recoveryFailed = !(co_await saveDraft());
            }
        } catch (...) {
            recoveryFailed = true;
        }
        if (!self || learner != _learnerGeneration) {
            co_return;
        }
        if (recoveryFailed) {
            setMessage(kCaptureRecoveryFailed);
        } else if (recovered > 0) {
            setMessage(kCaptureRecovered);
        }
    }
    setBusy(false);
    Q_EMIT stepEnded();
    // The pages were moved out of the draft, but the optional still has its value and here only
    // tells that the load succeeded. The offer comes after setBusy(false) because restoreTyping
    // ignores typing while the page is busy or not ready.
    if (draft && _held) {
        // Typing the learner left unsaved, over the draft stored before it.
        _held->offer();
    }
}

// Waits for its turn in the draft lane, copies the page's contents, stores the copy and takes the
// new file keys back into the live pages. It returns false when storing throws, or when the page
// went away before its turn came, and leaves the message to the caller.
QCoro::Task<bool> CapturePage::saveDraft()
{
    // Retires any typing timer still asleep: this save will carry that edit, so debounce finds
    // another generation and ends.
    ++_debounceGeneration;
    _debouncePending = false;
    if (!_ready) {
        co_return true;
    }
    QPointer<CapturePage> self(this);
    // The coroutine holds its own references to the lock and the repository, so both live on if
    // the page is destroyed during a wait.
    std::shared_ptr<KeyedAsyncLock> chain = _saveChain;
    std::shared_ptr<TabletRepository> repository = _context.container->read(tabletRepositoryProvider(_learner.key()));
    const QString notebookId = _notebookId;
    auto acquiring = chain->acquire(kCaptureDraftLane);
    // The guard lives until the coroutine ends, so the next save starts only after the file keys
    // below are back in the pages and its snapshot includes them.
    KeyedAsyncLock::Guard turn = co_await std::move(acquiring);
    if (!self) {
        co_return false;
    }
    // What the page holds when the save's turn comes, so every edit asked before is in it.
    const QString title = _title->text();
    // Shared with the repository, which can fill in file keys while it stores; they are read back
    // from this same copy afterwards.
    auto snapshot = std::make_shared<std::vector<CapturedPage>>(_pages);
    bool saved = false;
    try {
        auto saving = repository->saveDraft(notebookId, title, snapshot);
        co_await std::move(saving);
        saved = true;
    } catch (...) {
        saved = false;
    }
    if (!self) {
        co_return saved;
    }
    // The stored files belong to the page versions they were written for (a new crop renews the
    // request id), so a key only goes back to the same version of its page.
    for (const CapturedPage& stored : *snapshot) {
        // Matching goes by request id and not by position, because pages may be moved, removed or
        // added while the save runs. A page cropped again meanwhile has a new id, so its imageKey
        // stays empty and does not point at the old picture. Keys already present are left alone.
        for (CapturedPage& live : _pages) {
            if (live.requestId == stored.requestId) {
                if (!live.originalKey) {
                    live.originalKey = stored.originalKey;
                }
                if (!live.imageKey) {
                    live.imageKey = stored.imageKey;
                }
            }
        }
    }
    Q_EMIT draftSaveEnded(saved);
    co_return saved;
}

void CapturePage::learnerChanged()
{
    // Raised first, so that steps waiting for the learner before see a different number when they
    // resume.
    ++_learnerGeneration;
    // Typing not yet stored is kept as the learner's held draft before the page forgets it: the
    // next learner's repository refuses this notebook's draft anyway.
    _held->learnerChanged();
    // These resets must follow the call above: heldTyping returns nothing once _ready or
    // _debouncePending is false, and the texts are gone once _pages is cleared.
    ++_debounceGeneration;
    _debouncePending = false;
    _ready = false;
    _pages.clear();
    _current = 0;
    _filling = true;
    _title->clear();
    _transcript->clear();
    _filling = false;
    _message->clear();
    syncPages();
    // Not awaited: the task runs on by itself and guards itself with the generation raised above.
    restore();
}

// Returns nothing unless an edit still waits for its timer, as otherwise there is no typing to
// keep. The texts are stored by page position, without ids, and restoreTyping reads them the same
// way.
std::optional<Json> CapturePage::heldTyping() const
{
    if (!_ready || !_debouncePending) {
        return std::nullopt;
    }
    Json texts = Json::array();
    for (const CapturedPage& page : _pages) {
        texts.push_back(page.text.toStdString());
    }
    return Json { { "title", _title->text().toStdString() }, { "texts", std::move(texts) } };
}

void CapturePage::restoreTyping(const Json& typing)
{
    if (!_ready || _busy) {
        return;
    }
    _filling = true;
    _title->setText(json::readString(typing, "title"));
    if (const Json* texts = json::readArray(typing, "texts")) {
        // Texts and pages are paired by position up to the shorter list: three texts over two
        // pages drop the third, and a page without a text keeps the one from the draft.
        for (size_t i = 0; i < texts->size() && i < _pages.size(); ++i) {
            if ((*texts)[i].is_string()) {
                _pages[i].text = QString::fromStdString((*texts)[i].get<std::string>());
            }
        }
    }
    _transcript->setPlainText(_pages.empty() ? QString() : _pages[size_t(_current)].text);
    _filling = false;
    sync();
    // Stored as the capture draft, as typing is.
    changed();
}

// Starts the typing delay afresh by making earlier timers out of date. With edits at 0 ms and 300
// ms, the timer of the first wakes at 600 ms, finds a newer generation and ends; the second one
// saves at 900 ms.
void CapturePage::changed()
{
    const quint64 generation = ++_debounceGeneration;
    _debouncePending = true;
    debounce(generation);
}

QCoro::Task<> CapturePage::debounce(quint64 generation)
{
    QPointer<CapturePage> self(this);
    std::shared_ptr<Clock> clock = _context.container->read(clockProvider);
    auto sleeping = clock->sleep(std::chrono::milliseconds(kTypingDelayMs));
    co_await std::move(sleeping);
    // Ends quietly when the page is gone, when a later edit has its own timer, or when another
    // save has already taken this edit along.
    if (!self || generation != _debounceGeneration || !_debouncePending) {
        co_return;
    }
    const bool saved = co_await saveDraft();
    if (self && !saved) {
        setMessage(kCaptureTypingSaveFailed);
    }
}

void CapturePage::titleEdited()
{
    if (_filling) {
        return;
    }
    sync();
    changed();
}

void CapturePage::transcriptEdited()
{
    if (_filling || _pages.empty()) {
        return;
    }
    // Copied on every edit, so _pages always holds the current text. The saves and choose rely on
    // this, whereas the title is read from its field at saving time.
    _pages[size_t(_current)].text = _transcript->toPlainText();
    changed();
}

void CapturePage::applicationStateChanged(Qt::ApplicationState state)
{
    // Any state other than active counts, since the platform may suspend or end the application
    // without a further chance to save.
    if (state != Qt::ApplicationActive && _ready) {
        saveInBackground();
    }
}

QCoro::Task<> CapturePage::saveInBackground()
{
    QPointer<CapturePage> self(this);
    const bool saved = co_await saveDraftUnlessImported();
    if (self && !saved) {
        setMessage(kCaptureBackgroundSaveFailed);
    }
}

QCoro::Task<> CapturePage::persistQuietly()
{
    QPointer<CapturePage> self(this);
    const bool saved = co_await saveDraft();
    if (self && !saved) {
        setMessage(kCaptureQuietSaveFailed);
    }
}

// Picks a photo, has it cropped on the crop page and appends the result as the current page.
// Giving up at either point adds nothing and shows no message.
QCoro::Task<> CapturePage::add(ImageSource source)
{
    if (int(_pages.size()) >= kMaxPages) {
        setMessage(kCaptureTooManyPages);
        co_return;
    }
    QPointer<CapturePage> self(this);
    const quint64 learner = _learnerGeneration;
    setBusy(true);
    bool failed = false;
    try {
        std::shared_ptr<PhotoGateway> gateway = _context.container->read(photoGatewayProvider);
        auto picking = gateway->pick(source);
        const std::optional<QByteArray> photo = co_await std::move(picking);
        if (photo && self) {
            const QByteArray common = co_await commonForm(*photo);
            std::optional<std::any> answer;
            if (self && _context.navigator) {
                auto cropping = _context.navigator->pushView(CropPage::builder(common), this);
                answer = co_await std::move(cropping);
            }
            // The pointer form of any_cast gives null for an answer of another type instead of
            // throwing, so only real picture bytes make a page.
            const QByteArray* image = answer ? std::any_cast<QByteArray>(&*answer) : nullptr;
            if (self && image && learner == _learnerGeneration) {
                _pages.emplace_back(*photo, *image);
                _current = int(_pages.size()) - 1;
                // _current already names the new page, and the guard keeps clearing the field from
                // counting as an edit.
                _filling = true;
                _transcript->clear();
                _filling = false;
                syncPages();
                // A failed save leaves the new page in place; only the message tells, and a later
                // save can still store it.
                failed = !(co_await saveDraft());
            }
        }
    } catch (...) {
        failed = true;
    }
    // For a changed learner _busy is left as it is, because the restore started for the next one
    // sets and clears it.
    if (!self || learner != _learnerGeneration) {
        co_return;
    }
    if (failed) {
        setMessage(kCaptureAddFailed);
    }
    setBusy(false);
    Q_EMIT stepEnded();
}

QCoro::Task<> CapturePage::recrop()
{
    if (_busy || _pages.empty()) {
        co_return;
    }
    QPointer<CapturePage> self(this);
    const quint64 learner = _learnerGeneration;
    // The index is fixed here because the page is not set busy and the selection may change during
    // the waits; it is checked against the page count again before use.
    const int index = _current;
    const QByteArray original = _pages[size_t(index)].original;
    std::optional<QByteArray> common;
    try {
        common = co_await commonForm(original);
    } catch (...) {
        common.reset();
    }
    if (!self) {
        co_return;
    }
    if (!common || !_context.navigator) {
        setMessage(kCaptureOriginalUnusable);
        Q_EMIT stepEnded();
        co_return;
    }
    auto cropping = _context.navigator->pushView(CropPage::builder(*common), this);
    const std::optional<std::any> answer = co_await std::move(cropping);
    const QByteArray* image = answer ? std::any_cast<QByteArray>(&*answer) : nullptr;
    if (!self || !image || learner != _learnerGeneration || index >= int(_pages.size())) {
        co_return;
    }
    CapturedPage& page = _pages[size_t(index)];
    page.image = *image;
    // The stored picture, the task and the confidence all belong to the old crop, so they go with
    // it. The transcript and the original photo stay.
    page.imageKey.reset();
    page.taskId.reset();
    page.confidence.reset();
    // A throwaway page is built just for the fresh request id its constructor gives. Without a new
    // id, a save already under way could hand the old picture's key to the new crop.
    page.requestId = CapturedPage(QByteArray(), QByteArray()).requestId;
    page.state = QStringLiteral("draft");
    setMessage(kCaptureRecropped);
    syncPages();
    co_await persistQuietly();
    if (self) {
        Q_EMIT stepEnded();
    }
}

QCoro::Task<> CapturePage::removeCurrent()
{
    if (_busy || _pages.empty()) {
        co_return;
    }
    QPointer<CapturePage> self(this);
    auto asking = confirmDelete(this, kCaptureRemoveQuestion);
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed || _pages.empty()) {
        co_return;
    }
    _pages.erase(_pages.begin() + _current);
    // The first remaining page becomes current, and 0 also stands for no pages, so the index never
    // points past the end.
    _current = 0;
    _filling = true;
    _transcript->setPlainText(_pages.empty() ? QString() : _pages.front().text);
    _filling = false;
    syncPages();
    co_await persistQuietly();
    if (self) {
        Q_EMIT stepEnded();
    }
}

QCoro::Task<> CapturePage::moveEarlier()
{
    if (_busy || _current <= 0 || _current >= int(_pages.size())) {
        co_return;
    }
    // The selection follows the moved page: at index 2 it trades places with index 1 and _current
    // becomes 1. The transcript field already shows the right text and needs no refill.
    std::swap(_pages[size_t(_current)], _pages[size_t(_current - 1)]);
    --_current;
    syncPages();
    // A failed save here shows nothing; the next save carries the order.
    co_await saveDraft();
}

void CapturePage::choose(int index)
{
    if (index < 0 || index >= int(_pages.size())) {
        return;
    }
    // The text of the page being left needs no saving here, as transcriptEdited has already put it
    // into _pages.
    _current = index;
    _filling = true;
    _transcript->setPlainText(_pages[size_t(index)].text);
    _filling = false;
    syncPages();
}

// The first request is refused and starts leave(); once that has saved the draft it sets
// _leavingAllowed and pops the page itself, and the request is then granted.
bool CapturePage::allowLeave()
{
    if (_leavingAllowed) {
        return true;
    }
    leave();
    return false;
}

QCoro::Task<> CapturePage::leave()
{
    // A second back while the first one's save runs would pop twice.
    if (_busy || _leaving) {
        co_return;
    }
    QPointer<CapturePage> self(this);
    _leaving = true;
    const bool saved = co_await saveDraft();
    if (!self) {
        co_return;
    }
    _leaving = false;
    if (!saved) {
        setMessage(kCaptureLeaveSaveFailed);
        Q_EMIT stepEnded();
        co_return;
    }
    // Set before the pop, or allowLeave would refuse it and start another save.
    _leavingAllowed = true;
    Q_EMIT stepEnded();
    if (_context.navigator) {
        popLaterWhileShown(*_context.navigator, *this);
    }
}

QCoro::Task<bool> CapturePage::keepWithoutAsking()
{
    co_return co_await saveDraftUnlessImported();
}

QCoro::Task<bool> CapturePage::saveDraftUnlessImported()
{
    // A draft stored again behind a running import could bring back the draft the import clears.
    // The import stores the draft before it begins, and nothing can be edited while it runs: wait
    // for that save, and store the draft here only when it failed (the import then never began),
    // so what was typed is in the draft or in the imported document.
    if (_importing) {
        QPointer<CapturePage> self(this);
        // A copy, because a later import replaces the member with a new Completion; copies share
        // one result, so this one still ends with the import it belongs to.
        const Completion<bool> importDraftSaved = _importDraftSaved;
        const bool saved = co_await importDraftSaved;
        if (saved || !self) {
            co_return saved;
        }
    }
    co_return co_await saveDraft();
}

// Imports the pages as one document, but only after the draft is stored, so a failed import loses
// nothing. _busy stays set throughout, which also makes leave, recrop and a second import return
// at once.
QCoro::Task<> CapturePage::save()
{
    if (_busy) {
        co_return;
    }
    QPointer<CapturePage> self(this);
    const quint64 learner = _learnerGeneration;
    setBusy(true);
    _importing = true;
    // Renewed for each import, since the previous one may already hold an earlier result.
    _importDraftSaved = Completion<bool>();
    Completion<bool> importDraftSaved = _importDraftSaved;
    std::shared_ptr<TabletRepository> repository = _context.container->read(tabletRepositoryProvider(_learner.key()));
    std::optional<QString> documentId;
    const bool draftSaved = co_await saveDraft();
    // Completed through the local copy and before looking at self, so that those waiting in
    // saveDraftUnlessImported are woken even when the page is gone.
    importDraftSaved.complete(draftSaved);
    if (draftSaved && self) {
        try {
            auto importing = repository->importPages(_notebookId, _title->text(), _pages);
            documentId = co_await std::move(importing);
        } catch (...) {
            documentId.reset();
        }
    }
    if (!self) {
        co_return;
    }
    if (learner != _learnerGeneration) {
        // Imported (or not) for the learner before: the page is the next one's now.
        _importing = false;
        co_return;
    }
    if (documentId && _context.navigator) {
        // Still importing as far as later saves go: the page goes, and its pages are the document
        // now, never a draft again.
        _leavingAllowed = true;
        Q_EMIT stepEnded();
        _context.navigator->replace(locations::document(*documentId).study());
        co_return;
    }
    // Cleared on failure so that background saves store the draft directly again.
    _importing = false;
    setMessage(kCaptureImportFailed);
    setBusy(false);
    Q_EMIT stepEnded();
}

} // namespace kestrine
