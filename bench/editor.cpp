// How long the note edit field takes to show one keystroke in a 50 KB note with 200 anchors and 20
// marker blocks (the text changed, mapped and the changed part of the document rebuilt and laid
// out), and how long the save path takes to write that note (a plain note, and one encrypted again
// under its key). Run the Release build: build-release/bench/bench_editor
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
#include <QTemporaryDir>
#include <QTextDocument>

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
    std::vector<double> keystrokes;
    std::vector<double> frames;
    const int middle = int(field.displayMap().displayText().size() / 2);
    QTextCursor cursor = field.textCursor();
    cursor.setPosition(middle);
    field.setTextCursor(cursor);
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, i % 2 ? Qt::Key_Backspace : Qt::Key_A, Qt::NoModifier,
            i % 2 ? QString() : QStringLiteral("a"));
        QCoreApplication::sendEvent(&field, &press);
        field.document()->documentLayout()->documentSize();
        keystrokes.push_back(double(timer.nsecsElapsed()) / 1e6);
        field.viewport()->repaint();
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    ProviderContainer container(
        { sessionControllerProvider.overrideWith([] { return std::make_unique<EditorBenchSession>(); }) });
    QCoro::waitFor(container.future(sessionControllerProvider));
    std::vector<double> plainSaves;
    std::vector<double> lockedSaves;
    const QByteArray salt(16, 's');
    const NoteEditorKey key { QCoro::waitFor(NoteCrypto().deriveKey(QStringLiteral("pw"), salt)), salt };
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(
            writeNoteSave(&container, NoteSaveRequest { QStringLiteral("bench"), std::nullopt, note, std::nullopt }));
        plainSaves.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        QCoro::waitFor(
            writeNoteSave(&container, NoteSaveRequest { QStringLiteral("locked"), std::nullopt, note, key }));
        lockedSaves.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("build type: %s; note %lld code units\n", KESTRINE_BENCH_BUILD_TYPE, qlonglong(note.size()));
    std::printf("save, plain (median) = %.2f ms\n", median(plainSaves));
    std::printf("save, encrypted under its key (median) = %.2f ms\n", median(lockedSaves));
    std::printf("keystroke with its paint (median) = %.2f ms\n", median(frames));
    std::printf("restyle after one keystroke (median) = %.2f ms (goal: 8 ms)\n", median(keystrokes));
    return 0;
}
