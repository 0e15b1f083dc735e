#pragma once

// One runner for every account switch table: each row starts a piece of Anna's work (or writes a
// store of hers), says where that work waits (a request the stub holds, a note's lane, a screen left
// open, the restore pause, the database) and how the session passes on (to Ben, to nobody, or the
// screen closes), and what must hold afterwards. The runner checks for every row that nothing of
// Anna's work went out with another token and nothing of Ben's landed for her; a row adds its own
// checks, and most go on to Ben's own run (which sends nothing of hers) and Anna's next session
// (which finishes her work with her token).
#include "sync/account_switch_fixture.h"

#include "core/async/completion.h"
#include "features/quickcapture/quickcapture_providers.h"
#include "shared/held_work/held_work.h"
#include "shared/widgets/alert_dialog.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrine::test {

// Where Anna's work waits while the session passes on.
enum class SwitchHold {
    // Nowhere: the work has ended (a store written), or it waits on a screen of its own.
    none,
    // A request the stub holds (`method`, `path`).
    request,
    // The lane of the note `SwitchRun::laneKey`, which the run holds.
    noteLane,
    // The restore pause, which the run holds.
    restorePause,
    // The database, behind another writer's transaction that the run holds.
    database,
};

// How the session passes on at the wait.
enum class SwitchPass {
    toBen,
    toNobody,
    // The work's screen closes (`SwitchRun::close`); the session stays Anna's.
    screenCloses,
    // The work's screen closes, then Anna's session ends and Ben's begins.
    screenClosesThenBen,
};

class SwitchRun;

struct SwitchRow {
    const char* name;
    SwitchHold hold = SwitchHold::none;
    const char* method = "";
    const char* path = "";
    SwitchPass pass = SwitchPass::toBen;
    // Serves the stub (before Anna signs in).
    std::function<void(SwitchRun&)> serve;
    // Seeds, opens the screen and starts the work; sets the run's hooks.
    std::function<void(SwitchRun&)> start;
    // What the screen (or the work, when it has none) says in the end, when not "".
    const char* says = "";
    // The row holds its request itself, from `start` (once the screen's own loads went through).
    bool holdsLater = false;
    // Then Ben's own run sends nothing of Anna's, and her next session finishes hers with her token.
    bool nextSessions = true;
};

std::ostream& operator<<(std::ostream& out, const SwitchRow& row);

// The run of one row: the two accounts, the stub, and the hooks the row sets.
class SwitchRun : public WebScreenSwitchTest, public ::testing::WithParamInterface<SwitchRow> {
public:
    using AccountSwitchTest::endTheSession;
    using AccountSwitchTest::files;
    using AccountSwitchTest::holdLane;
    using AccountSwitchTest::journal;
    using AccountSwitchTest::laneWaiters;
    using AccountSwitchTest::note;
    using AccountSwitchTest::noteTask;
    using AccountSwitchTest::noteText;
    using AccountSwitchTest::seedAnnasNote;
    using AccountSwitchTest::switchToBen;
    using AccountSwitchTest::traces;
    using AccountSyncTest::carries;
    using AccountSyncTest::db;
    using AccountSyncTest::flush;
    using AccountSyncTest::folderIds;
    using AccountSyncTest::liveNote;
    using AccountSyncTest::notesFolder;
    using AccountSyncTest::pendingCount;
    using AccountSyncTest::requestsSince;
    using AccountSyncTest::settle;
    using AccountSyncTest::signedInAccount;
    using AccountSyncTest::signIn;
    using AccountSyncTest::stub;
    using NetworkTest::clock;
    using NetworkTest::container;
    using NetworkTest::secure;
    using NetworkTest::storage;
    using WebScreenSwitchTest::viewsMadeFor;

    // Keeps `owned` until the row's end (screens and sessions go in the reverse order of their
    // keeping); gives it back.
    template <class T> T* keep(std::unique_ptr<T> owned)
    {
        T* raw = owned.get();
        _kept.push_back(std::shared_ptr<void>(std::move(owned)));
        return raw;
    }
    // Holds the row's request, or the database, now (a row that holds it from `start`).
    void holdTheWait();
    // The requests since `from` that went to the service with another token than Anna's, leaving
    // out the sign-ins and those `aside` tells.
    std::vector<std::string> notForAnna(size_t from) const;

