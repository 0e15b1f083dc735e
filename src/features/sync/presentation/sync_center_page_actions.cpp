// The four actions of the sync centre page. Each re-checks the page after every wait and says
// only what is true: success only when the pull, every push and the queue went through.
#include "core/errors/error_text.h"
#include "core/platform/platform_providers.h"
#include "core/session/file_dialog_providers.h"
#include "features/sync/presentation/sync_center_page.h"
#include "features/sync/sync_providers.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/overlay_host.h"

#include <QDir>
#include <QPushButton>

namespace kestrine {

namespace {

// The progress texts and messages of the four actions. Where a text holds %1, arg() fills in a
// count or a path; where one ends in a full-width colon, the caller appends the detail.
const QString kSyncActionDone = QStringLiteral("同步完成");
const QString kSyncActionRetried = QStringLiteral("已同步，并重试 %1 项失败任务");
const QString kSyncActionIncomplete = QStringLiteral("同步未完成：");
const QString kSyncActionNotSignedIn = QStringLiteral("请先登录后再同步");
const QString kSyncActionPullFailed = QStringLiteral("从云端拉取失败");
const QString kSyncActionPushFailed = QStringLiteral("上传失败");
const QString kSyncActionTasksFailed = QStringLiteral("%1 项任务上传失败");
const QString kSyncActionStillWaiting = QStringLiteral("%1 项等待同步");
const QString kSyncActionBackupDone = QStringLiteral("本地备份已生成：");
const QString kSyncActionBackupFailed = QStringLiteral("备份生成失败，请稍后重试");
const QString kSyncActionShareText = QStringLiteral("Vellumix 本地备份，可在另一台设备用「从备份恢复」导入");
const QString kSyncActionShareSubject = QStringLiteral("Vellumix 备份");
const QString kSyncActionShareFailed = QStringLiteral("分享备份失败，请稍后重试");
const QString kSyncActionShareSaved = QStringLiteral("备份已保存到：%1\n可在另一台设备用「从备份恢复」导入");
const QString kSyncActionConfirmTitle = QStringLiteral("恢复本地备份？");
const QString kSyncActionConfirmText = QStringLiteral(
    "将用所选备份的完整数据（笔记、数据库、附件等）覆盖当前本地所有数据。恢复后应用会重新加载，是否继续？");
const QString kSyncActionCancel = QStringLiteral("取消");
const QString kSyncActionContinue = QStringLiteral("继续");
const QString kSyncActionRestored = QStringLiteral("恢复完成，本地数据已回到备份时的状态");
const QString kSyncActionRestoreFailed = QStringLiteral("恢复失败：");
const QString kSyncActionBackingUp = QStringLiteral("正在生成备份");
const QString kSyncActionPickFolder = QStringLiteral("选择备份保存位置");
const QString kSyncActionPickArchive = QStringLiteral("选择备份文件");
const QString kSyncActionRestoring = QStringLiteral("正在恢复备份");

// Puts the failure's own words in full-width brackets after the general text, so 上传失败 with
// "timeout" becomes 上传失败（timeout）. An empty failure returns the text alone, without empty
// brackets.
QString syncActionFailureText(QString text, const QString& failure)
{
    return failure.isEmpty() ? text : text + QStringLiteral("（") + failure + QStringLiteral("）");
}

} // namespace

// Pulls, flushes the queue, puts given-up tasks back to pending and flushes again if there were
// any. Each step adds what went wrong to one list, and a single message at the end is built from
// it.
QCoro::Task<> SyncCenterPage::syncNow()
{
    QPointer<SyncCenterPage> self = this;
    // The steps between here and the page check need the container and the centre, not the page,
    // so closing the page halfway does not stop the sync; only the message and the reload are
    // dropped.
    QPointer<ProviderContainer> container = _context.container;
    const std::shared_ptr<SyncCenter> current = centre();
    if (!container || !current) {
        co_return;
    }
    QStringList problems;
    int reset = 0;
    std::optional<SyncSnapshot> after;
    try {
        auto pulling = syncRemoteToLocal(*container);
        const SyncPullResult pull = co_await std::move(pulling);
        if (!container) {
            co_return;
        }
        auto flushing = flushPendingSyncs(*container);
        SyncFlushResult flush = co_await std::move(flushing);
        if (!container) {
            co_return;
        }
        // The reset comes after the first flush, so tasks that gave up during that run are put
        // back too. It sends nothing itself, which is why a count above zero needs a second flush.
        auto resetting = retryAllSyncErrors(*container);
        reset = co_await std::move(resetting);
        if (reset > 0 && container) {
            auto again = flushPendingSyncs(*container);
            // Overwrites the first run's result: the checks below judge the last run only.
            flush = co_await std::move(again);
        }
        // Either step may find nobody signed in, for instance after a sign-out between the two.
        // That one reason then stands in for the detailed ones.
        if (!pull.ran || !flush.ran) {
            problems << kSyncActionNotSignedIn;
        } else {
            if (!pull.allDone()) {
                problems << syncActionFailureText(kSyncActionPullFailed, pull.failure);
            }
            if (!flush.completed) {
                problems << syncActionFailureText(kSyncActionPushFailed, flush.failure);
            }
            // Both kinds count as not sent: 2 retried and 1 failed are reported as 3 tasks.
            if (flush.retried + flush.failed > 0) {
                problems << kSyncActionTasksFailed.arg(flush.retried + flush.failed);
            }
        }
        // Read after the last flush, so pendingCount is what the runs left behind. The count is
        // left out when the not-signed-in message already explains why tasks wait.
        auto reading = current->snapshot();
        after = co_await std::move(reading);
        if (after->pendingCount > 0 && !problems.contains(kSyncActionNotSignedIn)) {
            problems << kSyncActionStillWaiting.arg(after->pendingCount);
        }
        // The completion is recorded only while the list is empty, so a partial sync does not pass
        // for a completed one. Marking stays inside the try: if it throws, the message turns into
        // the incomplete one.
        if (problems.isEmpty()) {
            auto marking = current->markSyncCompleted();
            co_await std::move(marking);
        }
    } catch (...) {
        // A throwing step skips the steps after it, and its text joins the problems already
        // collected.
        problems << errorText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    if (problems.isEmpty()) {
        // With 3 tasks put back, the message says that 3 failed tasks were retried; with none it
        // is the plain one.
        snack(reset == 0 ? kSyncActionDone : kSyncActionRetried.arg(reset));
    } else {
        snack(kSyncActionIncomplete + problems.join(QStringLiteral("；")));
    }
    // Runs after a failure too, since a sync that stopped halfway may still have changed what
    // waits.
    reload();
}

// Asks for a folder, then writes the archive. Cancelling does not stop the backup: an empty folder
// is passed on, just as shareBackup does, and the centre picks the place.
QCoro::Task<> SyncCenterPage::writeBackup()
{
    QPointer<SyncCenterPage> self = this;
    const std::shared_ptr<SyncCenter> current = centre();
    if (!current) {
        co_return;
    }
    std::optional<QString> folder;
    try {
        const std::shared_ptr<platform::FileSelector> selector = _context.container->read(fileSelectorProvider);
        if (selector) {
            platform::FileDialogOptions options;
            options.purpose = FileDialogPurpose::kBackupFolder;
            options.title = kSyncActionPickFolder;
            auto picking = selector->pickFolder(std::move(options));
            folder = co_await std::move(picking);
        }
    } catch (...) {
        folder.reset(); // a failing dialog counts as no choice
    }
    if (!self) {
        co_return;
    }
    // Zero of zero puts the label up before the centre has reported a total.
    showProgress(kSyncActionBackingUp, 0, 0);
    QString archive;
    std::exception_ptr error;
    try {
        // The callback holds the guarded pointer, not this, because the centre may still report
        // progress after the page is gone.
        auto writing = current->writeBackup(folder, [self](int done, int total) {
            if (self) {
                self->showProgress(kSyncActionBackingUp, done, total);
            }
        });
        archive = co_await std::move(writing);
    } catch (...) {
        // Kept for later, so that success and failure share the page check and hideProgress below.
        error = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    hideProgress();
    // The + binds tighter than ?:, so the path is joined to the success text only.
    snack(error ? kSyncActionBackupFailed : kSyncActionBackupDone + archive);
    emit settled();
}

// Writes an archive to the centre's own choice of place, then offers it to the share sheet. An
// exception from either step ends in the same failure message.
QCoro::Task<> SyncCenterPage::shareBackup()
{
    QPointer<SyncCenterPage> self = this;
    const std::shared_ptr<SyncCenter> current = centre();
    if (!current) {
        co_return;
    }
    QString archive;
    bool failed = false;
    // Starting at unavailable makes a missing share sheet take the same path as a sheet that
    // reports it cannot share.
    platform::ShareStatus status = platform::ShareStatus::unavailable;
    try {
        showProgress(kSyncActionBackingUp, 0, 0);
        auto writing = current->writeBackup(std::nullopt, [self](int done, int total) {
            if (self) {
                self->showProgress(kSyncActionBackingUp, done, total);
            }
        });
        archive = co_await std::move(writing);
        if (!self) {
            co_return;
        }
        // Hidden before the sheet opens, so the progress does not stay up while the learner
        // chooses a target.
        hideProgress();
        const std::shared_ptr<platform::ShareSheet> sheet = _context.container->read(shareSheetProvider);
        if (sheet) {
            auto sharing = sheet->share({ kSyncActionShareText, kSyncActionShareSubject, { archive } });
            status = co_await std::move(sharing);
        }
    } catch (...) {
        failed = true;
    }
    if (!self) {
        co_return;
    }
    // Needed when writing the archive threw and the call above was skipped.
    hideProgress();
    // A status other than unavailable gets no message of its own.
    if (failed) {
        snack(kSyncActionShareFailed);
    } else if (status == platform::ShareStatus::unavailable) {
        // Without a share sheet the archive is already where the learner can take it: show it in
        // the file manager and say where it lies.
        const std::shared_ptr<platform::FileExplorer> explorer = _context.container->read(fileExplorerProvider);
        if (explorer) {
            explorer->reveal(archive);
        }
        snack(kSyncActionShareSaved.arg(QDir::toNativeSeparators(archive)));
    }
    emit settled();
}

// Picks an archive, asks for confirmation and only then restores. Leaving at either question ends
// the action without a message and before local data is touched.
QCoro::Task<> SyncCenterPage::restoreBackup()
{
    QPointer<SyncCenterPage> self = this;
    const std::shared_ptr<SyncCenter> current = centre();
    const std::shared_ptr<platform::FileSelector> selector
        = _context.container ? _context.container->read(fileSelectorProvider) : nullptr;
    if (!current || !selector) {
        co_return;
    }
    platform::FileDialogOptions options;
    options.purpose = FileDialogPurpose::kBackupRestore;
    options.title = kSyncActionPickArchive;
    options.filters = { { QStringLiteral("ZIP"), { QStringLiteral("zip") } } };
    std::optional<QString> file;
    try {
        auto picking = selector->openFile(options);
        file = co_await std::move(picking);
    } catch (...) {
        file.reset();
    }
    // A failed dialog, a cancelled one and an empty path all end here alike. The page is tested
    // first because the code below uses its members.
    if (!self || !file || file->isEmpty()) {
        co_return;
    }
    // Without a host the question cannot be asked, and nothing is restored unasked.
    OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (!host) {
        co_return;
    }
    // The last value of each button is the answer it gives: false for cancel, true for continue.
    auto asking = showAlertDialog(*host, kSyncActionConfirmTitle, kSyncActionConfirmText,
        { { kSyncActionCancel, ButtonVariant::Text, false }, { kSyncActionContinue, ButtonVariant::Filled, true } });
    const std::optional<std::any> answer = co_await std::move(asking);
    // The has_value test must come before the cast, since any_cast throws on an empty any. Only an
    // explicit true goes on.
    if (!self || !answer || !answer->has_value() || !std::any_cast<bool>(*answer)) {
        co_return;
    }
    // Switched off again below after success and failure alike; the only exit in between is for a
    // page that no longer exists.
    setRestoring(true);
    showProgress(kSyncActionRestoring, 0, 0);
    std::exception_ptr error;
    try {
        auto restoring = current->restoreBackup(*file, [self](int done, int total) {
            if (self) {
                self->showProgress(kSyncActionRestoring, done, total);
            }
        });
        co_await std::move(restoring);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    setRestoring(false);
    hideProgress();
    snack(error ? kSyncActionRestoreFailed + errorText(error) : kSyncActionRestored);
    // The status is read again even after an error, because it may no longer match what the page
    // shows.
    reload();
}

} // namespace kestrine
