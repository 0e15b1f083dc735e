#pragma once

#include "core/async/completion.h"
#include "features/study/domain/study_models.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class Clock;
class StudyRepository;

// The reading position and reading time of one open document. Positions are saved 450 ms after the
// last report, one save after another in the order they were asked for, a failed one not stopping
// the next. Owned by a shared_ptr: the saves it started finish after the page and this object are
// gone, holding only the values they were given.
class ReaderProgress final : public std::enable_shared_from_this<ReaderProgress> {
public:
    static constexpr std::chrono::milliseconds kSaveDelay { 450 };
    // Reading time is reported in whole seconds, at most a day.
    static constexpr qint64 kMaxReportedSeconds = 86400;

    // Stores one position (the reading store's save for the open document).
    using SaveFunction = std::function<QCoro::Task<>(qint64 offset)>;

    ReaderProgress(SaveFunction save, std::shared_ptr<Clock> clock);
    ~ReaderProgress();

    // Called when a save fails; whoever sets it decides whether it can still say so.
    void setSaveFailedHandler(std::function<void()> handler) { _saveFailed = std::move(handler); }

    // A position report: remembered, and saved once no report came for 450 ms.
    void positionChanged(qint64 offset);
    // The last position reported; kept once set.
    const std::optional<qint64>& pendingOffset() const { return _pending; }
    // Stops the wait for the next save.
    void cancelTimer() { _deadlineMs.reset(); }
    // Stops the wait and saves the last reported position after the saves before it. Completes when
    // that save (or, with nothing reported, the last one asked for) has ended.
    QCoro::Task<> flush();

    // Whole seconds since the document was opened, within 0..86400.
    qint64 readingSeconds() const;
    // Reports `seconds` of reading for the first chapter that the service knows; nothing when no
    // chapter has an article of the service or `seconds` is 0. Never fails.
    static QCoro::Task<> report(
        std::shared_ptr<StudyRepository> repository, std::vector<ChapterInfo> chapters, qint64 seconds);

private:
    static QCoro::Task<> waitForQuiet(std::weak_ptr<ReaderProgress> weak, std::shared_ptr<Clock> clock);
    static QCoro::Task<> runSave(
        Completion<> previous, Completion<> step, SaveFunction save, qint64 offset, std::function<void()> failed);

    SaveFunction _save;
    std::shared_ptr<Clock> _clock;
    qint64 _startedAtMs;
    std::optional<qint64> _pending;
    std::optional<qint64> _deadlineMs;
    bool _waiting = false;
    // Ends once the last save asked for has ended, whatever its outcome; later saves and flushes
    // wait on it.
    Completion<> _tail;
    std::function<void()> _saveFailed;
};

} // namespace kestrine
