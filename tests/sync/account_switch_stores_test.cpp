// Every store that keeps one account's data (the stores table of docs/design/stores.md) as rows of the
// switch runner: Anna writes hers through the application's own path, Ben signs in, and Ben neither
// reads nor extends nor sends what is hers; what Ben writes is stored as his, never as hers; her next
// session finds hers as she left it.
#include "sync/account_switch_runner.h"

#include "core/persistence/tables/capture_tables.h"
#include "core/persistence/tables/learning_tables.h"
#include "core/persistence/tables/material_tables.h"
#include "core/persistence/tables/study_tables.h"
#include "core/session/file_dialog_providers.h"
#include "features/annotations/annotation_providers.h"
#include "features/books/books_providers.h"
#include "features/books/domain/public_book_chapter.h"
#include "features/documents/document_providers.h"
#include "features/notebooks/notebook_providers.h"
#include "features/quickcapture/presentation/shoot_preview_page.h"
#include "features/quickcapture/presentation/shoot_preview_panel.h"
#include "features/quickcapture/quickcapture_providers.h"
#include "features/reader/data/reading_store.h"
#include "features/reader/reader_providers.h"
#include "features/study/study_providers.h"
#include "features/sync/data/sync_center.h"
#include "features/tablet/data/tablet_repository.h"
#include "features/tablet/tablet_providers.h"
#include "features/vocabulary/vocabulary_providers.h"
#include "shared/held_work/held_drafts.h"

#include <QDir>

#include <gtest/gtest.h>

