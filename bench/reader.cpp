// How long the document reader takes to open a long learning document at its stored position until
// the text is painted, and to build one block of the windowed pane. The document: 200 000
// characters in numbered paragraphs, 2 000 annotations spread over it, every chapter analysed
// (words and sentences), the stored position far in. Opening covers the providers, the database
// reads on their worker, the restore, the split into blocks, the spans and layout of the block
// and the first paint. The block figure builds a fresh pane for one 8 000-character block with its
// annotations and graded tokens and lays it out.
#include "core/async/async_providers.h"
#include "core/navigation/page_context.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/provider_container.h"
#include "features/auth/auth_providers.h"
#include "features/reader/domain/graded_text.h"
#include "features/reader/presentation/reader_page.h"
#include "features/reader/presentation/reading_pane.h"
#include "features/reader/presentation/windowed_reading_pane.h"
#include "features/study/domain/study_rules.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTextDocument>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kestrine;

namespace {

constexpr qsizetype kLength = 200'000;
constexpr int kAnnotations = 2'000;
constexpr qint64 kStoredOffset = 151'000;

// The local learner at once, as after the start-up restore.
class BenchSession final : public SessionController {
public:
    QCoro::Task<SessionSnapshot> build() override { co_return SessionSnapshot::local(); }
};

QString benchText()
{
    QString text;
    for (int i = 0; text.size() < kLength; ++i) {
        text += QStringLiteral("Sentence %1 tells how the reading room filled up again, although nobody expected "
                               "it, because people wanted a quiet place to think. ")
                    .arg(i);
        if (i % 5 == 4) {
            text += QStringLiteral("\n\n");
        }
    }
    text.truncate(kLength);
    return text;
}

QString benchResult()
{
    return QStringLiteral(
        R"({"words": [{"text": "reading", "level": 4, "category": "word"}, {"text": "expected", "level": 5},
            {"text": "quiet place", "level": 4, "category": "phrase"}, {"text": "although", "level": 2},
            {"text": "because people wanted", "level": 5, "category": "subordinate"}],
            "sentences": [{"text": "Sentence 3 tells", "translation": "第三句", "isComplex": true}]})");
}

