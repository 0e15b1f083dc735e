// One builder per route: each turns the router's state into the arguments of its page.
#include "app/app_routes.h"

#include "app/adaptive_page.h"
#include "app/app_shell.h"
#include "app/route_arguments.h"
#include "core/providers/provider_container.h"
#include "features/auth/presentation/pages/login_page.h"
#include "features/auth/presentation/pages/onboarding_level_page.h"
#include "features/auth/presentation/pages/register_page.h"
#include "features/auth/presentation/pages/splash_page.h"
#include "features/books/data/material_files.h"
#include "features/books/presentation/book_reader_page.h"
#include "features/books/presentation/bookshelf_page.h"
#include "features/books/presentation/material_file_page.h"
#include "features/books/presentation/material_web_view_page.h"
#include "features/community/presentation/community_feed_page.h"
#include "features/community/presentation/detail/note_detail_page.h"
#include "features/community/presentation/note_publish_page.h"
#include "features/documents/presentation/text_import_page.h"
#include "features/home/presentation/home_page.h"
#include "features/income/presentation/income_page.h"
#include "features/member/presentation/member_page.h"
#include "features/notebooks/presentation/notebook_detail_page.h"
#include "features/notes/presentation/library/notes_library_page.h"
#include "features/notes/presentation/note_editor_page.h"
#include "features/profile/presentation/profile_tab_page.h"
#include "features/quickcapture/presentation/shoot_bubble.h"
#include "features/quiz/presentation/quiz_page.h"
#include "features/quiz/presentation/wrong_questions_page.h"
#include "features/reader/presentation/reader_page.h"
#include "features/settings/presentation/settings_page.h"
#include "features/study/presentation/cards_page.h"
#include "features/study/presentation/import_page.h"
#include "features/study/presentation/study_page.h"
#include "features/sync/presentation/sync_center_page.h"
#include "features/tablet/presentation/capture_page.h"
#include "features/vocabulary/presentation/official_words_page.h"
#include "features/vocabulary/presentation/vocabulary_book_page.h"
#include "features/vocabulary/presentation/vocabulary_graph_page.h"

#include <QLayout>

