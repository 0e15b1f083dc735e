#pragma once

#include "core/navigation/navigator.h"
#include "core/navigation/page_context.h"
#include "core/session/learner_watcher.h"
#include "features/reader/domain/reader_selection.h"
#include "features/reader/domain/reader_tts_state.h"
#include "features/study/domain/study_models.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace kestrine {

// What the tools read of the reader when one of them starts.
struct ReaderToolInput {
    QString text;
    ReaderSelection selection;
    // The last reading position reported, if any.
    std::optional<qint64> readingOffset;
    std::vector<ChapterInfo> chapters;
};

// The reader's study tools apart from the annotations: reading aloud and its pace, the imported
// original, the bilingual view, and the pages of the document's study, cards, ink notes and source.
class ReaderTools final : public QObject {
    Q_OBJECT
public:
    static const QString kStopTooltip;
    static const QString kFromSelectionTooltip;
    static const QString kWholeTextTooltip;
    static constexpr double kRates[] = { 0.75, 1.0, 1.25, 1.5 };

    ReaderTools(QString documentId, PageContext context, QWidget* host);
    ~ReaderTools() override;
    Q_DISABLE_COPY_MOVE(ReaderTools)

    // The next speech rate of the cycle 0.75, 1.0, 1.25, 1.5 after `current`.
    static double nextRate(double current);
    // What the read-aloud button says.
    static QString readAloudTooltip(const ReaderTtsState& speech, const ReaderSelection& selection);

    // Runs the study-tools entry `value` when it is one of the tools' ("rate", "study", "cards",
    // "ink-list", "source", "original", "bilingual"); false for any other.
    bool run(const QString& value, const ReaderToolInput& input);

    // Stops speech, or speaks from the selection's start (when it lies in the text) or the whole text.
    void readAloud(const QString& text, const ReaderSelection& selection);
    // Moves to the next rate; speech this reader started goes on from the same text at the new rate,
    // and any other speech that ran gives way to `text`, this reader's.
    QCoro::Task<> changeRate(QString text);
    void openStudy();
    void openCards();
    // The pages of ink notes and source pages; each may answer with a document offset to go to.
    QCoro::Task<std::optional<qint64>> openInkNotes();
    // The source pages get the text of a usable selection as their quote, and the selection's start
    // (a caret's too) or else the last reading position as their offset.
    QCoro::Task<std::optional<qint64>> openSource(
        const QString& text, const ReaderSelection& selection, std::optional<qint64> readingOffset);
    // The imported text in a read-only dialog; nothing when it cannot be read.
    QCoro::Task<> showOriginal();
    // The sentence pairs of every analysed chapter in a dialog.
    void showBilingual(const std::vector<ChapterInfo>& chapters);

Q_SIGNALS:
    // A page the tools opened answered with a document offset to go to.
    void seekRequested(qint64 offset);

private:
    void speak(const QString& text);
    QCoro::Task<std::optional<qint64>> pushForOffset(PageViewBuilder builder);
    QCoro::Task<> openAndSeek(QCoro::Task<std::optional<qint64>> opening);

    QString _documentId;
    PageContext _context;
    LearnerWatcher _learner;
    QPointer<QWidget> _host;
    QPointer<ProviderContainer> _container;
    // The speech this reader started last (the controller's generation then) and its text.
    std::optional<int> _spokeAt;
    QString _spoken;
};

} // namespace kestrine