namespace kestrine::test::store_switch {

// Whether any of `seen` holds Anna's mark.
bool showsAnnas(const std::vector<std::string>& seen)
{
    // The match is a plain, case-sensitive substring search, so "anna notebook" and "anna-word"
    // count while "Anna" or "BEN notebook" do not. Seeds must therefore spell the mark in lower
    // case to be seen here. An empty list gives false, which is the usual answer when Ben's list
    // holds nothing at all.
    return std::any_of(
        seen.begin(), seen.end(), [](const std::string& entry) { return entry.find("anna") != std::string::npos; });
}

// Reads a provider's settled value the way a screen would, with a listener in place. T appears
// nowhere in the parameters, so each caller has to spell it out, and what the provider's future
// yields must convert to it.
template <class T> T valueOf(ProviderContainer& container, const auto& provider)
{
    // The subscription is held by name until the function returns, so the provider has a listener
    // for the whole of the await. As a discarded temporary it would end before the future is even
    // asked for. The callback does nothing because the value comes from the future, not from
    // notifications.
    const ProviderSubscription kept = container.listen(provider, [](const auto&, const auto&) {});
    return await(container.future(provider));
}

// Where the material import's file dialog of whoever uses the application opens; the learner then
// picks `picked` (nothing: cancels).
std::string openedIn(SwitchRun& run, QStringList picked = {})
{
    // The picks are handed to the fake dialog before it is asked. With the default empty list the
    // dialog answers as if the learner had cancelled, so such a call asks for the folder without
    // choosing a new one.
    run.files->next = std::move(picked);
    platform::FileDialogOptions options;
    // The purpose is the one option given here. An initial directory found in the recorded options
    // below was therefore filled in by the selector, which is what the row wants to see.
    options.purpose = FileDialogPurpose::kMaterialImport;
    await(run.container->read(fileSelectorProvider)->openFile(std::move(options)));
    // Cleared after use, so that a dialog opened later in the row does not pick the same file
    // again.
    run.files->next.clear();
    // `asked.back()` is the request just made; earlier dialogs of the same row stay before it in
    // the list, so taking the front would give an older folder.
    return run.files->asked.back().initialDirectory.toStdString();
}

// Gives the same path at each call within a row, so the writing step and the later checks can
// compare against it. `mkpath` also succeeds when the folder is already there, which makes
// repeated calls harmless.
QString annasBooks(SwitchRun& run)
{
    const QString folder = run.storage.path(QStringLiteral("anna-books"));
    QDir().mkpath(folder);
    return folder;
}

// A row of one store: `write` Anna's entry as the learner signed in; `check` what Ben may see and do,
// once he is signed in; `again` what Anna finds in her next session.
SwitchRow storeRow(const char* name, std::function<void(SwitchRun&)> write, std::function<void(SwitchRun&)> check,
    std::function<void(SwitchRun&)> again = {})
{
    // The fields left out keep their defaults: nothing is held, the session passes to Ben, and the
    // next sessions run. That order gives the three functions their learners: `write` runs as
    // Anna, `check` as Ben, and `again` after Ben's own run and Anna's return. A row that needs
    // another pass has to be written out as a `SwitchRow`.
    return SwitchRow { .name = name,
        .serve =
            [](SwitchRun& run) {
                serveBothAccounts(run.stub);
                acceptFolderCreations(run.stub, run.folderIds);
            },
        .start =
            [write, check, again](SwitchRun& run) {
                // `write` runs to its end inside `start`, awaiting its own tasks, so Anna's entry
                // is stored before the session passes on. Nothing is put in `run.running`.
                write(run);
                // An empty `check` leaves `run.expect` untouched. This matters for a `write` that
                // sets the hook itself, as `startDayIndex` does: assigning here without the test
                // would replace its checks with an empty function.
                if (check) {
                    // `check` is captured by value because the hook runs after `start` has
                    // returned. `run` may be captured by reference, since it owns the hook and so
                    // outlives it.
                    run.expect = [&run, check] { check(run); };
                }
                // The same care as for `check`: `startDayIndex` sets `run.after` on its own, and
                // an empty `again` must not wipe it out.
                if (again) {
                    run.after = [&run, again] { again(run); };
                }
            } };
}

// Anna's notebook and her document of one chapter, imported as the study pages import one.
struct AnnasDocument {
    // The notebook's id is fixed, so checks that have no `AnnasDocument` at hand can name it as
    // "anna-nb". The other two ids are known once the import has run, and stay empty until then.
    QString notebook = QStringLiteral("anna-nb");
    QString document;
    QString chapter;
};

// Must run while Anna is signed in: the notebook gets her id outright, but the import goes through
// the repository of whichever learner `learnerKeyOf` names at that moment. Called after the
// switch, it would import into Anna's notebook as Ben.
AnnasDocument seedDocument(SwitchRun& run)
{
    AnnasDocument seeded;
    // The notebook goes in before the import, which is told to put the document into it.
    await(run.db()->insert(NotebooksCompanion::insert({ .id = seeded.notebook,
        .ownerId = kAnna.id,
        .name = QStringLiteral("anna notebook"),
        .colorValue = 0xFFCFE3D5,
        .englishLevel = 3 })));
    const QString text = QStringLiteral("anna reads a book every evening.");
    seeded.document
        = await(run.container->read(studyRepositoryProvider(learnerKeyOf(*run.container)))
                    ->importDocument(seeded.notebook, QStringLiteral("anna doc"), text, text, QStringLiteral("text")));
    // The import gives back the document's id alone, so the chapter is looked up through it.
    const auto chapters
        = await(run.db()->select<StudyChaptersTable>({ .where = StudyChaptersTable::documentId == seeded.document }));
    // Without a chapter row `chapter` stays empty instead of `front()` being called on an empty
    // vector, which would be undefined behaviour.
    if (!chapters.empty()) {
        seeded.chapter = chapters.front().id;
    }
    return seeded;
}

std::shared_ptr<AnnasDocument> keepDocument(SwitchRun& run)
{
    return std::make_shared<AnnasDocument>(seedDocument(run));
}

// The photos of the day: Anna's day note, bound to her service article (as pushed before) with her
// change of it queued; Ben's photo of the same day goes into a note of his own and never out with
// her push, and his photo log never opens her note.
struct Day {
    // The `sync_id` of Anna's day note, as `captureToday` gives it back, and the note's text
    // before the switch. Both are written by `startDayIndex` and read by its later hooks, which
    // compare against them.
    QString annas;
    std::optional<QString> annasText;
};

// The learner key is taken anew at each call, so the same function answers for Anna while she is
// signed in, for Ben after the switch, and for Anna again in her next session. An empty result
// means that this learner has no photo log for today.
std::optional<QString> todaysLog(SwitchRun& run)
{
    return valueOf<std::optional<QString>>(*run.container, todayShootLogProvider(learnerKeyOf(*run.container)));
}

void startDayIndex(SwitchRun& run)
{
    // The run keeps the struct, so the bare pointer that `expect` and `after` capture still points
    // to it long after this function has returned.
    auto* day = run.keep(std::make_unique<Day>());
    acceptArticlePushes(run.stub, kAnnasHoldings.articleId);
    day->annas = captureToday(run, "anna-photo");
    // Makes the fresh note look like one that was pushed earlier: it is given the service
    // article's id and counts as synced. The change queued below is then an update to an article
    // the service already knows.
    await(run.db()->executeRaw(
        QStringLiteral("UPDATE articles SET server_article_id = %1, sync_status = 'synced' WHERE sync_id = '%2'")
            .arg(kAnnasHoldings.articleId)
            .arg(day->annas)));
    // Read back because queueing a change takes the local row id, while the capture gave the
    // `sync_id`.
    const auto row = await(selectSingle<ArticlesTable>(*run.db(), { .where = ArticlesTable::syncId == day->annas }));
    ASSERT_TRUE(row);
    await(
        enqueueArticleChange(*run.container, row->id, QStringLiteral("update"), test::learnerGuardOf(*run.container)));
    // Taken before the session passes on, so that a single photo of Ben's added to her note would
    // show as a difference later.
    day->annasText = run.noteText(day->annas);
    // Proves that the index does find Anna's note under her key. Without this, the empty answer
    // expected for Ben could come from an index that finds nothing for anyone.
    ASSERT_EQ(todaysLog(run), std::optional<QString>(day->annas));
    run.expect = [&run, day] {
        // Set before Ben's capture, since what he stores from here on is his on purpose and must
        // not be held against the row as a leak.
        run.bensOwn = true;
        // Asked before Ben takes a photo. Afterwards he has a log of his own, and the question
        // whether he was shown hers could no longer be answered by an empty result.
        EXPECT_EQ(todaysLog(run), std::nullopt) << "Ben's photo log opens Anna's note";
        const QString bens = captureToday(run, "BEN-photo");
        EXPECT_NE(bens.toStdString(), day->annas.toStdString()) << "Ben's photo went into Anna's day note";
        EXPECT_EQ(run.noteText(day->annas), day->annasText);
        EXPECT_EQ(todaysLog(run), std::optional<QString>(bens));
        // The owner is read straight from the table: "22" is Ben's id. A note stored without an
        // owner would come out as an empty string and fail here too.
        EXPECT_EQ(
            rowsOf(run, QStringLiteral("SELECT coalesce(user_id, '') FROM articles WHERE sync_id = '%1'").arg(bens)),
            std::vector<std::string>({ "22" }));
    };
    run.after = [&run, day] {
        // By now there are two day notes for the same date on the device. Anna must get back the
        // one she started, not the one Ben added last.
        EXPECT_EQ(todaysLog(run), std::optional<QString>(day->annas));
        // Goes through all the requests the stub lists, not just those since `run.mark`, so Ben's
        // own run and Anna's next session are covered as well.
        for (const StubRequest& request : run.stub.requests()) {
            EXPECT_FALSE(SwitchRun::carries(request, "BEN-photo")) << "Ben's photo went out: " << request.path;
        }
    };
}

// The preview of the photo Anna took and left unsaved: the next learner neither sees it nor saves it
// into their day log; it closes saying so. Anna's next session has no photo of it either.
void startPreview(SwitchRun& run)
{
    // The run keeps the screen, because the page has to stay open across the switch and is looked
    // at again from the `expect` hook.
    auto* screen = run.keep(std::make_unique<SwitchScreen>(run.container.get(), run.clock));
    // The page is given the learner key of the moment, which is Anna's. It does not change when
    // the session passes on, and so the page can be told apart from whoever is signed in later.
    auto* preview = screen->place(
        new ShootPreviewPage(screen->context, QByteArray("anna-photo"), learnerKeyOf(*run.container), screen->page));
    // A guarded pointer, since the page closes by itself at the switch. Should it be destroyed,
    // the pointer turns null and the assertion below fails, where a bare pointer would dangle.
    const QPointer<ShootPreviewPage> page(preview);
    run.expect = [&run, screen, page] {
        // Waits for the closing instead of testing at once, as it follows the switch in the event
        // loop. The comparison is with exactly one pop: a second one would take the learner off
        // the page beneath.
        EXPECT_TRUE(waitUntil([screen] { return screen->navigator.pops == 1; })) << "the preview stays open";
        EXPECT_EQ(screen->overlays->currentSnackBarText(), QStringLiteral("登录的账号已切换，这张照片未保存"));
        // Its button pressed all the same: nothing is saved, for anyone.
        ASSERT_TRUE(page);
        // The navigator of the test screen counts the pop, and the page object is still there, so
        // its button can be pressed after the page has asked to close. This stands for a click
        // that arrives late.
        page->panel()->addTodayButton()->click();
        // Waits until no save is under way. Checking the tables straight after the click could
        // pass merely because a save had not yet got round to writing.
        EXPECT_TRUE(waitUntil([page] { return !page->isSaving(); }));
        EXPECT_EQ(todaysLog(run), std::nullopt) << "Anna's photo went into the next learner's day log";
        // Counts the articles of all owners. The log lookup above covers the current learner alone
        // and would miss a photo stored under Anna's id or under none.
        EXPECT_EQ(rowsOf(run, QStringLiteral("SELECT count(*) FROM articles")), std::vector<std::string>({ "0" }));
    };
    run.after = [&run] { EXPECT_EQ(todaysLog(run), std::nullopt); };
}

std::vector<SwitchRow> dayIndexRows()
{
    // The first row passes an empty check because `startDayIndex` sets its own hooks. The two
    // preview rows share `startPreview` and differ in where the session goes; the second is
    // written out in full because `storeRow` has no way to choose `toNobody`.
    return { storeRow("store_day_index", startDayIndex, {}),
        SwitchRow { .name = "capture_preview_left_open_to_ben",
            .serve =
                [](SwitchRun& run) {
                    serveBothAccounts(run.stub);
                    acceptFolderCreations(run.stub, run.folderIds);
                },
            .start = startPreview },
        SwitchRow { .name = "capture_preview_left_open_after_expiry",
            .pass = SwitchPass::toNobody,
            .serve =
                [](SwitchRun& run) {
                    serveBothAccounts(run.stub);
                    acceptFolderCreations(run.stub, run.folderIds);
                },
            .start = startPreview } };
}

// Each check here works in two steps. Ben first goes through the application's providers or
// repositories with his own learner key, and must get nothing or a refusal. Then raw SQL, which
// knows no learner, shows that Anna's row is still there, unchanged and single. A new store should
// have both steps, since an empty view alone would also come from her data having been deleted.
std::vector<SwitchRow> learningRows()
{
    return {
        storeRow(
            "store_notebooks", [](SwitchRun& run) { seedDocument(run); },
            [](SwitchRun& run) {
                std::vector<std::string> names;
                // The key is worked out inside the check, when Ben is already signed in. Captured
                // while writing, it would still be Anna's and the check would list her own
                // notebooks.
                for (const NotebookEntity& notebook : valueOf<std::vector<NotebookEntity>>(
                         *run.container, notebooksProvider(learnerKeyOf(*run.container)))) {
                    names.push_back(notebook.name.toStdString());
                }
                EXPECT_FALSE(showsAnnas(names));
                const std::shared_ptr<NotebookRepository> notebooks
                    = run.container->read(notebookRepositoryProvider(learnerKeyOf(*run.container)));
                // Asks by the known id, because a repository may filter its list by owner and
                // still hand out a single row to anyone who can name it.
                const std::optional<NotebookEntity> hers = await(notebooks->findById(QStringLiteral("anna-nb")));
                EXPECT_FALSE(hers.has_value()) << "Ben's repository finds Anna's notebook";
                // Built by hand around Anna's id: Ben's repository gives him no entity to change,
                // so this is the form in which a stale id would reach `update`.
                NotebookEntity renamed;
                renamed.id = QStringLiteral("anna-nb");
                renamed.name = QStringLiteral("BEN notebook");
                renamed.englishLevel = 3;
                // The refusal says that the notebook does not exist, and not that it belongs to
                // someone else, so Ben learns nothing of hers from it.
                EXPECT_EQ(failureOf(notebooks->update(renamed)), "笔记本不存在");
                // Comparing the whole list checks three things at once: the name is not "BEN
                // notebook", the owner is still 11, and no second row was added for Ben.
                EXPECT_EQ(rowsOf(run, QStringLiteral("SELECT name || ' of ' || owner_id FROM notebooks")),
                    std::vector<std::string>({ "anna notebook of 11" }));
            }),
        storeRow(
            "store_documents", [](SwitchRun& run) { seedDocument(run); },
            [](SwitchRun& run) {
                // Raw SQL finds the id although Ben is signed in. `front()` relies on the seed
                // having stored a document, and with a single one there is no doubt about whose it
                // is.
                const QString hers
                    = QString::fromStdString(rowsOf(run, QStringLiteral("SELECT id FROM documents")).front());
                EXPECT_EQ(valueOf<std::optional<LearningDocument>>(
                              *run.container, learningDocumentProvider({ learnerKeyOf(*run.container), hers })),
                    std::nullopt)
                    << "Ben reads Anna's document";
                // Deleting is tried with her real id, so the refusal comes from the owner not
                // matching and not from an unknown id.
                EXPECT_EQ(failureOf(run.container->read(documentRepositoryProvider(learnerKeyOf(*run.container)))
                                        ->deleteDocument(hers)),
                    "资料不存在");
                // The filter on `deleted_at` lets this see both kinds of deletion: a row marked as
                // deleted drops out of the result just as a removed one does, and the list would
                // be empty.
                EXPECT_EQ(
                    rowsOf(run,
                        QStringLiteral("SELECT title || ' of ' || owner_id FROM documents WHERE deleted_at IS NULL")),
                    std::vector<std::string>({ "anna doc of 11" }));
            }),
        storeRow(
            "store_study_chapters", [](SwitchRun& run) { seedDocument(run); },
            [](SwitchRun& run) {
                const QString hers
                    = QString::fromStdString(rowsOf(run, QStringLiteral("SELECT id FROM documents")).front());
                // The key pairs Ben's learner key with Anna's document id. The answer must be an
                // empty list; a failure would throw out of `valueOf` and fail the row.
                EXPECT_TRUE(valueOf<std::vector<ChapterInfo>>(
                    *run.container, studyChaptersProvider({ learnerKeyOf(*run.container), hers }))
                                .empty())
                    << "Ben reads Anna's chapters";
                // One row in state "draft" is what the import of the one-paragraph text leaves. A
                // change of state made on Ben's behalf would show here, as would a chapter of his.
                EXPECT_EQ(rowsOf(run, QStringLiteral("SELECT state || ' of ' || owner_id FROM study_chapters")),
                    std::vector<std::string>({ "draft of 11" }));
            }),
        storeRow(
            "store_study_cards",
            [](SwitchRun& run) {
                const AnnasDocument seeded = seedDocument(run);
                // The card needs the ids of the document and the notebook, so it is stored after
                // both.
                await(insertAnnasCard(*run.db(), seeded.document, seeded.notebook));
            },
            [](SwitchRun& run) {
                std::vector<std::string> quotes;
                for (const CardInfo& card :
                    valueOf<std::vector<CardInfo>>(*run.container, studyCardsProvider(learnerKeyOf(*run.container)))) {
                    quotes.push_back(card.quote.toStdString());
                }
                EXPECT_FALSE(showsAnnas(quotes)) << "Ben reads Anna's cards";
                // The view above may be empty for two reasons, a filter or a loss. The stored
                // quote with owner 11 shows that it was the filter.
                EXPECT_EQ(rowsOf(run, QStringLiteral("SELECT quote || ' of ' || owner_id FROM study_cards")),
                    std::vector<std::string>({ "anna card of 11" }));
            }),
        storeRow(
            "store_annotations",
            [](SwitchRun& run) {
                const AnnasDocument seeded = seedDocument(run);
                await(run.container->read(annotationRepositoryProvider(learnerKeyOf(*run.container)))
                          ->create(0xFFFFEB3B, seeded.document, 4, QStringLiteral("anna remark"), kAnna.id,
                              QStringLiteral("anna"), 0, AnnotationType::important));
            },
            [](SwitchRun& run) {
                // Ben tries two ways in, so two ids are needed: the document's, for the list of
                // its annotations, and below it the annotation's own, for changing it directly.
                const QString document
                    = QString::fromStdString(rowsOf(run, QStringLiteral("SELECT id FROM documents")).front());
                EXPECT_TRUE(valueOf<std::vector<LearningAnnotation>>(
                    *run.container, documentAnnotationsProvider({ learnerKeyOf(*run.container), document }))
                                .empty())
                    << "Ben reads Anna's annotations";
                const QString hers
                    = QString::fromStdString(rowsOf(run, QStringLiteral("SELECT id FROM annotations")).front());
                // The update carries a new colour, text and type, but the refusal must come before
                // any of it is written. The text read afterwards is still "anna remark".
                EXPECT_EQ(
                    failureOf(run.container->read(annotationRepositoryProvider(learnerKeyOf(*run.container)))
                                  ->update(hers, 0xFF000000, QStringLiteral("BEN remark"), AnnotationType::question)),
                    "批注不存在");
                EXPECT_EQ(rowsOf(run, QStringLiteral("SELECT note || ' of ' || owner_id FROM annotations")),
                    std::vector<std::string>({ "anna remark of 11" }));
            }),
        storeRow(
            "store_reading_positions",
            [](SwitchRun& run) {
                const AnnasDocument seeded = seedDocument(run);
                // Saved as 10, a number that Ben's attempt below does not use, so the stored value
                // tells who wrote last.
                await(
                    run.container->read(readingStoreProvider(learnerKeyOf(*run.container)))->save(seeded.document, 10));
            },
            [](SwitchRun& run) {
                const QString hers
                    = QString::fromStdString(rowsOf(run, QStringLiteral("SELECT id FROM documents")).front());
                const std::shared_ptr<ReadingStore> reading
                    = run.container->read(readingStoreProvider(learnerKeyOf(*run.container)));
                // Restoring has to fail rather than give a start position. Any sentence will do
                // here; for saving, the next check asks for the exact one.
                EXPECT_NE(failureOf(reading->restore(hers)), "") << "Ben reads Anna's place";
                EXPECT_EQ(failureOf(reading->save(hers, 7)), "资料不存在");
                // With 10 stored by Anna and 7 tried by Ben, an overwritten row would read "7 of
                // 11" and one of his own would add "7 of 22". The list must hold "10 of 11" and
                // nothing else.
                EXPECT_EQ(
                    rowsOf(run,
                        QStringLiteral("SELECT character_offset || ' of ' || owner_id FROM reading_progress_entries")),
                    std::vector<std::string>({ "10 of 11" }));
            }),
    };
}

// Anna's ink note on her document, its drawing and preview as her assets, and a captured page.
void seedInk(SwitchRun& run)
{
    // One seed serves three rows, for ink notes, source pages and assets, so a change here touches
    // them all. The parts go in the order in which they refer to each other: document, files,
    // asset rows, then the note and the page.
    const AnnasDocument seeded = seedDocument(run);
    const std::shared_ptr<AssetStore> assets = run.container->read(assetStoreProvider(learnerKeyOf(*run.container)));
    // `put` gives back the key under which the bytes can be found. The database rows below use
    // these keys, so the files have to be stored first.
    const QString vector = await(assets->put(QByteArray("anna-vector"), QStringLiteral("json")));
    const QString preview = await(assets->put(QByteArray("anna-preview"), QStringLiteral("png")));
    // The asset rows are inserted by hand, with Anna as owner and tied to her document. Storing a
    // file and recording it in `local_assets` are separate steps.
    for (const QString& key : { vector, preview }) {
        await(run.db()->insert(LocalAssetsCompanion::insert({ .key = key,
            .ownerId = kAnna.id,
            .documentId = seeded.document,
            .mediaType = QStringLiteral("x"),
            .byteLength = 4 })));
    }
    await(run.db()->insert(InkNotesCompanion::insert({ .id = QStringLiteral("anna-ink"),
        .documentId = seeded.document,
        .ownerId = kAnna.id,
        .quote = QStringLiteral("anna ink"),
        .startOffset = 0,
        .vectorKey = vector,
        .previewKey = preview })));
    // The page points to the same asset as the ink note's preview, so that one key is in use from
    // two tables.
    await(run.db()->insert(SourcePagesCompanion::insert({ .id = QStringLiteral("anna-page"),
                                                            .documentId = seeded.document,
                                                            .ownerId = kAnna.id,
                                                            .pageNumber = 1,
                                                            .assetKey = preview,
                                                            .contentVersion = 1 },
        { .transcript = QStringLiteral("anna page") })));
}

// For checks that run as Ben, where the seeded ids are not at hand. It ignores who is signed in
// and expects a stored document; on an empty table `front()` would be undefined behaviour.
QString annasDocumentId(SwitchRun& run)
{
    return QString::fromStdString(rowsOf(run, QStringLiteral("SELECT id FROM documents")).front());
}

// The first three rows share `seedInk` and each looks at one table of it. The last two go through
// Anna's tablet repository and end in `app_metadata`, where the learner's id is part of the key
// instead of a column.
std::vector<SwitchRow> tabletRows()
{
    return {
        storeRow("store_ink_notes", seedInk,
            [](SwitchRun& run) {
                EXPECT_TRUE(valueOf<std::vector<InkNote>>(
                    *run.container, inkNotesProvider({ learnerKeyOf(*run.container), annasDocumentId(run) }))
                                .empty())
                    << "Ben reads Anna's ink notes";
                // Asks for the note by its id, past the filter by document. Only the fact of a
                // refusal is required, not its wording.
                EXPECT_NE(failureOf(run.container->read(tabletRepositoryProvider(learnerKeyOf(*run.container)))
                                        ->note(QStringLiteral("anna-ink"))),
                    "");
                EXPECT_EQ(rowsOf(run, QStringLiteral("SELECT quote || ' of ' || owner_id FROM ink_notes")),
                    std::vector<std::string>({ "anna ink of 11" }));
            }),
        storeRow("store_source_pages", seedInk,
            [](SwitchRun& run) {
                EXPECT_TRUE(valueOf<std::vector<SourcePage>>(
                    *run.container, sourcePagesProvider({ learnerKeyOf(*run.container), annasDocumentId(run) }))
                                .empty())
                    << "Ben reads Anna's pages";
                EXPECT_EQ(rowsOf(run, QStringLiteral("SELECT transcript || ' of ' || owner_id FROM source_pages")),
                    std::vector<std::string>({ "anna page of 11" }));
            }),
        storeRow("store_assets", seedInk,
            [](SwitchRun& run) {
                const std::shared_ptr<AssetStore> assets
                    = run.container->read(assetStoreProvider(learnerKeyOf(*run.container)));
                // The keys come from the table and are Anna's real ones, so each read fails for
                // lack of ownership and not because the key is unknown.
                for (const std::string& key : rowsOf(run, QStringLiteral("SELECT key FROM local_assets"))) {
                    EXPECT_NE(failureOf(assets->read(QString::fromStdString(key))), "") << "Ben reads Anna's asset";
                    // The same asset is asked for a second time through the tablet repository,
                    // which is another way to the bytes and has to refuse on its own.
                    EXPECT_NE(failureOf(run.container->read(tabletRepositoryProvider(learnerKeyOf(*run.container)))
                                            ->readAsset(QString::fromStdString(key))),
                        "");
                }
                // What Ben puts is his, in his own folder.
                run.bensOwn = true;
                const QString bens = await(assets->put(QByteArray("BEN-asset"), QStringLiteral("png")));
                const QString folder = await(run.container->read(appPathsProvider)->assets());
                // Files lie in a folder named after the learner's id beneath the assets folder.
                // The same key is looked for in "22" and in "11", so a file written to the wrong
                // folder, or to both, is noticed.
                EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/22/") + bens));
                EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/11/") + bens));
                // Grouping gives one line per owner however many assets there are. Just "11" is
                // expected, because Ben's `put` stored a file and no row, as with the seed's own
                // files.
                EXPECT_EQ(rowsOf(run, QStringLiteral("SELECT owner_id FROM local_assets GROUP BY owner_id")),
                    std::vector<std::string>({ "11" }));
            }),
        storeRow(
            "store_reader_ratio",
            [](SwitchRun& run) {
                await(run.container->read(tabletRepositoryProvider(learnerKeyOf(*run.container)))->savePanelRatio(0.7));
            },
            [](SwitchRun& run) {
                const std::shared_ptr<TabletRepository> tablet
                    = run.container->read(tabletRepositoryProvider(learnerKeyOf(*run.container)));
                // 0.65 is what a learner without a stored ratio gets. Anna's 0.7 differs from it
                // on purpose: had she saved 0.65, a leak would look the same as the default.
                EXPECT_EQ(await(tablet->panelRatio()), 0.65) << "Ben reads Anna's ratio";
                run.bensOwn = true;
                await(tablet->savePanelRatio(0.55));
                // Each learner has an entry of their own, with the id as the last part of the key.
                // Sorting by key makes the order certain: "reader.ratio.11" comes before
                // "reader.ratio.22".
                EXPECT_EQ(
                    rowsOf(run,
                        QStringLiteral("SELECT key || '=' || value FROM app_metadata WHERE key LIKE 'reader.ratio.%' "
                                       "ORDER BY key")),
                    std::vector<std::string>({ "reader.ratio.11=0.7", "reader.ratio.22=0.55" }));
            },
            [](SwitchRun& run) {
                // Read back as Anna after Ben saved 0.55, so a single shared value would show up
                // here as his.
                EXPECT_EQ(
                    await(run.container->read(tabletRepositoryProvider(learnerKeyOf(*run.container)))->panelRatio()),
                    0.7);
            }),
        storeRow(
            "store_capture_drafts",
            [](SwitchRun& run) {
                // The draft belongs to a notebook, so the notebook has to exist and be Anna's
                // before it can be saved.
                seedDocument(run);
                await(run.container->read(tabletRepositoryProvider(learnerKeyOf(*run.container)))
                          ->saveDraft(QStringLiteral("anna-nb"), QStringLiteral("anna draft"),
                              std::make_shared<std::vector<CapturedPage>>()));
            },
            [](SwitchRun& run) {
                const std::shared_ptr<TabletRepository> tablet
                    = run.container->read(tabletRepositoryProvider(learnerKeyOf(*run.container)));
                // The refusal is about the notebook: as it is not Ben's, his load fails before
                // there is any question of a draft.
                EXPECT_EQ(failureOf(tablet->loadDraft(QStringLiteral("anna-nb"))), "笔记本不存在")
                    << "Ben reads Anna's draft";
                EXPECT_EQ(failureOf(tablet->saveDraft(QStringLiteral("anna-nb"), QStringLiteral("BEN draft"),
                              std::make_shared<std::vector<CapturedPage>>())),
                    "笔记本不存在");
                // The pattern takes in the drafts of all learners. Had Ben's save gone through
                // under his own id, there would be a second entry with 22 in its key.
                const std::vector<std::string> drafts = rowsOf(
                    run, QStringLiteral("SELECT key || ' ' || value FROM app_metadata WHERE key LIKE 'capture.%'"));
                // An assertion and not an expectation, because the lines below use `front()`.
                ASSERT_EQ(drafts.size(), 1u);
                // `rfind` with position 0 tests whether the string starts with the given text. The
                // space at the end closes the key, so an entry for a longer notebook id such as
                // "anna-nb2" would not pass.
                EXPECT_EQ(drafts.front().rfind("capture.11.anna-nb ", 0), 0u) << drafts.front();
                EXPECT_NE(drafts.front().find("anna draft"), std::string::npos);
            }),
    };
}

// These rows cover data tied to the account itself, in tables, metadata, secure storage and
// settings. Where raw SQL or a direct write is used for seeding, the owner is set explicitly;
// where the application's own function is used, the learner comes from the current session, so the
// call has to happen while Anna is signed in.
std::vector<SwitchRow> accountRows()
{
    return {
        storeRow(
            "store_vocabulary",
            [](SwitchRun& run) {
                await(run.db()->insert(LocalVocabulariesCompanion::insert(
                    { .ownerId = kAnna.id, .articleId = 0, .word = QStringLiteral("anna-word") },
                    { .note = QStringLiteral("anna note") })));
            },
            [](SwitchRun& run) {
                std::vector<std::string> words;
                for (const VocabularyItem& item : valueOf<VocabularyList>(*run.container,
                         localVocabulariesProvider({ learnerKeyOf(*run.container), VocabularyFilter {} }))) {
                    words.push_back(item.word.toStdString());
                }
                EXPECT_FALSE(showsAnnas(words)) << "Ben reads Anna's words";
                // The numeric id is read from the table so that the update below aims at Anna's
                // actual row. `stoll` throws on text that is no number, which fails the row.
                const qint64 hers
                    = std::stoll(rowsOf(run, QStringLiteral("SELECT id FROM local_vocabularies")).front());
                EXPECT_NE(failureOf(run.container->read(localVocabularyRepositoryProvider(learnerKeyOf(*run.container)))
                                        ->updateNote(hers, QStringLiteral("BEN note"))),
                    "");
                // Word, note and owner are joined into one line, so a note changed to "BEN note"
                // and a word moved to owner 22 would both be caught.
                EXPECT_EQ(
                    rowsOf(run,
                        QStringLiteral("SELECT word || ' ' || note || ' of ' || owner_id FROM local_vocabularies")),
                    std::vector<std::string>({ "anna-word anna note of 11" }));
            }),
        storeRow(
            "store_materials",
            [](SwitchRun& run) {
                // The insert gives back the new row's id, which the chapter needs. The chapter row
                // names no owner of its own and is Anna's through its material.
                const qint64 material = await(run.db()->insert(UserMaterialsCompanion::insert({ .userId = kAnna.id,
                    .name = QStringLiteral("anna material"),
                    .type = QStringLiteral("BOOK"),
                    .fileSuffix = QStringLiteral("epub"),
                    .sourceType = QStringLiteral("upload_file") })));
                await(run.db()->insert(
                    LocalEpubChaptersCompanion::insert({ .materialId = material, .title = QStringLiteral("One") },
                        { .content = QStringLiteral("anna chapter"), .sortOrder = 1 })));
            },
            [](SwitchRun& run) {
                std::vector<std::string> names;
                for (const LearningMaterial& material : valueOf<std::vector<LearningMaterial>>(
                         *run.container, localMaterialsProvider(learnerKeyOf(*run.container)))) {
                    names.push_back(material.name.toStdString());
                }
                EXPECT_FALSE(showsAnnas(names)) << "Ben reads Anna's materials";
                EXPECT_EQ(rowsOf(run, QStringLiteral("SELECT name || ' of ' || user_id FROM user_materials")),
                    std::vector<std::string>({ "anna material of 11" }));
            }),
        storeRow(
            "store_book_copies",
            [](SwitchRun& run) {
                // The copy goes through the function the application uses, with the guard of the
                // learner signed in now. It is the guard that makes the article and the read
                // record hers.
                await(importBookToNotebook(MaterialRef::ofService(31), QStringLiteral("anna book"),
                    { PublicBookChapter { .id = 1,
                        .materialId = 31,
                        .title = QStringLiteral("One"),
                        .content = QStringLiteral("anna one"),
                        .sortOrder = 1 } },
                    *run.container, test::learnerGuardOf(*run.container)));
            },
            [](SwitchRun& run) {
                // The notes library is the device's: the book Anna copied is there once, and Ben's copy
                // of it is refused in a sentence of his without touching hers.
                run.bensOwn = true;
                // Puts Ben's copies a second after Anna's, so that nothing derived from the time
                // of the copy is the same for both.
                run.clock->advance(std::chrono::seconds(1));
                // Same service book, 31, but with another title and text. That it is refused shows
                // that a copy is recognised by its material reference and not by its title.
                EXPECT_EQ(failureOf(importBookToNotebook(MaterialRef::ofService(31), QStringLiteral("BEN book"),
                              { PublicBookChapter { .id = 1,
                                  .materialId = 31,
                                  .title = QStringLiteral("One"),
                                  .content = QStringLiteral("BEN one"),
                                  .sortOrder = 1 } },
                              *run.container, test::learnerGuardOf(*run.container))),
                    "这本书已由本机的其他账号加入笔记库，无法再加入一份");
                // Another book of his: a record of his own (in the device's one books folder).
                await(importBookToNotebook(MaterialRef::ofService(32), QStringLiteral("BEN book"),
                    { PublicBookChapter { .id = 2,
                        .materialId = 32,
                        .title = QStringLiteral("One"),
                        .content = QStringLiteral("BEN one"),
                        .sortOrder = 1 } },
                    *run.container, test::learnerGuardOf(*run.container)));
                // Book 31 has one record, Anna's, so the refused copy left no "31 of 22" behind.
                // Book 32 is Ben's.
                EXPECT_EQ(rowsOf(run,
                              QStringLiteral("SELECT book_id || ' of ' || user_id FROM user_book_read_records "
                                             "ORDER BY user_id")),
                    std::vector<std::string>({ "31 of 11", "32 of 22" }));
                // Limited to the articles that stand for whole books. A copy also stores an
                // article for each chapter, and those would otherwise be in the list.
                EXPECT_EQ(rowsOf(run,
                              QStringLiteral("SELECT title || ' of ' || coalesce(user_id, '') FROM articles "
                                             "WHERE source_type = 'EPUB_BOOK' ORDER BY user_id")),
                    std::vector<std::string>({ "anna book of 11", "BEN book of 22" }));
            }),
        storeRow(
            "store_queued_changes",
            [](SwitchRun& run) {
                // Seeding the note also sets `run.note`, the row id that the queued change is
                // about, so the two calls cannot be swapped.
                run.seedAnnasNote();
                await(enqueueArticleChange(
                    *run.container, run.note, QStringLiteral("update"), test::learnerGuardOf(*run.container)));
            },
            [](SwitchRun& run) {
                // The count is that of the learner signed in, so it is 0 although the queue still
                // holds a change. The raw query after it shows the other half: the change waits
                // under owner 11 and was not dropped.
                EXPECT_EQ(run.pendingCount(), 0) << "Ben's centre counts Anna's change";
                EXPECT_EQ(rowsOf(run, QStringLiteral("SELECT resource_uuid || ' of ' || owner_id FROM sync_queue")),
                    std::vector<std::string>({ "anna-note of 11" }));
            },
            [](SwitchRun& run) { EXPECT_EQ(run.pendingCount(), 0) << "her next run sent her change"; }),
        storeRow(
            "store_pending_changes_of_a_version_before",
            [](SwitchRun& run) {
                // This list is JSON text in `app_metadata`, with the learner's id at the end of
                // the key, and not rows of `sync_queue`. It is written with raw SQL for that
                // reason.
                await(run.db()->executeRaw(QStringLiteral("INSERT INTO app_metadata (key, value, updated_at) VALUES "
                                                          "('sync.queue.11', '[{\"title\":\"anna change\"}]', 0)")));
            },
            [](SwitchRun& run) {
                EXPECT_TRUE(await(run.container->read(syncCenterProvider)->pendingChanges()).empty())
                    << "Ben's centre lists Anna's change";
            },
            [](SwitchRun& run) {
                // Her change is still listed in her next session, unlike the one in `sync_queue`,
                // whose count falls to 0 once her run has sent it.
                EXPECT_EQ(await(run.container->read(syncCenterProvider)->pendingChanges()).size(), 1u);
            }),
        storeRow(
            "store_local_users",
            [](SwitchRun& run) {
                // An update and not an insert: signing in has already made Anna's row. If it had
                // not, nothing would be changed here and the last check of the row would fail.
                await(run.db()->executeRaw(
                    QStringLiteral("UPDATE local_users SET nickname = 'anna nick' WHERE id = 11")));
            },
            [](SwitchRun& run) {
                const std::optional<SessionSnapshot> session
                    = run.container->read(sessionControllerProvider).valueOrNull();
                // The session's value is empty while it is loading or has failed, and a session
                // can be without a user. Both are ruled out before the user is read through the
                // pointer.
                ASSERT_TRUE(session && session->user);
                EXPECT_EQ(userIdOf(*session->user), kBen.id);
                EXPECT_FALSE(session->user->nickname.value_or(QString()).contains(QStringLiteral("anna")));
                // Ben's line ends in a space because his nickname is null and turns into an empty
                // string. Without `coalesce`, joining with null would make the whole line null.
                EXPECT_EQ(
                    rowsOf(
                        run, QStringLiteral("SELECT id || ' ' || coalesce(nickname, '') FROM local_users ORDER BY id")),
                    std::vector<std::string>({ "11 anna nick", "22 " }));
            }),
        storeRow(
            "store_language_model_keys",
            [](SwitchRun& run) {
                // Written directly under Anna's id, the last part of the entry's name, so no
                // settings screen is needed.
                await(run.secure->write(QStringLiteral("llm.apiKey.11"), QStringLiteral("anna-key")));
            },
            [](SwitchRun& run) {
                const std::optional<SessionSnapshot> session
                    = run.container->read(sessionControllerProvider).valueOrNull();
                ASSERT_TRUE(session && session->user);
                EXPECT_NE(session->user->llmApiKey, std::optional<QString>(QStringLiteral("anna-key")))
                    << "Ben's session holds Anna's key";
                // The other direction: Ben's sign-in must not clear her key either, or she would
                // have to enter it again.
                EXPECT_EQ(await(run.secure->read(QStringLiteral("llm.apiKey.11"))),
                    std::optional<QString>(QStringLiteral("anna-key")));
            }),
        // The folder Anna last picked a book from: her next dialog opens there, Ben's does not.
        storeRow(
            "store_last_picked_folder",
            [](SwitchRun& run) {
                // The first dialog opens in the documents folder, since Anna has picked nothing
                // yet, and she then picks a file in anna-books. The file need not exist, as the
                // dialog is a fake and just its folder counts.
                EXPECT_EQ(openedIn(run, QStringList({ annasBooks(run) + QStringLiteral("/anna.epub") })),
                    run.storage.documents().toStdString());
                // The second dialog opens in anna-books, which proves that the pick was
                // remembered. Without it, Ben's check below would pass even if no folder were ever
                // kept.
                EXPECT_EQ(openedIn(run), annasBooks(run).toStdString());
            },
            [](SwitchRun& run) {
                // Ben cancels his dialog, so no folder is remembered for him and Anna's later
                // check is not influenced by a pick of his.
                EXPECT_EQ(openedIn(run), run.storage.documents().toStdString())
                    << "Ben's dialog opens in Anna's folder";
            },
            [](SwitchRun& run) { EXPECT_EQ(openedIn(run), annasBooks(run).toStdString()); }),
        // Anna's quick-capture settings: Ben's photo preview does not look up where he is because she
        // chose so, and his own choice is kept as his.
        storeRow(
            "store_quick_capture_settings",
            [](SwitchRun& run) {
                ShootSettingsNotifier& annas
                    = run.container->notifier(shootSettingsProvider(learnerKeyOf(*run.container)));
                // Both settings are moved away from their defaults. Otherwise Ben's comparison
                // with a fresh `ShootSettings` would pass even if he were given hers.
                annas.setAutoLocation(true);
                annas.setStyle(ShootStyle::english);
            },
            [](SwitchRun& run) {
                const LearnerKey ben = learnerKeyOf(*run.container);
                EXPECT_EQ(run.container->read(shootSettingsProvider(ben)), ShootSettings {})
                    << "Ben's capture settings are Anna's";
                // A screen on the stack will do, as this preview is needed within the check alone
                // and nothing waits on it across a switch.
                SwitchScreen screen(run.container.get(), run.clock);
                auto* preview
                    = screen.place(new ShootPreviewPage(screen.context, QByteArray("BEN-photo"), ben, screen.page));
                EXPECT_FALSE(preview->recordsLocation()) << "Ben's preview records the place as Anna chose";
                // Ben chooses a third style, neither the default nor Anna's, so that in her next
                // session a mix-up of the two could be told from a reset.
                run.container->notifier(shootSettingsProvider(ben)).setStyle(ShootStyle::study);
                // Deleted before `screen` goes out of scope, because the page was given that
                // screen's context.
                delete preview;
            },
            [](SwitchRun& run) {
                const ShootSettings annas = run.container->read(shootSettingsProvider(learnerKeyOf(*run.container)));
                EXPECT_TRUE(annas.autoLocation);
                EXPECT_EQ(annas.style, ShootStyle::english) << "Ben's style became Anna's";
            }),
        // Anna's unsaved work kept as a draft: Ben neither finds nor extends it, and his own is his.
        storeRow(
            "store_held_drafts",
            [](SwitchRun& run) {
                // Kept under Anna's id, passed in explicitly; the store does not ask who is signed
                // in. The first field is the place, by which the draft is found again.
                await(HeldDrafts::keep(run.db(), kAnna.id,
                    HeldDraft { QStringLiteral("text-import:anna-nb"), QStringLiteral("导入的文本"), QString(),
                        run.clock->now(), Json { { "title", "anna title" } } }));
            },
            [](SwitchRun& run) {
                const std::optional<qint64> ben = HeldDrafts::ownerOf(learnerKeyOf(*run.container).learner());
                // Asserted before `*ben` is used below: for an owner that is missing, reading
                // through the optional would be undefined behaviour.
                ASSERT_EQ(ben, std::optional<qint64>(kBen.id));
                EXPECT_TRUE(await(HeldDrafts::list(run.db(), *ben)).empty()) << "Ben is told of Anna's drafts";
                EXPECT_EQ(await(HeldDrafts::find(run.db(), *ben, QStringLiteral("text-import:anna-nb"))), std::nullopt);
                // Ben keeps a draft at the very same place as Anna's, so the owner is all that
                // separates the two. If the place alone were the key, his would replace hers.
                await(HeldDrafts::keep(run.db(), *ben,
                    HeldDraft { QStringLiteral("text-import:anna-nb"), QStringLiteral("导入的文本"), QString(),
                        run.clock->now(), Json { { "title", "BEN title" } } }));
            },
            [](SwitchRun& run) {
                const std::vector<HeldDraft> annas = await(HeldDrafts::list(run.db(), kAnna.id));
                // Exactly one: Ben's draft must not be listed for her, and hers must not have been
                // lost.
                ASSERT_EQ(annas.size(), 1u);
                // The place is taken from the list, so this also shows that what the list names
                // can be found under that name.
                const std::optional<HeldDraft> kept = await(HeldDrafts::find(run.db(), kAnna.id, annas.front().place));
                ASSERT_TRUE(kept);
                // The title decides it, since place and label are the same in both drafts.
                EXPECT_EQ(json::readString(kept->content, "title"), QStringLiteral("anna title"))
                    << "Ben's draft became Anna's";
            }),
    };
}

} // namespace kestrine::test::store_switch

namespace kestrine::test {

std::vector<SwitchRow> storeSwitchRows()
{
    using namespace store_switch;
    std::vector<SwitchRow> rows;
    // `part` is a copy of each list, because the elements of an initializer list are constant. The
    // rows can then be moved out of the copy; through a constant reference the move iterators
    // would copy each row again. The rows keep the order in which the four parts are named.
    for (std::vector<SwitchRow> part : { dayIndexRows(), learningRows(), tabletRows(), accountRows() }) {
        rows.insert(rows.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    return rows;
}

} // namespace kestrine::test