    // Set by the row.
    std::optional<QCoro::Task<>> running;
    // Whether the work has ended (waited for once the session passed on).
    std::function<bool()> ended = [] { return true; };
    // What the screen says in the end (default: the failure of `running`, for work without a screen).
    std::function<QString()> said;
    // What the learner after the switch does on the screen (answers its dialog), once the wait is let go.
    std::function<void()> answer = [] {};
    // Right after the session passed on, before the wait is let go.
    std::function<void()> passed = [] {};
    // The row's own checks, once the work ended.
    std::function<void()> expect = [] {};
    // After the next sessions (or, without them, after the row's checks).
    std::function<void()> after = [] {};
    // Requests that are not Anna's work (the loads by which a screen shows itself to whoever holds
    // the session).
    std::function<bool(const StubRequest&)> aside;
    // The screen that closes (`SwitchPass::screenCloses...`).
    std::function<void()> close;
    // Ben stored something of his own on purpose (from `expect`): the traces of his after that are his.
    bool bensOwn = false;
    // The note lane the work waits for, held by the run.
    QString laneKey;
    std::optional<KeyedAsyncLock::Guard> lane;
    std::optional<RestorePause::Pass> restore;
    std::shared_ptr<StubHold> held;
    size_t mark = 0;
    // The failure `running` ended with, as screens print it ("" when it succeeded); only work without
    // a screen of its own (`mayFail`) may end so, and says it that way.
    QString failure;
    bool mayFail = false;

protected:
    void run();
    // The row's screens and work go before the container.
    void TearDown() override;

private:
    void passOn();
    void releaseTheWait();
    void nextSessions();

    Completion<> _databaseReleased;
    std::optional<QCoro::Task<>> _databaseHeld;
    std::vector<std::shared_ptr<void>> _kept;
};

// The rows of `sql` (one text column), one a line.
inline std::vector<std::string> rowsOf(SwitchRun& run, const QString& sql)
{
    const SqlResult rows = await(run.db()->selectRaw(sql));
    std::vector<std::string> found;
    for (int row = 0; row < rows.size(); ++row) {
        found.push_back(rows.value(row, 0).toText().toStdString());
    }
    return found;
}

// Runs `task` and gives the sentence it failed with ("" when it did not fail).
template <class T> std::string failureOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what()).toStdString();
    } catch (...) {
        return "failed";
    }
    return "";
}

// A photo of `bytes` taken now into the day's log of whoever uses the application: the log note's id.
inline QString captureToday(SwitchRun& run, const char* bytes)
{
    const std::shared_ptr<ShootStore> store = await(run.container->future(shootStoreProvider));
    const std::optional<QString> user = run.container->read(learnerGuardProvider).userIdColumn();
    return await(store->captureImage(std::nullopt, QByteArray(bytes), ShootMode::dailyMerge, run.clock->now(),
                     ShootStyle::factual, user))
        .docId;
}

// Answers the offer of a draft kept for the learner on `overlays`: "恢复" or "丢弃".
inline void answerDraftOffer(OverlayHost* overlays, bool restore)
{
    AlertDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = qobject_cast<AlertDialog*>(overlays->topModalContent());
        const auto* title = dialog ? dialog->findChild<QLabel*>(QStringLiteral("alertTitle")) : nullptr;
        return title && title->text() == HeldWork::kOfferTitle;
    })) << "no draft is offered";
    dialog->button(restore ? 1 : 0)->click();
}

// What the pages' keeping of a learner's work told last on `overlays`.
inline std::string heldWorkSaid(OverlayHost* overlays)
{
    return HeldWorkNotice::of(*overlays).lastSaid().toStdString();
}

// The rows, by area.
std::vector<SwitchRow> syncSwitchRows();
std::vector<SwitchRow> notesSwitchRows();
std::vector<SwitchRow> importSwitchRows();
std::vector<SwitchRow> studySwitchRows();
std::vector<SwitchRow> queueSwitchRows();
std::vector<SwitchRow> closedScreenSwitchRows();
std::vector<SwitchRow> storeSwitchRows();
std::vector<SwitchRow> graphSwitchRows();
std::vector<SwitchRow> materialSwitchRows();
std::vector<SwitchRow> unlockSwitchRows();
std::vector<SwitchRow> heldInputSwitchRows();
std::vector<SwitchRow> leavingSwitchRows();

} // namespace kestrine::test