namespace kestrine {

namespace {

// Full-screen routes.

RoutePage buildCapturePage(const RouteState& state, const PageContext& context)
{
    // pathText looks a parameter up by name, so "notebookId" must be spelled as in this route's
    // pattern in appRoutes. The compiler does not check this, here or in the other builders that
    // call pathText.
    return adaptivePage(state, new CapturePage(context, pathText(state, "notebookId")));
}

RoutePage buildSplashPage(const RouteState& state, const PageContext&)
{
    // Nothing from the context is passed on, so this page gets no navigator or container from
    // here.
    return adaptivePage(state, new SplashPage());
}

RoutePage buildOnboardingLevelPage(const RouteState& state, const PageContext& context)
{
    return adaptivePage(state, new OnboardingLevelPage(context));
}

RoutePage buildNotebookDetailPage(const RouteState& state, const PageContext& context)
{
    // The id comes before the context here, but after it in CapturePage, NoteEditorPage and
    // NoteDetailPage: each constructor has its own order.
    return adaptivePage(state, new NotebookDetailPage(pathText(state, "notebookId"), context));
}

RoutePage buildTextImportPage(const RouteState& state, const PageContext& context)
{
    return adaptivePage(state, new TextImportPage(pathText(state, "notebookId"), context));
}

RoutePage buildReaderPage(const RouteState& state, const PageContext& context)
{
    // Not const, so that the id and the quote can be moved out of it; it is not read again after
    // the call.
    ReaderPageArguments arguments = readerPageArguments(state);
    return adaptivePage(
        state, new ReaderPage(std::move(arguments.documentId), arguments.offset, std::move(arguments.quote), context));
}

RoutePage buildImportPage(const RouteState& state, const PageContext& context)
{
    return adaptivePage(state, new ImportPage(pathText(state, "notebookId"), context));
}

RoutePage buildStudyPage(const RouteState& state, const PageContext& context)
{
    // Study, cards and quiz share the "documentId" parameter: "/documents/7/study" and
    // "/documents/7/quiz" both give their page the id "7".
    return adaptivePage(state, new StudyPage(pathText(state, "documentId"), context));
}

RoutePage buildDocumentCardsPage(const RouteState& state, const PageContext& context)
{
    return adaptivePage(state, new CardsPage(pathText(state, "documentId"), context));
}

RoutePage buildQuizPage(const RouteState& state, const PageContext& context)
{
    return adaptivePage(state, new QuizPage(pathText(state, "documentId"), context));
}

RoutePage buildAllCardsPage(const RouteState& state, const PageContext& context)
{
    // std::nullopt, and not an empty text, tells CardsPage that no document was named, since
    // "/cards" has no parameter to read.
    return adaptivePage(state, new CardsPage(std::nullopt, context));
}

RoutePage buildWrongQuestionsPage(const RouteState& state, const PageContext& context)
{
    return adaptivePage(state, new WrongQuestionsPage(context));
}

RoutePage buildOfficialWordsPage(const RouteState& state, const PageContext& context)
{
    return adaptivePage(state, new OfficialWordsPage(context));
}

RoutePage buildVocabularyGraphPage(const RouteState& state, const PageContext& context)
{
    // "/vocab-graph" has no path parameter, so the word has to come from the rest of the router's
    // state, which vocabularyGraphWord reads.
    return adaptivePage(state, new VocabularyGraphPage(vocabularyGraphWord(state), context));
}

RoutePage buildSyncCenterPage(const RouteState& state, const PageContext& context)
{
    // Serves both the full-screen "/sync" and "/profile/sync" in the profile branch, so the page
    // must work with and without the shell around it.
    return adaptivePage(state, new SyncCenterPage(context));
}

RoutePage buildMemberPage(const RouteState& state, const PageContext& context)
{
    // Also used twice, for "/member" above the shell and "/profile/member" within it.
    return adaptivePage(state, new MemberPage(context));
}

RoutePage buildIncomePage(const RouteState& state, const PageContext& context)
{
    return adaptivePage(state, new IncomePage(context));
}

RoutePage buildBookshelfPage(const RouteState& state, const PageContext& context)
{
    return adaptivePage(state, new BookshelfPage(context));
}

RoutePage buildBookReaderPage(const RouteState& state, const PageContext& context)
{
    BookReaderArguments arguments = bookReaderArguments(state);
    // Named by its number and place: a book of this machine is the reader's learner's.
    const locations::BookPlace place
        = arguments.onThisMachine ? locations::BookPlace::thisMachine : locations::BookPlace::service;
    return adaptivePage(state, new BookReaderPage(arguments.materialId, place, std::move(arguments.title), context));
}

RoutePage buildMaterialWebViewPage(const RouteState& state, const PageContext& context)
{
    // Held as a local value because it is tested first and moved second: isLocalFile must see the
    // material before either page takes it over.
    LearningMaterial material = materialWebViewArgument(state);
    // A file the learner imported has no address: it opens from its own copy.
    if (material_files::isLocalFile(material)) {
        return adaptivePage(state, new MaterialFilePage(std::move(material), context));
    }
    return adaptivePage(state, new MaterialWebViewPage(std::move(material), context));
}

RoutePage buildNotesLibraryPage(const RouteState& state, const PageContext& context)
{
    // The same page as the notes tab, but wrapped by adaptivePage and shown full screen, without
    // the shell's bars.
    return adaptivePage(state, new NotesLibraryPage(context));
}

RoutePage buildNoteEditorPage(const RouteState& state, const PageContext& context)
{
    // "/notes/42" gives the editor the id "42"; plain "/notes" is a tab of the shell and does not
    // come here.
    return adaptivePage(state, new NoteEditorPage(context, pathText(state, "docId")));
}

RoutePage buildNotePublishPage(const RouteState& state, const PageContext& context)
{
    const NotePublishArguments arguments = notePublishArguments(state);
    return adaptivePage(state, new NotePublishPage(context, arguments.title, arguments.description, arguments.content));
}

RoutePage buildNoteDetailPage(const RouteState& state, const PageContext& context)
{
    // The pattern names only ":noteId", so the tab to open is read from elsewhere in the state.
    const NoteDetailArguments arguments = noteDetailArguments(state);
    return adaptivePage(state, new NoteDetailPage(context, arguments.noteId, arguments.initialTab));
}

// The shell's branches.

QWidget* buildNotesTab(const RouteState&, const PageContext& context)
{
    // A tab's root is a bare widget without adaptivePage, because branchRoot takes a ViewBuilder.
    // The state is unused, as a tab's path has no parameters. No parent is given here, so the
    // caller has to place the widget.
    return new NotesLibraryPage(context);
}

QWidget* buildVocabularyTab(const RouteState&, const PageContext& context)
{
    return new VocabularyBookPage(context);
}

QWidget* buildCommunityTab(const RouteState&, const PageContext& context)
{
    return new CommunityFeedPage(context);
}

QWidget* buildHomeTab(const RouteState&, const PageContext& context)
{
    return new HomePage(context);
}

QWidget* buildProfileTab(const RouteState&, const PageContext& context)
{
    return new ProfilePage(context);
}

RoutePage buildSettingsPage(const RouteState& state, const PageContext& context)
{
    // Registered only in the profile branch. A push lays it over the pages already there, while go
    // leaves it as the branch's only page.
    return adaptivePage(state, new SettingsPage(context));
}

RoutePage buildLoginPage(const RouteState& state, const PageContext& context)
{
    // Belongs to the profile branch, so going to "/login" brings up the shell with branch 4 on
    // show.
    return adaptivePage(state, new LoginPage(context));
}

RoutePage buildRegisterPage(const RouteState& state, const PageContext& context)
{
    return adaptivePage(state, new RegisterPage(context));
}

QWidget* buildAppShell(NavigationShell* shell, const PageContext& context)
{
    // The shell gets the bubble as a function, so that it can build a new one at each visit to the
    // notes tab and need not know ShootBubble.
    return new AppShell(shell, context, &buildShootBubble);
}

// An entry carries one of two builders: here the third field, a PageBuilder, is set and the
// ViewBuilder stays empty. Full-screen routes have no name.
RouteEntry page(const char* path, PageBuilder builder)
{
    return RouteEntry { QString::fromUtf8(path), QString(), std::move(builder), {} };
}

// The reverse of page(): the PageBuilder stays empty and the ViewBuilder is set, so the tab's
// widget is not wrapped by adaptivePage.
RouteEntry branchRoot(const char* path, const char* name, ViewBuilder builder)
{
    return RouteEntry { QString::fromUtf8(path), QString::fromUtf8(name), {}, std::move(builder) };
}

// Named like a branch root but built as a page, so its builder goes through adaptivePage.
RouteEntry branchPage(const char* path, const char* name, PageBuilder builder)
{
    return RouteEntry { QString::fromUtf8(path), QString::fromUtf8(name), std::move(builder), {} };
}

} // namespace

QWidget* buildShootBubble(const PageContext& context)
{
    // Created without a parent; AppShell puts it under its content widget and deletes it when the
    // notes tab or the phone layout is left.
    return new ShootBubble(context);
}

RouteTable appRoutes()
{
    RouteTable table;
    // The text after each colon is the name its builder asks for, so rename both together.
    // sessionRedirect closes the two "/community/" paths to the local learner, and a new path with
    // that prefix would be closed as well.
    table.routes = {
        page("/notebooks/:notebookId/capture", buildCapturePage),
        page("/splash", buildSplashPage),
        page("/onboarding/level", buildOnboardingLevelPage),
        page("/notebooks/:notebookId", buildNotebookDetailPage),
        page("/notebooks/:notebookId/import/text", buildTextImportPage),
        page("/documents/:documentId/read", buildReaderPage),
        page("/notebooks/:notebookId/import", buildImportPage),
        page("/documents/:documentId/study", buildStudyPage),
        page("/documents/:documentId/cards", buildDocumentCardsPage),
        page("/documents/:documentId/quiz", buildQuizPage),
        page("/cards", buildAllCardsPage),
        page("/wrong", buildWrongQuestionsPage),
        page("/official-words", buildOfficialWordsPage),
        page("/vocab-graph", buildVocabularyGraphPage),
        page("/sync", buildSyncCenterPage),
        page("/member", buildMemberPage),
        page("/income", buildIncomePage),
        page("/bookshelf", buildBookshelfPage),
        page("/books/:materialId/read", buildBookReaderPage),
        page("/materials/:materialId/view", buildMaterialWebViewPage),
        page("/notes-library", buildNotesLibraryPage),
        page("/notes/:docId", buildNoteEditorPage),
        page("/community/publish", buildNotePublishPage),
        page("/community/note/:noteId", buildNoteDetailPage),
    };
    // A branch's index is its place in this list: 0 notes, 1 vocab, 2 community, 3 home, 4
    // profile. AppShell shows the capture bubble at index 0 and passes the index chosen in its
    // bars to goBranch, so a new order must also be made in shellNavItems.
    table.shell.branches = {
        ShellBranch { { branchRoot("/notes", "notes", buildNotesTab) } },
        ShellBranch { { branchRoot("/vocab", "vocab", buildVocabularyTab) } },
        ShellBranch { { branchRoot("/community", "community", buildCommunityTab) } },
        ShellBranch { { branchRoot("/home", "home", buildHomeTab) } },
        ShellBranch { {
            branchRoot("/profile", "profile", buildProfileTab),
            branchPage("/profile/settings", "profile-settings", buildSettingsPage),
            branchPage("/profile/member", "profile-member", buildMemberPage),
            branchPage("/profile/sync", "profile-sync", buildSyncCenterPage),
            branchPage("/login", "login", buildLoginPage),
            branchPage("/register", "register", buildRegisterPage),
        } },
    };
    table.shell.builder = buildAppShell;
    return table;
}

} // namespace kestrine
