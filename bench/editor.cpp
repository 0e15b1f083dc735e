// How long the note edit field takes to show one keystroke in a 50 KB note with 200 anchors and 20
// marker blocks (the text changed, mapped and the changed part of the document rebuilt and laid
// out), and how long the save path takes to write that note (a plain note, and one encrypted again
// under its key). Run the Release build: build-release/bench/bench_editor
//
// The floor of a keystroke is Qt's own editor doing the least the same keystroke needs: a plain
// QTextEdit (the field's own base) of the same size and font holding the same displayed text with
// no styling, given the same key at the same place and laid out again, in turns with the field so a
// busy moment of the machine meets both. Both sides are this thread's processor time (all of the
// work is on it); the field's wall time stays beside the ratio. The goal: below 1.6 (it was 1.17 to
// 1.25 in the runs that set it). The saves are held the same way against a QSaveFile writing the
// same bytes beside them (both reach the disk before they end); that line carries no goal.
#include "bench_floor.h"
#include "bench_stats.h"
#include "core/providers/providers.h"
#include "core/storage/app_paths.h"
#include "features/auth/auth_providers.h"
#include "features/notes/data/note_crypto.h"
#include "features/notes/presentation/editor/note_edit_field.h"
#include "features/notes/presentation/editor/note_editor_saving.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace kestrine;
using kestrine::bench::median;

namespace {

class EditorBenchSession final : public SessionController {
public:
    QCoro::Task<SessionSnapshot> build() override { co_return SessionSnapshot::local(); }
};

QString editorBenchNote()
{
    static const char* const kKeys[] = { "vocabulary", "main", "clause", "phrase", "marker-x" };
    QString text = QStringLiteral("# A long note\n\n");
    int anchors = 0;
    int markers = 0;
    for (int paragraph = 0; text.size() < 50000; ++paragraph) {
        text += QStringLiteral("Paragraph %1 reads on with plain words for a while, ").arg(paragraph);
        for (int i = 0; i < 2 && anchors < 200; ++i, ++anchors) {
            text += anchors % 4 == 3
                ? QStringLiteral("[note %1](#vx-annotation-%1) ").arg(anchors)
                : QStringLiteral("[span %1](#vx-learning-%2) ").arg(anchors).arg(QLatin1String(kKeys[anchors % 5]));
        }
        text += QStringLiteral("and then some more text so that the line wraps across the width of the field.\n\n");
        if (paragraph % 6 == 5 && markers < 20) {
            text += QStringLiteral(
                "[Marker %1](#vx-learning-marker-%1) > a quoted **body** with [w](#vx-learning-main)\n"
                "- a point\n\n")
                        .arg(++markers);
        }
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    QApplication app(argc, argv);
    const QString note = editorBenchNote();

    NoteEditField field;
    field.resize(900, 700);
    field.show();
    field.setNoteText(note);
    field.grab();
    // Qt's own editor with the same text as the field shows it, nothing styled.
    QTextEdit plain;
    plain.resize(field.size());
    plain.document()->setDefaultFont(field.document()->defaultFont());
    plain.setPlainText(field.displayMap().displayText());
    plain.show();
    plain.grab();
    std::vector<double> keystrokes;
    std::vector<double> keystrokesCpu;
    std::vector<double> frames;
    std::vector<double> plainKeystrokesCpu;
    std::vector<double> plainFrames;
    const int middle = int(field.displayMap().displayText().size() / 2);
    for (QTextEdit* edit : { static_cast<QTextEdit*>(&field), &plain }) {
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(middle);
        edit->setTextCursor(cursor);
    }
    // One keystroke to `edit`, laid out; then its paint. Processor time of the keystroke, wall time
    // of it and of the keystroke with its paint.
    struct Stroke {
        double cpuMs;
        double wallMs;
        double frameMs;
    };
    const auto strike = [](QTextEdit* edit, int i) {
        const bench::Stopwatch watch;
        QKeyEvent press(QEvent::KeyPress, i % 2 ? Qt::Key_Backspace : Qt::Key_A, Qt::NoModifier,
            i % 2 ? QString() : QStringLiteral("a"));
        QCoreApplication::sendEvent(edit, &press);
        edit->document()->documentLayout()->documentSize();
        const Stroke stroke { watch.cpuMs(), watch.wallMs(), 0 };
        edit->viewport()->repaint();
        return Stroke { stroke.cpuMs, stroke.wallMs, watch.wallMs() };
    };
    for (int i = 0; i < 200; ++i) {
        const Stroke own = strike(&field, i);
        keystrokes.push_back(own.wallMs);
        keystrokesCpu.push_back(own.cpuMs);
        frames.push_back(own.frameMs);
        const Stroke bare = strike(&plain, i);
        plainKeystrokesCpu.push_back(bare.cpuMs);
        plainFrames.push_back(bare.frameMs);
    }

    ProviderContainer container(
        { sessionControllerProvider.overrideWith([] { return std::make_unique<EditorBenchSession>(); }) });
    QCoro::waitFor(container.future(sessionControllerProvider));
    std::vector<double> plainSaves;
    std::vector<double> lockedSaves;
    std::vector<double> fileSaves;
    const QByteArray salt(16, 's');
    const NoteEditorKey key { QCoro::waitFor(NoteCrypto().deriveKey(QStringLiteral("pw"), salt)), salt };
    const QByteArray bytes = note.toUtf8();
    const QString floorPath = home.filePath(QStringLiteral("floor.md"));
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(writeNoteSave(&container, NoteSaveRequest { .noteId = QStringLiteral("bench"), .text = note }));
        plainSaves.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        QCoro::waitFor(writeNoteSave(
            &container, NoteSaveRequest { .noteId = QStringLiteral("locked"), .text = note, .encryption = key }));
        lockedSaves.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        QSaveFile file(floorPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            std::fprintf(stderr, "the floor's file was not written\n");
            return 1;
        }
        fileSaves.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("build type: %s; note %lld code units\n", KESTRINE_BENCH_BUILD_TYPE, qlonglong(note.size()));
    std::printf("save, plain (median) = %.2f ms; QSaveFile of the same bytes %.2f ms (%.2f times)\n",
        median(plainSaves), median(fileSaves), median(plainSaves) / median(fileSaves));
    std::printf("save, encrypted under its key (median) = %.2f ms\n", median(lockedSaves));
    std::printf(
        "keystroke with its paint (median) = %.2f ms; plain QTextEdit %.2f ms\n", median(frames), median(plainFrames));
    std::printf("restyle after one keystroke / plain QTextEdit keystroke = %.2f (goal: below 1.6); %.2f ms against "
                "%.2f ms processor time, %.2f ms wall\n",
        median(keystrokesCpu) / median(plainKeystrokesCpu), median(keystrokesCpu), median(plainKeystrokesCpu),
        median(keystrokes));
    return 0;
}
