// How long the document reader takes to open a long learning document at its stored position until
// the text is painted, and to build one block of the windowed pane. The document: 200 000
// characters in numbered paragraphs, 2 000 annotations spread over it, every chapter analysed
// (words and sentences), the stored position far in. Opening covers the providers, the database
// reads on their worker, the restore, the split into blocks, the spans and layout of the block and
// the first paint. The block figure builds a fresh pane for one block (split at up to 8 000
// characters) with its annotations and graded tokens and lays it out.
//
// Each figure is held against a floor measured in turns with it (so a busy moment of the machine
// meets both): the block against a plain QTextDocument of the same characters in the pane's font,
// laid out at the same column width (the least any view of that text must do; the pane adds its
// widget, spans and colours), in this thread's processor time, as all of the block's work is on it;
// the opening against a fresh window of the same size showing the same block in a plain
// QTextBrowser at the same place until it is painted, in wall time, as the opening also waits for
// the database worker. The goals: the block below 8 times its floor, the opening below 10 times its
// own (they were 5.2 to 5.9 and 5.1 to 7.2 in the runs that set them).
#include "core/navigation/page_context.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "features/auth/auth_providers.h"
#include "features/reader/domain/graded_text.h"
#include "features/reader/presentation/reader_page.h"
#include "features/reader/presentation/reading_pane.h"
#include "features/reader/presentation/windowed_reading_pane.h"
#include "features/study/domain/study_rules.h"

#include "bench_floor.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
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

// The floor of an opening: a fresh window of the same size showing `block` in a plain QTextBrowser
// at `offset`, until it is painted; the time in milliseconds.
double plainOpenOnce(const QString& block, int offset, const QFont& font)
{
    QWidget window;
    window.resize(1440, 900);
    window.show();
    QApplication::processEvents();
    PaintWatch watch;
    QElapsedTimer timer;
    timer.start();
    auto* browser = new QTextBrowser(&window);
    browser->setFont(font);
    browser->setPlainText(block);
    browser->resize(window.size());
    QTextCursor cursor = browser->textCursor();
    cursor.setPosition(offset);
    browser->setTextCursor(cursor);
    browser->ensureCursorVisible();
    browser->viewport()->installEventFilter(&watch);
    browser->show();
    while (!watch.painted && timer.elapsed() < 10'000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double elapsed = watch.painted ? timer.nsecsElapsed() / 1e6 : -1;
    delete browser;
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
    const QString blockText = text.mid(found->start, found->end - found->start);
    std::vector<double> builds;
    std::vector<double> buildsCpu;
    std::vector<double> plainBuildsCpu;
    QFont readingFont;
    QWidget host;
    host.resize(1440, 900);
    host.show();
    for (int i = 0; i < 25; ++i) {
        const bench::Stopwatch watch;
        ReaderDecorations decorations { WindowedReadingPane::blockAnnotations(text, all, *found), tokens, 3 };
        ReadingPane pane(blockText, std::move(decorations), 0, &host);
        pane.resize(926, 844);
        pane.document()->setTextWidth(ReadingPane::columnWidthFor(926));
        pane.document()->documentLayout()->documentSize();
        builds.push_back(watch.wallMs());
        buildsCpu.push_back(watch.cpuMs());
        readingFont = pane.font();

        const bench::Stopwatch plainWatch;
        QTextDocument plain;
        plain.setDefaultFont(readingFont);
        plain.setPlainText(blockText);
        plain.setTextWidth(ReadingPane::columnWidthFor(926));
        plain.documentLayout()->documentSize();
        plainBuildsCpu.push_back(plainWatch.cpuMs());
    }

    std::vector<double> opens;
    std::vector<double> plainOpens;
    for (int i = 0; i < 15; ++i) {
        opens.push_back(openOnce(db));
        plainOpens.push_back(plainOpenOnce(blockText, int(kStoredOffset - found->start), readingFont));
    }
    QCoro::waitFor(db->close());
    if (std::find(opens.begin(), opens.end(), -1.0) != opens.end()
        || std::find(plainOpens.begin(), plainOpens.end(), -1.0) != plainOpens.end()) {
        std::printf("an opening never painted\n");
        return 1;
    }
    std::printf("one block rebuild, wall time (median of 25) = %.1f ms\n", median(builds));
    std::printf("one block rebuild / plain QTextDocument of the same %lld characters = %.1f (goal: below 8); "
                "%.2f ms against %.2f ms processor time\n",
        qlonglong(blockText.size()), median(buildsCpu) / median(plainBuildsCpu), median(buildsCpu),
        median(plainBuildsCpu));
    std::printf("open at a stored offset until painted / plain QTextBrowser of its block = %.1f (goal: below "
                "10); %.0f ms against %.1f ms\n",
        median(opens) / median(plainOpens), median(opens), median(plainOpens));
    return 0;
}
