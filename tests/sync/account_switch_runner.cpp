// The account switch tables as one runner: the rows of every area (sync, notes, imports, study and
// account screens, the queue behind the database, screens that close, and every store of one
// account) go through the same start, wait, pass and checks.
#include "sync/account_switch_runner.h"

#include "core/errors/error_text.h"

#include <gtest/gtest.h>

namespace kestrine::test {

// GoogleTest prints a table row through this operator when a test fails; without it the row would
// show up as raw bytes.
std::ostream& operator<<(std::ostream& out, const SwitchRow& row)
{
    return out << row.name;
}

// Sets up the wait before the work starts. Only the request and database kinds are arranged here;
// for the other kinds it does nothing. A second call changes nothing, since each branch first
// looks whether its hold is already in place.
void SwitchRun::holdTheWait()
{
    const SwitchRow& row = GetParam();
    if (row.hold == SwitchHold::request && !held) {
        held = stub.hold(row.method, row.path, 1);
    }
    if (row.hold == SwitchHold::database && !_databaseHeld) {
        // Another writer holds the database; the work comes to wait for its turn behind it.
        const Completion<> released = _databaseReleased;
        auto holding = [released](Executor&) -> QCoro::Task<> { co_await released; };
        _databaseHeld.emplace(db()->transaction(holding));
        // The transaction must be open and parked on the completion before the work begins, or the
        // work could get its turn first.
        ASSERT_TRUE(waitUntil([this] { return _databaseReleased.hasWaiters(); }));
    }
}

// Lists the service requests since `from` that did not carry Anna's token, each as method, path
// and token. A request with no token at all is listed too, ending in an empty token, while sign-in
// calls under /api/auth/ are left out.
std::vector<std::string> SwitchRun::notForAnna(size_t from) const
{
    std::vector<std::string> others;
    for (const StubRequest& request : requestsSince(from)) {
        // Pages on the web carry no token of the service's.
        if (request.path.rfind("/api/", 0) != 0 || request.path.rfind("/api/auth/", 0) == 0) {
            continue;
        }
        if ((aside && aside(request)) || request.header("satoken") == kAnna.token) {
            continue;
        }
        others.push_back(request.method + " " + request.path + " " + request.header("satoken").value_or(""));
    }
    return others;
}

// The session ends here while the work is still held. Where a screen closes and Ben follows, the
// close comes first, so it still happens in Anna's session.
void SwitchRun::passOn()
{
    switch (GetParam().pass) {
    case SwitchPass::toBen:
        switchToBen();
        break;
    case SwitchPass::toNobody:
        endTheSession();
        break;
    case SwitchPass::screenCloses:
        close();
        break;
    case SwitchPass::screenClosesThenBen:
        close();
        switchToBen();
        break;
    }
    passed();
}

// Each held case keeps one order: see the work waiting, pass the session on, then let the work go.
// Released any earlier, the work could finish while Anna is still signed in and the row would
// prove nothing.
void SwitchRun::releaseTheWait()
{
    const SwitchRow& row = GetParam();
    switch (row.hold) {
    case SwitchHold::none:
        passOn();
        break;
    case SwitchHold::request:
        ASSERT_TRUE(waitUntil([this] { return held->waiting() == 1; })) << "the work waits on " << row.path;
        passOn();
        held->release();
        break;
    case SwitchHold::noteLane:
        ASSERT_TRUE(laneWaiters(laneKey, 1)) << "the work waits in the lane of " << laneKey.toStdString();
        passOn();
        lane.reset();
        break;
    case SwitchHold::restorePause:
        ASSERT_TRUE(waitUntil([this] { return container->read(restorePauseProvider)->waitingWriters() == 1; }))
            << "the work waits for the restore pause";
        passOn();
        restore.reset();
        break;
    case SwitchHold::database:
        ASSERT_TRUE(waitUntil([this] { return db()->waitingForTransaction() == 1; })) << "the work waits its turn";
        passOn();
        _databaseReleased.complete();
        await(std::move(*_databaseHeld));
        // Moving the task out leaves the optional filled, so it is emptied here to keep TearDown
        // from awaiting the same task again.
        _databaseHeld.reset();
        break;
    }
}

void SwitchRun::nextSessions()
{
    if (signedInAccount() == kBen.id) {
        const size_t beforeBen = stub.requests().size();
        flush();
        for (const StubRequest& request : requestsSince(beforeBen)) {
            EXPECT_FALSE(carries(request, "anna")) << "Ben's run sent Anna's " << request.path;
        }
    }
    if (signedInAccount() != kAnna.id) {
        signIn(kAnna);
    }
    // Counted after the sign-in, so only what the flush sends is checked against her token.
    const size_t beforeAnna = stub.requests().size();
    flush();
    EXPECT_EQ(requestsNotFor(beforeAnna, kAnna), std::vector<std::string>()) << "Anna's next session";
    if (!bensOwn) {
        EXPECT_EQ(traces(QStringLiteral("BEN"), kBen.id), "");
    }
}

void SwitchRun::run()
{
    const SwitchRow& row = GetParam();
    if (row.serve) {
        row.serve(*this);
    }
    signIn(kAnna);
    // Rows that hold later call holdTheWait from their own start. The queue rows seed and read the
    // database first, which would otherwise queue behind the held transaction.
    if (!row.holdsLater) {
        holdTheWait();
    }
    mark = stub.requests().size();
    // Set before start, so a row can put its own screen's text in place of the failure text.
    said = [this] { return failure; };

    // The work starts as Anna's and waits where the row says; the session passes on there.
    row.start(*this);
    // A fatal assertion only leaves the function it stands in, so the run has to look for one
    // after each step that may raise it.
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    releaseTheWait();
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    answer();
    if (running) {
        try {
            await(std::move(*running));
        } catch (...) {
            // An exception becomes text instead of ending the test, so rows that may fail still go
            // through the checks below.
            failure = errorText(std::current_exception());
        }
    }
    EXPECT_TRUE(mayFail || failure.isEmpty()) << "the work failed: " << failure.toStdString();
    ASSERT_TRUE(waitUntil(ended)) << "the work ends";
    if (*row.says) {
        EXPECT_TRUE(waitUntil([&] { return said().contains(QString::fromUtf8(row.says)); }))
            << "the screen says: " << said().toStdString();
    }
    settle();

    // Nothing of Anna's work went out with another token, and nothing of Ben's landed for her.
    EXPECT_EQ(notForAnna(mark), std::vector<std::string>()) << "Anna's work went out for another";
    EXPECT_EQ(traces(QStringLiteral("BEN"), kBen.id), "") << "Ben's data landed for Anna";
    // What she had in hand is kept for her alone, never as the draft of whoever came after.
    for (const std::string& kept :
        rowsOf(*this, QStringLiteral("SELECT key FROM app_metadata WHERE key LIKE 'draft%' ORDER BY key"))) {
        // The dot after the number matters: "draft.11.x" passes, but "draft.110.x" does not. The
        // plural key has to match in full.
        EXPECT_TRUE(kept.rfind("draft.11.", 0) == 0 || kept == "drafts.11") << "a draft kept for another: " << kept;
    }
    expect();
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    if (row.nextSessions) {
        nextSessions();
    }
    after();
    // Taken from the back, so what was kept last goes first.
    while (!_kept.empty()) {
        _kept.pop_back();
    }
    settle();
}

// Also runs after a test that stopped halfway, when the database may still be held; that
// transaction is finished here before the base class tears down.
void SwitchRun::TearDown()
{
    running.reset();
    held.reset();
    lane.reset();
    restore.reset();
    if (_databaseHeld) {
        _databaseReleased.complete();
        await(std::move(*_databaseHeld));
        _databaseHeld.reset();
    }
    while (!_kept.empty()) {
        _kept.pop_back();
    }
    WebScreenSwitchTest::TearDown();
}

class AccountSwitchTable : public SwitchRun { };

TEST_P(AccountSwitchTable, NothingOfOneAccountGoesOutOrLandsForTheOther)
{
    run();
}

std::vector<SwitchRow> everySwitchRow()
{
    std::vector<SwitchRow> rows;
    // Each area is taken by value because the elements of a braced list are const, and the rows
    // could not be moved out of them.
    for (std::vector<SwitchRow> area : { syncSwitchRows(), notesSwitchRows(), importSwitchRows(), studySwitchRows(),
             queueSwitchRows(), closedScreenSwitchRows(), storeSwitchRows(), graphSwitchRows(), unlockSwitchRows(),
             heldInputSwitchRows(), materialSwitchRows(), leavingSwitchRows() }) {
        rows.insert(rows.end(), std::make_move_iterator(area.begin()), std::make_move_iterator(area.end()));
    }
    return rows;
}

// The row's name becomes the test's name, so it must be unique across all areas and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, AccountSwitchTable, ::testing::ValuesIn(everySwitchRow()),
    [](const ::testing::TestParamInfo<SwitchRow>& info) { return std::string(info.param.name); });

} // namespace kestrine::test
