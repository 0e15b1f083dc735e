// Renders the notes library page over a small seeded library offscreen into a PNG:
//   QT_QPA_PLATFORM=offscreen build/bin/notes_library_screenshot --size 400x800 --view notes --output p.png
// --view: folders (the phone folder list, or the wide layouts with nothing open), notes (the note
// list of the first folder), reader (the first note open), sheet (the reader with the right panel's
// sheet on the sentences tab). The layout follows the width, as in the application. --locked locks
// the first note with a password first, so the reader shows it locked.
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/fill_background.h"
#include "core/navigation/page_context.h"
#include "core/providers/clock_provider.h"
#include "core/storage/app_paths.h"
#include "core/storage/storage_providers.h"
#include "features/auth/auth_providers.h"
#include "features/notes/data/local_note_file_store.h"
#include "features/notes/data/note_crypto.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/library/notes_library_page.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/library/notes_phone_view.h"
#include "notes_library_seed.h"
#include "shared/widgets/overlay_host.h"
#include "tool_support.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QVBoxLayout>

#include <cstdio>

using namespace kestrine;

int main(int argc, char** argv)
{
    const tools::TemporaryHome home;
    QApplication app(argc, argv);
    QApplication::setFont(AppTypography::defaultFont());
    QCommandLineParser parser;
    tools::addPictureOptions(parser, QStringLiteral("1440x900"));
    parser.addOption({ QStringLiteral("view"), QStringLiteral("folders, notes, reader or sheet."),
        QStringLiteral("view"), QStringLiteral("folders") });
    parser.addOption({ QStringLiteral("locked"), QStringLiteral("Lock the first note with a password.") });
    parser.process(app);
    const QString output = parser.value(QStringLiteral("output"));
    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    if (output.isEmpty() || size.size() != 2) {
        std::fprintf(stderr, "usage: notes_library_screenshot --output FILE.png [--size WxH] [--view ...]\n");
        return 2;
    }
    const QString view = parser.value(QStringLiteral("view"));
    ProviderContainer container(
        { sessionControllerProvider.overrideWith([] { return std::make_unique<tools::LocalToolSession>(); }) });
    const qint64 firstNote = tools::seedNotesLibrary(container);
    if (parser.isSet(QStringLiteral("locked"))) {
        const LocalNoteFileStore store(QCoro::waitFor(container.read(appPathsProvider)->notes()));
        const QString text = QCoro::waitFor(store.read(QStringLiteral("seed-1"))).value_or(QString());
        const QString envelope
            = QCoro::waitFor(container.read(noteCryptoProvider)->encrypt(text, QStringLiteral("password")));
        QCoro::waitFor(store.save(QStringLiteral("seed-1"), envelope));
    }

    QWidget window;
    window.resize(size[0].toInt(), size[1].toInt());
    fillBackground(&window, Qt::white);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* overlays = new OverlayHost(container.read(clockProvider), &window);
    auto* page = new NotesLibraryPage(PageContext { &container, nullptr, overlays }, &window);
    layout->addWidget(page);
    window.show();
    overlays->raise();
    tools::spinEventLoop(6);
    NotesLibraryPageState* state = page->state();
    // The first folder (its id is 1 in the seeded library) open, and on wide layouts expanded.
    state->update([&] {
        state->_selectedFolderId = 1;
        state->_expandedFolderIds.insert(1);
        state->_mobileView = view == QLatin1String("folders") ? NotesLibraryPageState::MobileView::Folders
                                                              : NotesLibraryPageState::MobileView::Notes;
    });
    tools::spinEventLoop(4);
    if (view == QLatin1String("reader") || view == QLatin1String("sheet")
        || (view == QLatin1String("notes") && page->currentLayout() != NotesLibraryPage::Layout::Phone)) {
        state->onSelectDoc(QStringLiteral("seed-1"), firstNote, QStringLiteral("The Art of Slow Reading"));
        state->update([&] { state->_mobileView = NotesLibraryPageState::MobileView::Reader; });
    }
    tools::spinEventLoop(10);
    if (view == QLatin1String("sheet") && page->phoneView()) {
        page->phoneView()->showRightPanel(2);
        tools::spinEventLoop(6);
    }
    QPixmap picture(window.size());
    window.render(&picture);
    return picture.save(output) ? 0 : 1;
}
