/*
 * Turns a stream of position reports into few, strictly ordered saves, and measures and reports
 * the reading time. A report sets a deadline; one waiting coroutine sleeps until it has passed and
 * then calls `flush`, which appends a save to a chain where each save awaits the one before. The
 * waiting and saving coroutines are static and hold values or a weak pointer, so they can outlive
 * the object.
 */
#include "features/reader/presentation/reader_progress.h"

#include "core/async/clock.h"
#include "features/study/study_providers.h"

#include <algorithm>

namespace kestrine {

ReaderProgress::ReaderProgress(SaveFunction save, std::shared_ptr<Clock> clock)
    : _save(std::move(save))
    , _clock(std::move(clock))
    , _startedAtMs(_clock->nowMs())
{
    // Nothing comes before the first save, so the chain starts out completed; otherwise that save
    // would wait for ever.
    _tail.complete();
}

ReaderProgress::~ReaderProgress() = default;

void ReaderProgress::positionChanged(qint64 offset)
{
    _pending = offset;
    _deadlineMs = _clock->nowMs() + kSaveDelay.count();
    if (!_waiting) {
        _waiting = true;
        waitForQuiet(weak_from_this(), _clock);
    }
}

QCoro::Task<> ReaderProgress::waitForQuiet(std::weak_ptr<ReaderProgress> weak, std::shared_ptr<Clock> clock)
{
    // One sleeper at a time: a report only moves the deadline, and the sleeper sleeps again until
    // it has passed.
    for (;;) {
        qint64 wait = 0;
        {
            // The strong pointer lives only in this block, so a sleeping coroutine does not keep
            // the object alive. With reports at 0 and 300 ms the deadline is 750: waking at 450
            // leaves 300 to sleep, and the save follows at 750.
            std::shared_ptr<ReaderProgress> self = weak.lock();
            if (!self) {
                co_return;
            }
            if (!self->_deadlineMs) {
                self->_waiting = false;
                co_return;
            }
            wait = *self->_deadlineMs - clock->nowMs();
            if (wait <= 0) {
                self->_waiting = false;
                self->flush();
                co_return;
            }
        }
        QCoro::Task<> sleeping = clock->sleep(std::chrono::milliseconds(wait));
        co_await std::move(sleeping);
    }
}

QCoro::Task<> ReaderProgress::flush()
{
    cancelTimer();
    Completion<> tail = _tail;
    if (_pending) {
        Completion<> step;
        runSave(_tail, step, _save, *_pending, _saveFailed);
        _tail = step;
        tail = step;
    }
    co_await tail;
}

QCoro::Task<> ReaderProgress::runSave(
    Completion<> previous, Completion<> step, SaveFunction save, qint64 offset, std::function<void()> failed)
{
    co_await previous;
    try {
        QCoro::Task<> saving = save(offset);
        co_await std::move(saving);
    } catch (...) {
        if (failed) {
            failed();
        }
    }
    // Reached after a failed save too, since the saves and flushes behind this one await `step`.
    step.complete();
}

qint64 ReaderProgress::readingSeconds() const
{
    // The division drops the part of a second (1999 ms gives 1), and the clamp turns a clock that
    // was set back into 0.
    return std::clamp<qint64>((_clock->nowMs() - _startedAtMs) / 1000, 0, kMaxReportedSeconds);
}

QCoro::Task<> ReaderProgress::report(
    std::shared_ptr<StudyRepository> repository, std::vector<ChapterInfo> chapters, qint64 seconds)
{
    const auto known = std::find_if(chapters.begin(), chapters.end(),
        [](const ChapterInfo& chapter) { return chapter.remoteArticleId.has_value(); });
    if (!repository || known == chapters.end() || seconds <= 0) {
        co_return;
    }
    try {
        QCoro::Task<> recording = repository->recordReading(*known->remoteArticleId, seconds);
        co_await std::move(recording);
    } catch (...) {
        // Reading time is a report on the side; nobody is told it failed.
    }
}

} // namespace kestrine
