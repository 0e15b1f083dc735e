// Renders the notes editor view offscreen into a PNG:
//   QT_QPA_PLATFORM=offscreen build/bin/note_editor_screenshot --input note.md --output edit.png
// Options: --what edit|preview|locked|frozen (default edit), --width N (760), --height N (600),
// --select TEXT (frozen: the text to keep; its last occurrence is kept). "locked" encrypts the
// note with a password first.
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/fill_background.h"
#include "core/providers/providers.h"
#include "core/storage/app_paths.h"
#include "core/storage/storage_providers.h"
#include "features/auth/auth_providers.h"
#include "features/notes/data/local_note_file_store.h"
#include "features/notes/data/note_crypto.h"
#include "features/notes/presentation/editor/note_edit_field.h"
#include "features/notes/presentation/editor/note_editor_session.h"
#include "features/notes/presentation/notes_editor_view.h"
#include "tool_support.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QToolButton>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace kestrine;

int main(int argc, char** argv)
{
    // Declared first, so it is in place before the application and the providers exist and is
    // destroyed after them.
    const tools::TemporaryHome home;
    QApplication app(argc, argv);
    QApplication::setFont(AppTypography::defaultFont());
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("input"), QStringLiteral("Markdown note."), QStringLiteral("file") });
    parser.addOption({ QStringLiteral("output"), QStringLiteral("PNG to write."), QStringLiteral("file") });
    parser.addOption({ QStringLiteral("what"), QStringLiteral("edit, preview, locked or frozen."),
        QStringLiteral("what"), QStringLiteral("edit") });
    parser.addOption({ QStringLiteral("width"), QStringLiteral("Width."), QStringLiteral("n"), QStringLiteral("760") });
    parser.addOption(
        { QStringLiteral("height"), QStringLiteral("Height."), QStringLiteral("n"), QStringLiteral("600") });
    parser.addOption({ QStringLiteral("select"), QStringLiteral("Text to keep."), QStringLiteral("text") });
    parser.process(app);
    const QString output = parser.value(QStringLiteral("output"));
    QFile input(parser.value(QStringLiteral("input")));
    if (output.isEmpty() || !input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "usage: note_editor_screenshot --input FILE.md --output FILE.png [--what ...]\n");
        return 2;
    }
    const QString what = parser.value(QStringLiteral("what"));
    QString note = QString::fromUtf8(input.readAll());
    // The note is encrypted before it is stored, so the editor meets it as it would any locked
    // note on disk.
    if (what == QLatin1String("locked")) {
        note = QCoro::waitFor(NoteCrypto().encrypt(note, QStringLiteral("tool")));
    }
    // The session controller is replaced by the tool's own local session, so no sign-in is needed
    // to open the note.
    ProviderContainer container(
        { sessionControllerProvider.overrideWith([] { return std::make_unique<tools::LocalToolSession>(); }) });
    // The store writes to the notes folder that the container's own paths give, and the save is
    // waited for, so the note is on disk before the view is asked for it.
    const LocalNoteFileStore store(QCoro::waitFor(container.read(appPathsProvider)->notes()));
    QCoro::waitFor(store.save(QStringLiteral("tool"), note));
    NotesEditorView view(&container, nullptr);
    view.resize(parser.value(QStringLiteral("width")).toInt(), parser.value(QStringLiteral("height")).toInt());
    fillBackground(&view, Qt::white);
    view.show();
    view.setNote(QStringLiteral("tool"), std::nullopt);
    // Loading goes on in the event loop, so it is turned until the session is done. After 100
    // rounds the tool carries on and draws whatever the view shows then.
    for (int round = 0; round < 100 && view.session()->isLoading(); ++round) {
        tools::spinEventLoop(1);
    }
    // For "preview" and "locked" the view stays in the mode it opened in.
    if (what == QLatin1String("edit") || what == QLatin1String("frozen")) {
        view.setPreview(false);
    }
    if (what == QLatin1String("frozen")) {
        const QString selected = parser.value(QStringLiteral("select"));
        // With the note "one two one" and "--select one" this finds 8, and the cursor spans 8 to
        // 11. Text that is not in the note gives -1, and the picture is then taken with nothing
        // frozen.
        const qsizetype at = view.currentContent().lastIndexOf(selected);
        if (at >= 0) {
            view.editField()->setNoteCursor(NoteCursor { int(at), int(at + selected.size()) });
            QCoro::waitFor(view.freezeSelection());
            // Focus goes to the mode button, so the edit field is drawn without it.
            view.modeButton()->setFocus();
        }
    }
    // A few more turns let layout and repaints queued by the steps above finish before the view is
    // drawn.
    tools::spinEventLoop(6);
    QPixmap picture(view.size());
    view.render(&picture);
    return picture.save(output) ? 0 : 1;
}