void benchFill(AppDatabase& db, const QString& text)
{
    QCoro::waitFor(db.insert(NotebooksCompanion::insert({ .id = QStringLiteral("nb"),
        .ownerId = -1,
        .name = QStringLiteral("Bench"),
        .colorValue = 0xFFCFE3D5,
        .englishLevel = 3 })));
    QCoro::waitFor(db.insert(DocumentsCompanion::insert({ .id = QStringLiteral("doc"),
        .notebookId = QStringLiteral("nb"),
        .ownerId = -1,
        .title = QStringLiteral("A long document"),
        .originalContent = text,
        .content = text })));
    std::vector<AnnotationsCompanion> annotations;
    const qint64 step = text.size() / kAnnotations;
    for (int i = 0; i < kAnnotations; ++i) {
        const qint64 start = i * step + 3;
        const qint64 end = start + 11;
        const AnnotationType type = kAnnotationTypes[size_t(i) % kAnnotationTypes.size()];
        annotations.push_back(AnnotationsCompanion::insert({ .id = QStringLiteral("a%1").arg(i),
            .documentId = QStringLiteral("doc"),
            .ownerId = -1,
            .type = annotationTypeName(type),
            .colorValue = annotationColor(type),
            .selectedText = text.mid(start, end - start),
            .startOffset = start,
            .endOffset = end }));
    }
    QCoro::waitFor(db.insertAll(std::move(annotations)));
    std::vector<StudyChaptersCompanion> chapters;
    int n = 0;
    for (const ChapterDraft& draft : splitChapters(text)) {
        chapters.push_back(StudyChaptersCompanion::insert({ .id = QStringLiteral("c%1").arg(n++),
                                                              .documentId = QStringLiteral("doc"),
                                                              .ownerId = -1,
                                                              .title = draft.title,
                                                              .startOffset = draft.start,
                                                              .endOffset = draft.end,
                                                              .contentVersion = 1 },
            { .state = QStringLiteral("complete"), .resultJson = std::optional<QString>(benchResult()) }));
    }
    QCoro::waitFor(db.insertAll(std::move(chapters)));
    QCoro::waitFor(db.insert(ReadingProgressEntriesCompanion::insert(
        { .documentId = QStringLiteral("doc"), .ownerId = -1 }, { .characterOffset = kStoredOffset })));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Notes the first paint of a widget.
class PaintWatch final : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Opens the reader in a fresh container and waits until the block of the stored position is painted
// there; the time in milliseconds, or -1 when it never was.
double openOnce(std::shared_ptr<AppDatabase> db)
{
    ProviderContainer container({ appDatabaseProvider.overrideWithValue(db),
        sessionControllerProvider.overrideWith([] { return std::make_unique<BenchSession>(); }) });
    QWidget window;
    window.resize(1440, 900);
    window.show();
    QApplication::processEvents();
    PaintWatch watch;
    QElapsedTimer timer;
    timer.start();
    auto* page = new ReaderPage(
        QStringLiteral("doc"), std::nullopt, std::nullopt, PageContext { &container, nullptr, nullptr }, &window);
    page->resize(window.size());
    page->show();
    QObject* watched = nullptr;
    double elapsed = -1;
    while (timer.elapsed() < 10'000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        WindowedReadingPane* pane = page->pane();
        if (!pane || !pane->innerPane()) {
            continue;
        }
        ReadingPane* inner = pane->innerPane();
        if (watched != inner->viewport()) {
            watched = inner->viewport();
            inner->viewport()->installEventFilter(&watch);
            watch.painted = false;
        }
        if (watch.painted && pane->currentOffset() == kStoredOffset) {
            elapsed = timer.nsecsElapsed() / 1e6;
            break;
        }
    }
    delete page;
    QApplication::processEvents();
    return elapsed;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#ifdef NDEBUG
    std::printf("build: optimised\n");
#else
    std::printf("build: debug (figures mean little)\n");
#endif
    QTemporaryDir dir;
    auto db = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("bench.sqlite")));
    const QString text = benchText();
    benchFill(*db, text);
    std::printf("document: %lld characters, %d annotations\n", qlonglong(text.size()), kAnnotations);

    // One block: a fresh pane for the block of the stored position, styled and laid out.
    const std::vector<ChapterDraft> blocks = splitChapters(text, 8000);
    const auto found = std::find_if(blocks.begin(), blocks.end(),
        [](const ChapterDraft& block) { return block.start <= kStoredOffset && kStoredOffset < block.end; });
    std::vector<LearningAnnotation> all;
    const std::vector<Annotation> rows = QCoro::waitFor(db->select<AnnotationsTable>());
    for (const Annotation& row : rows) {
        all.push_back(LearningAnnotation { row.id, row.documentId, row.ownerId, annotationTypeFromName(row.type),
            row.colorValue, row.selectedText, row.startOffset, row.endOffset, row.note, row.createdAt });
    }
    std::vector<GradedToken> tokens;
    for (size_t i = 0; i < blocks.size() / 2; ++i) {
        for (GradedToken& token : parseAnnotationsResult(Json::parse(benchResult().toStdString()))) {
            tokens.push_back(std::move(token));
        }
    }
    std::vector<double> builds;
    QWidget host;
    host.resize(1440, 900);
    host.show();
    for (int i = 0; i < 25; ++i) {
        QElapsedTimer timer;
        timer.start();
        ReaderDecorations decorations { WindowedReadingPane::blockAnnotations(text, all, *found), tokens, 3 };
        ReadingPane pane(text.mid(found->start, found->end - found->start), std::move(decorations), 0, &host);
        pane.resize(926, 844);
        pane.document()->setTextWidth(ReadingPane::columnWidthFor(926));
        pane.document()->documentLayout()->documentSize();
        builds.push_back(timer.nsecsElapsed() / 1e6);
    }

    std::vector<double> opens;
    for (int i = 0; i < 15; ++i) {
        opens.push_back(openOnce(db));
    }
    QCoro::waitFor(db->close());
    std::printf("one block rebuild (8000 characters, spans and layout, median of 25) = %.1f ms (goal: under 16 ms)\n",
        median(builds));
    std::printf("open at a stored offset until painted (median of 15) = %.0f ms (goal: under 150 ms)\n", median(opens));
    return 0;
}
