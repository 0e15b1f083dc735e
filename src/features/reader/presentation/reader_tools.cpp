/*
 * Runs the reader's study tools: run() maps an entry's name to a tool, which speaks, opens a page
 * or shows a dialog. Speech goes through the shared TTS controller, and speak() stores the
 * generation and text of this reader's latest speech so that changeRate() and the destructor can
 * tell it from other speech. Pages that answer with an offset pass through pushForOffset() and
 * openAndSeek(), which ends in seekRequested. Several tools are coroutines, so after a wait they
 * check that the objects they go on to use still exist.
 */
#include "features/reader/presentation/reader_tools.h"

#include "core/navigation/locations.h"
#include "core/providers/provider_container.h"
#include "features/reader/domain/graded_text.h"
#include "features/reader/presentation/reader_text_dialog.h"
#include "features/reader/reader_providers.h"
#include "features/study/study_providers.h"
#include "features/tablet/tablet_providers.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/pending_result.h"

namespace kestrine {

const QString ReaderTools::kStopTooltip = QStringLiteral("停止朗读");
const QString ReaderTools::kFromSelectionTooltip = QStringLiteral("从选中处开始朗读");
const QString ReaderTools::kWholeTextTooltip = QStringLiteral("朗读全文");

ReaderTools::ReaderTools(QString documentId, PageContext context, QWidget* host)
    : QObject(host)
    , _documentId(std::move(documentId))
    , _context(context)
    , _host(host)
    , _container(context.container)
{
    if (_context.container) {
        // Its study work is the learner's the reader was told of last.
        _learner = LearnerWatcher(*_context.container, this);
    }
}

// _spokeAt stays empty until speak() has run, so a reader that never spoke leaves the controller
// alone. _container is a QPointer and reads as null when the container was destroyed first.
ReaderTools::~ReaderTools()
{
    // Closing the reader stops the speech it started (the learner's text does not outlive the page).
    if (_container && _spokeAt) {
        _container->notifier(readerTtsProvider).stopIfLatest(*_spokeAt);
    }
}

void ReaderTools::speak(const QString& text)
{
    ReaderTtsController& tts = _container->notifier(readerTtsProvider);
    tts.speak(text);
    // The generation is read after speak(), so that it is the number of this speech and not of the
    // one before.
    _spokeAt = tts.generation();
    _spoken = text;
}

double ReaderTools::nextRate(double current)
{
    // The rates are in ascending order, so the first one above the current rate is the next step:
    // 1.0 gives 1.25, and 1.5 finds none and wraps to 0.75. The margin of 0.01 keeps a rate with a
    // small rounding error from being chosen again as its own successor.
    for (double rate : kRates) {
        if (rate > current + 0.01) {
            return rate;
        }
    }
    return kRates[0];
}

// Running speech wins over a selection, in the same order as in readAloud(), where a press stops
// whatever speech is running, whoever started it.
QString ReaderTools::readAloudTooltip(const ReaderTtsState& speech, const ReaderSelection& selection)
{
    if (speech.speaking) {
        return kStopTooltip;
    }
    return selection.isRange() ? kFromSelectionTooltip : kWholeTextTooltip;
}

// True means that the value was recognised, not that the tool succeeded or finished. The tasks of
// the asynchronous tools are dropped here, and a QCoro coroutine keeps running without its task
// object.
bool ReaderTools::run(const QString& value, const ReaderToolInput& input)
{
    if (value == QLatin1String("rate")) {
        changeRate(input.text);
    } else if (value == QLatin1String("study")) {
        openStudy();
    } else if (value == QLatin1String("cards")) {
        openCards();
    } else if (value == QLatin1String("ink-list")) {
        openAndSeek(openInkNotes());
    } else if (value == QLatin1String("source")) {
        openAndSeek(openSource(input.text, input.selection, input.readingOffset));
    } else if (value == QLatin1String("original")) {
        showOriginal();
    } else if (value == QLatin1String("bilingual")) {
        showBilingual(input.chapters);
    } else {
        return false;
    }
    return true;
}

QCoro::Task<> ReaderTools::openAndSeek(QCoro::Task<std::optional<qint64>> opening)
{
    // The opened page can stay up for a long time, so the tools and their host may be gone when it
    // answers. A page closed without an offset leaves the reader where it is.
    QPointer<ReaderTools> self = this;
    const std::optional<qint64> answer = co_await std::move(opening);
    if (self && _host && answer) {
        Q_EMIT seekRequested(*answer);
    }
}

void ReaderTools::readAloud(const QString& text, const ReaderSelection& selection)
{
    if (!_context.container) {
        return;
    }
    if (_context.container->read(readerTtsProvider).speaking) {
        _context.container->notifier(readerTtsProvider).stop();
        return;
    }
    // The text is the learner's the reader was told of: spoken only while they use the application.
    if (!_learner.key().guard().holds()) {
        return;
    }
    // Speech runs from the selection's start to the end of the text, not to the selection's end:
    // in a text of 100 units, a range from 40 to 60 speaks 40 to 100. A start at or past the end
    // falls back to the whole text.
    speak(selection.isRange() && selection.start < text.size() ? text.mid(selection.start) : text);
}

// The text is taken by value because the coroutine needs it after the wait, when the caller's
// string may be gone.
QCoro::Task<> ReaderTools::changeRate(QString text)
{
    if (!_context.container) {
        co_return;
    }
    QPointer<ReaderTools> self = this;
    QPointer<ProviderContainer> container = _context.container;
    // A copy of the state from before the change: it supplies the rate to step from, and tells
    // later whether speech was running.
    const ReaderTtsState before = container->read(readerTtsProvider);
    // Speech this reader started goes on from its text; any other speech gives way to this reader's
    // text (never another screen's, nor another learner's).
    const bool ours = _spokeAt && *_spokeAt == container->notifier(readerTtsProvider).generation();
    const QString again = ours && !before.text.isEmpty() && before.text == _spoken ? before.text : text;
    const LearnerKey learner = _learner.key();
    QCoro::Task<> changing = container->notifier(readerTtsProvider).setRate(nextRate(before.rate));
    co_await std::move(changing);
    // The wait can outlast the page, the container or the learner's session, so these are checked
    // again before the text is spoken. A rate changed in silence does not start speech.
    if (!self || !container || !before.speaking || !learner.guard().holds() || !(learner == _learner.key())) {
        co_return;
    }
    speak(again);
}

void ReaderTools::openStudy()
{
    if (_context.navigator && _host) {
        _context.navigator->push(locations::document(_documentId).study());
    }
}

void ReaderTools::openCards()
{
    if (_context.navigator && _host) {
        _context.navigator->push(locations::document(_documentId).cards());
    }
}

QCoro::Task<std::optional<qint64>> ReaderTools::openInkNotes()
{
    return pushForOffset(inkNotesPage(_documentId));
}

// A plain function that returns the task of pushForOffset(): text and selection are read before it
// returns, so the references need not outlive the call.
QCoro::Task<std::optional<qint64>> ReaderTools::openSource(
    const QString& text, const ReaderSelection& selection, std::optional<qint64> readingOffset)
{
    std::optional<QString> quote;
    if (selection.isUsable(text.size())) {
        quote = text.mid(selection.start, selection.end - selection.start);
    }
    const std::optional<qint64> offset = selection.isPlaced() ? std::optional<qint64>(selection.start) : readingOffset;
    return pushForOffset(sourceViewPage(_documentId, std::move(quote), offset));
}

QCoro::Task<std::optional<qint64>> ReaderTools::pushForOffset(PageViewBuilder builder)
{
    if (!_context.navigator) {
        co_return std::nullopt;
    }
    // Without a navigator the answer is empty at once, which openAndSeek() treats like a page
    // closed without an offset.
    QCoro::Task<std::optional<std::any>> pushed = _context.navigator->pushView(std::move(builder), _host);
    const std::optional<std::any> answer = co_await std::move(pushed);
    co_return resultAs<qint64>(answer);
}

QCoro::Task<> ReaderTools::showOriginal()
{
    if (!_context.container) {
        co_return;
    }
    QPointer<ReaderTools> self = this;
    auto repository = _context.container->read(studyRepositoryProvider(_learner.key()));
    QString text;
    // A failed read ends the tool quietly, with no dialog and no exception left in the task that
    // run() drops.
    try {
        QCoro::Task<QString> reading = repository->originalText(_documentId);
        text = co_await std::move(reading);
    } catch (...) {
        co_return;
    }
    if (!self || !_host) {
        co_return;
    }
    if (OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(_host)) {
        host->showDialog(ReaderTextDialog::original(text));
    }
}

void ReaderTools::showBilingual(const std::vector<ChapterInfo>& chapters)
{
    // The pairs keep the order of the chapters, and a chapter without a result adds nothing. When
    // no chapter has one, the dialog still opens with an empty list.
    std::vector<SentenceTranslation> pairs;
    for (const ChapterInfo& chapter : chapters) {
        if (!chapter.hasResult()) {
            continue;
        }
        for (SentenceTranslation& pair : parseSentences(chapter.result())) {
            pairs.push_back(std::move(pair));
        }
    }
    if (OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(_host)) {
        host->showDialog(ReaderTextDialog::bilingual(pairs));
    }
}

} // namespace kestrine
