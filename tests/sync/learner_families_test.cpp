// Every family of one learner's data is held to its key: the member of the key a screen was handed
// before a member signed in, built (or built again) once she has, finds nothing of hers, where her
// own key finds what she holds; and once the session has passed on, nothing of the earlier stay's
// members is left (their watched queries stop).
#include "sync/account_sync_fixture.h"

#include "core/persistence/tables/capture_tables.h"
#include "core/persistence/tables/learning_tables.h"
#include "core/persistence/tables/material_tables.h"
#include "core/persistence/tables/study_tables.h"
#include "core/session/learner_watcher.h"
#include "features/annotations/annotation_providers.h"
#include "features/books/books_providers.h"
#include "features/community/community_providers.h"
#include "features/community/data/community_feed_cache.h"
#include "features/documents/document_providers.h"
#include "features/income/income_providers.h"
#include "features/member/member_providers.h"
#include "features/notebooks/notebook_providers.h"
#include "features/notes/notes_providers.h"
#include "features/quickcapture/quickcapture_providers.h"
#include "features/reader/data/reading_store.h"
#include "features/reader/reader_providers.h"
#include "features/study/study_providers.h"
#include "features/tablet/data/tablet_repository.h"
#include "features/tablet/tablet_providers.h"
#include "features/vocabulary/data/vocabulary_remote_service.h"
#include "features/vocabulary/vocabulary_providers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrine::test {
namespace {

// What Anna holds once she has signed in, every text of it marked "anna".
struct Hers {
    // The one id chosen here rather than handed back by a store, so it is also set in a Hers that
    // nobody has filled. The other members start empty or at 0 and get their values in
    // annaSignsInAndWrites.
    QString notebook = QStringLiteral("anna-nb");
    // The id importDocument gives back. Cards, the annotation, the reading place, the ink note and
    // the source page all hang off it, and the families keyed by a document take it as their item.
    QString document;
    // The key the asset store gave for her drawing. Her ink note uses it for both its vector and
    // its preview, and her source page for its image.
    QString asset;
    // The id of the document her daily capture went into; the today_shoot_log row compares against
    // it, since an id need not carry the "anna" mark.
    QString dayLog;
    // Row id of the word that the edit and delete rows work on. It is 0 until she has written, so
    // a run before her sign-in asks for the word with id 0.
    qint64 word = 0;
    // Her folder of the notes library, her book in it and her note (its article row).
    qint64 folder = 0;
    // An articles row of source type EPUB_BOOK; her chapter points back to it through
    // sourceBookId.
    qint64 book = 0;
    // The filed note, which her sentence, her attachment and her second word are tied to by this
    // id.
    qint64 article = 0;
};

// What a member found: the texts of what it holds, each as it reads.
using Found = std::vector<std::string>;

// The value of a member of a future or stream family once it has one; a failure is what it found.
template <class P>
std::optional<typename ::kestrine::detail::AsyncInner<typename P::State>::type> valueOf(
    ProviderContainer& container, const P& member)
{
    // Held until the value is there, so that a family that drops unused members cannot drop this
    // one in the middle of its load. It ends with the function, after which the member may go.
    const ProviderSubscription kept = container.listen(member, [](const auto&, const auto&) {});
    try {
        return await(container.future(member));
    } catch (...) {
        // A failed load reads the same as an empty one. For the earlier key that is a fair answer;
        // for Anna's own key the row then fails its expectation unless a request carried her
        // token.
        return std::nullopt;
    }
}

// Runs a request of a member that is a client, and finds nothing in its answer: the request's token
// is what tells whose it was.
template <class T> void ask(QCoro::Task<T> task)
{
    try {
        // A QCoro task can be moved but not copied, hence the move into await.
        await(std::move(task));
    } catch (...) {
        // The stub's answer (or a refusal unsent) tells nothing here.
    }
}

// Turns a list into marked texts: `text` takes one item and returns a QString. A missing list and
// an empty list both give an empty Found, so callers that must tell them apart have to check
// before calling.
template <class Items, class Text> Found textsOf(const std::optional<Items>& items, Text text)
{
    Found found;
    if (items) {
        for (const auto& item : *items) {
            found.push_back(text(item).toStdString());
        }
    }
    return found;
}

// The text of the first column of the word's row (none without the row).
std::optional<QString> wordColumn(ProviderContainer& container, const char* column, qint64 word)
{
    // Reads the table directly, with no learner in the condition, so it shows the true state of
    // the row whichever key made the edit. A column name cannot be bound as a parameter, so it is
    // put into the text; callers pass fixed names. With "note" and 7 the query becomes SELECT note
    // FROM local_vocabularies WHERE id = 7.
    const SqlResult rows = await(container.read(appDatabaseProvider)
                                     ->selectRaw(QStringLiteral("SELECT %1 FROM local_vocabularies WHERE id = %2")
                                                     .arg(QLatin1String(column))
                                                     .arg(word)));
    // No value means there is no such row, which is different from a row whose column is empty.
    // The delete row depends on that difference.
    return rows.isEmpty() ? std::nullopt : std::optional<QString>(rows.value(0, 0).toText());
}

// For the families that hold shelf materials; the overload below does the same for items of the
// notes library.
Found namesOf(const std::optional<std::vector<LearningMaterial>>& materials)
{
    return textsOf(materials, [](const LearningMaterial& material) { return material.name; });
}

Found namesOf(const std::optional<std::vector<LibraryItem>>& items)
{
    return textsOf(items, [](const LibraryItem& item) { return item.name; });
}

// One family under test, in a form that both tests can loop over. `member` gives the key by which
// the container can find, rebuild or look for the member; `read` uses the member and reports what
// it found. Both must name the same member for the same arguments, or a rebuild would touch one
// member and the read another.
struct FamilyRow {
    // Shown in the trace of a failing row and in the list of members still kept after a switch.
    const char* name;
    // The member of `key` (a family keyed by more takes the item of Anna's).
    std::function<ProviderKey(const LearnerKey&, const Hers&)> member;
    // What that member holds, or what it asks for.
    std::function<Found(ProviderContainer&, const LearnerKey&, const Hers&)> read;
};

// A row of a family keyed by the learner alone.
template <class F>
FamilyRow keyed(
    const char* name, const F& family, std::function<Found(ProviderContainer&, const LearnerKey&, const Hers&)> read)
{
    // The family is captured by reference, which refers to the provider object the caller passed
    // and not to this function's parameter. The provider therefore has to outlive the row.
    return { name, [&family](const LearnerKey& key, const Hers&) { return family(key).key(); }, std::move(read) };
}

// A row of a family keyed by the learner and one of Anna's items.
template <class F, class Item>
FamilyRow keyedWith(const char* name, const F& family, std::function<Item(const Hers&)> item,
    std::function<Found(ProviderContainer&, const LearnerKey&, const Hers&)> read)
{
    // `item` is copied into the lambda because the parameter is gone once this function returns,
    // while the provider is again held by reference.
    return { name,
        [&family, item](const LearnerKey& key, const Hers& hers) {
            // The item is worked out at each call from the Hers given, so one row names different
            // members for a blank Hers and for Anna's. For a document family that is { key, "" }
            // before she has written and { key, her document id } afterwards.
            return family({ key, item(hers) }).key();
        },
        std::move(read) };
}

// Shared by the rows whose family is keyed by the learner and a document.
QString documentOf(const Hers& hers)
{
    return hers.document;
}

// The table both tests walk, so a family added here is covered by both. The order counts for the
// vocabulary rows: delete_vocabulary, read with Anna's key, removes hers.word, so the two update
// rows that need that word stand before it. The later note_vocabulary row is not affected, since
// it reads a second word tied to her note.
std::vector<FamilyRow> familyRows()
{
    return {
        keyed("material_local_service", materialLocalServiceProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                // Stays without a value if the load throws, which then counts as finding nothing.
                std::optional<std::vector<LearningMaterial>> materials;
                try {
                    materials = await(c.read(materialLocalServiceProvider(key))->loadLocalMaterials());
                } catch (...) {
                }
                return namesOf(materials);
            }),
        keyed("local_materials", localMaterialsProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                return namesOf(valueOf(c, localMaterialsProvider(key)));
            }),
        keyed("bookshelf", bookshelfProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                return namesOf(valueOf(c, bookshelfProvider(key)));
            }),
        keyed("book_copies", bookCopiesProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                const std::optional<BookCopies> copies = valueOf(c, bookCopiesProvider(key));
                // The copies are looked up by book id, not by text, so the mark is supplied here.
                // 77 is the book id of the read record that annaSignsInAndWrites inserts, and the
                // two must stay equal.
                return copies && copies->service.contains(77) ? Found { "anna book" } : Found {};
            }),
        keyed("today_shoot_log", todayShootLogProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                // Two layers: the outer one says whether the member loaded at all, the inner one
                // whether there is a log for today.
                const std::optional<std::optional<QString>> log = valueOf(c, todayShootLogProvider(key));
                // Her own log is turned into a marked text. Another id is reported as it stands,
                // so it shows up in the failure message without being taken for hers.
                return log && *log ? Found { **log == hers.dayLog ? "anna day log" : (*log)->toStdString() } : Found {};
            }),
        keyed("local_vocabulary_repository", localVocabularyRepositoryProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                const std::shared_ptr<LocalVocabularyRepository> repository
                    = c.read(localVocabularyRepositoryProvider(key));
                // An optional rather than a plain list, so that an empty first answer can be told
                // from no answer yet.
                std::optional<VocabularyList> words;
                // The callback writes into `words` by reference. The subscription is declared
                // after it and so is destroyed first, which keeps the callback from reaching a
                // list that is gone. The same order is kept in the other rows that watch.
                const Subscription watching = repository->watchAll(
                    repository->scope().ownerScoped, {}, [&words](VocabularyList list) { words = std::move(list); });
                // An empty list also ends the wait, as it is a proper answer for the earlier key.
                // If no list comes at all, the row fails here instead of passing as "nothing
                // found".
                EXPECT_TRUE(waitUntil([&words] { return words.has_value(); }));
                return textsOf(words, [](const VocabularyItem& item) { return item.word; });
            }),
        keyedWith<decltype(localVocabulariesProvider), VocabularyFilter>(
            "local_vocabularies", localVocabulariesProvider, [](const Hers&) { return VocabularyFilter(); },
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                // The filter must equal the one in the row's item above, or the member read here
                // would not be the one that was rebuilt.
                return textsOf(valueOf(c, localVocabulariesProvider({ key, VocabularyFilter() })),
                    [](const VocabularyItem& item) { return item.word; });
            }),
        keyed("vocabulary_stats", vocabularyStatsProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                const std::optional<VocabularyStats> stats = valueOf(c, vocabularyStatsProvider(key));
                // Statistics carry no text of hers, so a count above 0 stands for her words.
                return stats && stats->total > 0 ? Found { "anna's words counted" } : Found {};
            }),
        keyedWith<decltype(updateVocabularyNoteProvider), VocabularyNoteChange>(
            "update_vocabulary_note", updateVocabularyNoteProvider,
            [](const Hers& hers) {
                return VocabularyNoteChange { hers.word, QStringLiteral("changed") };
            },
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                // The answer of the edit is dropped by ask; what counts is whether the row in the
                // table changed, which is read back next.
                ask(runVocabularyEdit(
                    c, updateVocabularyNoteProvider({ key, { hers.word, QStringLiteral("changed") } })));
                // With the earlier key the note must still differ from "changed"; with Anna's key
                // it must equal it. A missing row gives no value, which is unequal to the text, so
                // it counts as not changed.
                return wordColumn(c, "note", hers.word) == QStringLiteral("changed") ? Found { "anna's note changed" }
                                                                                     : Found {};
            }),
        keyedWith<decltype(updateVocabularyStatusProvider), VocabularyStatusChange>(
            "update_vocabulary_status", updateVocabularyStatusProvider,
            [](const Hers& hers) {
                return VocabularyStatusChange { hers.word, QStringLiteral("mastered") };
            },
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                ask(runVocabularyEdit(
                    c, updateVocabularyStatusProvider({ key, { hers.word, QStringLiteral("mastered") } })));
                // Her word is inserted with the status "new", so "mastered" can only come from
                // this edit.
                return wordColumn(c, "status", hers.word) == QStringLiteral("mastered")
                    ? Found { "anna's status changed" }
                    : Found {};
            }),
        keyedWith<decltype(deleteVocabularyProvider), qint64>(
            "delete_vocabulary", deleteVocabularyProvider, [](const Hers& hers) { return hers.word; },
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                // Noted before the delete, so that a word that was not there to begin with is not
                // counted as deleted by this member.
                const bool was = wordColumn(c, "word", hers.word).has_value();
                ask(runVocabularyEdit(c, deleteVocabularyProvider({ key, hers.word })));
                return was && !wordColumn(c, "word", hers.word) ? Found { "anna's word deleted" } : Found {};
            }),
        keyed("vocabulary_remote", vocabularyRemoteProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                // The client is judged by the token its request carries. readNow adds that token
                // to what was found, so the row itself returns nothing.
                ask(c.read(vocabularyRemoteProvider(key))->getGraph(QStringLiteral("evening")));
                return Found {};
            }),
        keyed("study_remote", studyRemoteProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                ask(c.read(studyRemoteProvider(key))->listWrongQuestions());
                return Found {};
            }),
        keyed("study_repository", studyRepositoryProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                // No value until the first list arrives, so an empty list is still an answer.
                std::optional<std::vector<CardInfo>> cards;
                const Subscription watching
                    = c.read(studyRepositoryProvider(key))->cards(std::nullopt, [&cards](std::vector<CardInfo> list) {
                          cards = std::move(list);
                      });
                EXPECT_TRUE(waitUntil([&cards] { return cards.has_value(); }));
                return textsOf(cards, [](const CardInfo& card) { return card.quote; });
            }),
        keyed("study_cards", studyCardsProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                return textsOf(valueOf(c, studyCardsProvider(key)), [](const CardInfo& card) { return card.quote; });
            }),
        keyed("study_notebook_names", studyNotebookNamesProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                // The names follow the notebooks, which load on their own.
                (void)valueOf(c, notebooksProvider(key));
                // The names are read at once rather than awaited, so this keeps the member in use
                // until they have been copied out.
                const ProviderSubscription kept
                    = c.listen(studyNotebookNamesProvider(key), [](const auto&, const auto&) {});
                Found found;
                for (const QString& name : c.read(studyNotebookNamesProvider(key))) {
                    found.push_back(name.toStdString());
                }
                return found;
            }),
        keyedWith<decltype(studyChaptersProvider), QString>("study_chapters", studyChaptersProvider, documentOf,
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                // The chapter's own fields are not looked at: one chapter of her document is
                // already a finding, so each is given a marked text.
                return textsOf(valueOf(c, studyChaptersProvider({ key, hers.document })),
                    [](const ChapterInfo&) { return QStringLiteral("a chapter of anna's document"); });
            }),
        keyedWith<decltype(documentCardsProvider), QString>("document_cards", documentCardsProvider, documentOf,
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                return textsOf(valueOf(c, documentCardsProvider({ key, hers.document })),
                    [](const CardInfo& card) { return card.quote; });
            }),
        keyed("notebook_repository", notebookRepositoryProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                std::optional<NotebookEntity> found;
                try {
                    // Asks for her notebook by its real id. Knowing the id must not be enough: the
                    // earlier key has to get nothing or a failure, where her key gets the
                    // notebook.
                    found = await(c.read(notebookRepositoryProvider(key))->findById(hers.notebook));
                } catch (...) {
                }
                return found ? Found { found->name.toStdString() } : Found {};
            }),
        keyed("notebooks", notebooksProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                return textsOf(
                    valueOf(c, notebooksProvider(key)), [](const NotebookEntity& notebook) { return notebook.name; });
            }),
        keyed("document_repository", documentRepositoryProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                std::optional<LearningDocument> found;
                try {
                    // The id is again her real one, so the learner key alone has to make the
                    // difference.
                    found = await(c.read(documentRepositoryProvider(key))->findById(hers.document));
                } catch (...) {
                }
                return found ? Found { found->title.toStdString() } : Found {};
            }),
        keyedWith<decltype(learningDocumentProvider), QString>("learning_document", learningDocumentProvider,
            documentOf,
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                // The outer layer says that the member loaded, the inner one that the document was
                // found. Both have to hold before the title may be read.
                const auto document = valueOf(c, learningDocumentProvider({ key, hers.document }));
                return document && *document ? Found { (*document)->title.toStdString() } : Found {};
            }),
        keyed("annotation_repository", annotationRepositoryProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                // Filled by the watch below; the first list is enough, even an empty one.
                std::optional<std::vector<LearningAnnotation>> found;
                const Subscription watching
                    = c.read(annotationRepositoryProvider(key))
                          ->watchByDocument(hers.document,
                              [&found](std::vector<LearningAnnotation> list) { found = std::move(list); });
                EXPECT_TRUE(waitUntil([&found] { return found.has_value(); }));
                return textsOf(found, [](const LearningAnnotation& annotation) { return annotation.note; });
            }),
        keyedWith<decltype(documentAnnotationsProvider), QString>("document_annotations", documentAnnotationsProvider,
            documentOf,
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                return textsOf(valueOf(c, documentAnnotationsProvider({ key, hers.document })),
                    [](const LearningAnnotation& annotation) { return annotation.note; });
            }),
        keyed("reading_store", readingStoreProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                std::optional<qint64> offset;
                try {
                    offset = await(c.read(readingStoreProvider(key))->restore(hers.document));
                } catch (...) {
                }
                // 10 is the offset annaSignsInAndWrites saves. Another offset, such as a start at
                // 0, is not her place and counts as nothing found.
                return offset && *offset == 10 ? Found { "anna's place" } : Found {};
            }),
        keyedWith<decltype(notebookReadingProvider), QString>(
            "notebook_reading", notebookReadingProvider, [](const Hers& hers) { return hers.notebook; },
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                return textsOf(valueOf(c, notebookReadingProvider({ key, hers.notebook })),
                    [](const ReadingSummary& summary) { return summary.title; });
            }),
        keyed("tablet_repository", tabletRepositoryProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                std::optional<InkNote> found;
                try {
                    // The id is the fixed one that her ink note is inserted with.
                    found = await(c.read(tabletRepositoryProvider(key))->note(QStringLiteral("anna-ink")));
                } catch (...) {
                }
                return found ? Found { found->quote.toStdString() } : Found {};
            }),
        keyedWith<decltype(inkNotesProvider), QString>("ink_notes", inkNotesProvider, documentOf,
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                return textsOf(valueOf(c, inkNotesProvider({ key, hers.document })),
                    [](const InkNote& note) { return note.quote; });
            }),
        keyedWith<decltype(sourcePagesProvider), QString>("source_pages", sourcePagesProvider, documentOf,
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                return textsOf(valueOf(c, sourcePagesProvider({ key, hers.document })),
                    [](const SourcePage& page) { return page.transcript; });
            }),
        keyed("asset_store", assetStoreProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                std::optional<QByteArray> bytes;
                try {
                    bytes = await(c.read(assetStoreProvider(key))->read(hers.asset));
                } catch (...) {
                }
                // The stored bytes are the text "anna-drawing", so they carry the mark themselves.
                return bytes ? Found { bytes->toStdString() } : Found {};
            }),
        keyedWith<decltype(assetBytesProvider), QString>(
            "asset_bytes", assetBytesProvider, [](const Hers& hers) { return hers.asset; },
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                const std::optional<QByteArray> bytes = valueOf(c, assetBytesProvider({ key, hers.asset }));
                return bytes ? Found { bytes->toStdString() } : Found {};
            }),
        keyed("community_feed_cache", communityFeedCacheProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                // Only the token of the request matters here, as in the other rows that return an
                // empty Found. For these rows to pass with her own key, kAnna.token has to contain
                // "anna".
                ask(c.read(communityFeedCacheProvider(key))->page(CommunityFeedParams()));
                return Found {};
            }),
        keyedWith<decltype(communityFeedProvider), CommunityFeedParams>(
            "community_feed", communityFeedProvider, [](const Hers&) { return CommunityFeedParams(); },
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                (void)valueOf(c, communityFeedProvider({ key, CommunityFeedParams() }));
                // The value was read merely to make the member send its request; the token is
                // picked up in readNow.
                return Found {};
            }),
        keyed("member_status", memberStatusProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                (void)valueOf(c, memberStatusProvider(key));
                // The status itself is not compared. As in the income and payment rows that
                // follow, her key passes when a request went out with her token, and the earlier
                // key when none did.
                return Found {};
            }),
        keyed("income_summary", incomeSummaryProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                (void)valueOf(c, incomeSummaryProvider(key));
                return Found {};
            }),
        keyed("payment_account", paymentAccountProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                (void)valueOf(c, paymentAccountProvider(key));
                return Found {};
            }),
        keyed("income_records", incomeRecordsProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                (void)valueOf(c, incomeRecordsProvider(key));
                return Found {};
            }),
        keyed("income_withdrawals", incomeWithdrawalsProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                (void)valueOf(c, incomeWithdrawalsProvider(key));
                return Found {};
            }),
        keyed("notes_folders", foldersProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                return textsOf(valueOf(c, foldersProvider(key)), [](const FolderDTO& folder) { return folder.name; });
            }),
        keyed("notes_unfiled", unfiledArticlesProvider,
            [](ProviderContainer& c, const LearnerKey& key, const Hers&) {
                // Finds "anna loose note", the one note she writes without a folder.
                return namesOf(valueOf(c, unfiledArticlesProvider(key)));
            }),
        keyedWith<decltype(libraryItemsProvider), std::optional<qint64>>(
            "notes_of_a_folder", libraryItemsProvider,
            [](const Hers& hers) { return std::optional<qint64>(hers.folder); },
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                // The folder id is hers under both keys, so the earlier key asks for a folder that
                // does exist and must still get none of its items.
                return namesOf(valueOf(c, libraryItemsProvider({ key, hers.folder })));
            }),
        keyedWith<decltype(folderBooksProvider), qint64>(
            "notes_books_of_a_folder", folderBooksProvider, [](const Hers& hers) { return hers.folder; },
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                return textsOf(valueOf(c, folderBooksProvider({ key, hers.folder })),
                    [](const FolderBookEntry& book) { return book.title; });
            }),
        keyedWith<decltype(bookChaptersProvider), qint64>(
            "notes_chapters_of_a_book", bookChaptersProvider, [](const Hers& hers) { return hers.book; },
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                // Her chapter is found through the sourceBookId that points to this book.
                return namesOf(valueOf(c, bookChaptersProvider({ key, hers.book })));
            }),
        keyedWith<decltype(articleSentencesProvider), qint64>(
            "note_sentences", articleSentencesProvider, [](const Hers& hers) { return hers.article; },
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                return textsOf(valueOf(c, articleSentencesProvider({ key, hers.article })),
                    [](const SentenceItem& sentence) { return sentence.sentenceText; });
            }),
        keyedWith<decltype(articleAttachmentsProvider), qint64>(
            "note_attachments", articleAttachmentsProvider, [](const Hers& hers) { return hers.article; },
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                // The attachment row is inserted without an owner and is tied to her only through
                // the note, so the learner has to be told from the article it belongs to.
                return textsOf(valueOf(c, articleAttachmentsProvider({ key, hers.article })),
                    [](const AttachmentInfo& attachment) { return attachment.fileName; });
            }),
        keyedWith<decltype(articleVocabulariesProvider), qint64>(
            "note_vocabulary", articleVocabulariesProvider, [](const Hers& hers) { return hers.article; },
            [](ProviderContainer& c, const LearnerKey& key, const Hers& hers) {
                // Finds "anna-note-word", which is tied to this note. Her other word has article
                // id 0 and is the one the delete row removes.
                return textsOf(valueOf(c, articleVocabulariesProvider({ key, hers.article })),
                    [](const SentenceWordInfo& word) { return word.word; });
            }),
    };
}

// Gives both tests Anna's data and the means to read a row. Everything found is reduced to plain
// texts, request tokens included, so that a single search for "anna" decides whose it was.
class LearnerFamilies : public AccountSyncTest {
protected:
    void SetUp() override
    {
        AccountSyncTest::SetUp();
        // Anna's shelf of the service, and her day's notes pushed there.
        stub.on("GET", "/api/materials", [](const StubRequest& request) {
            // The shelf is answered by token, as the service would tell its members apart. A
            // request without the header gives no value, which is unequal to her token, and gets
            // an empty list.
            const bool hers = request.header("satoken") == std::optional<std::string>(kAnna.token);
            return StubResponse::json(envelopeOf(hers ? Json::array({ Json { { "id", 5 }, { "name", "anna shelf" },
                                                     { "type", "book" }, { "fileSuffix", "epub" } } })
                                                      : Json::array()));
        });
    }

    // Anna signs in and writes one of each of her stores through the application's own paths.
    Hers annaSignsInAndWrites()
    {
        // Has to come first: the key read below must be the one of her stay, as the stores built
        // from it write for that learner.
        signIn(kAnna);
        Hers hers;
        const LearnerKey key = learnerKeyOf(*container);
        // Inserted for the local material rows and the bookshelf, with her id as the owner.
        await(db()->insert(UserMaterialsCompanion::insert({ .userId = kAnna.id,
            .name = QStringLiteral("anna material"),
            .type = QStringLiteral("book"),
            .fileSuffix = QStringLiteral("epub"),
            .sourceType = QStringLiteral("upload_file") })));
        // The book id that the book_copies row looks for.
        await(db()->insert(UserBookReadRecordsCompanion::insert({ .userId = kAnna.id, .bookId = 77 })));
        await(db()->insert(NotebooksCompanion::insert({ .id = hers.notebook,
            .ownerId = kAnna.id,
            .name = QStringLiteral("anna notebook"),
            .colorValue = 0xFFCFE3D5,
            .englishLevel = 3 })));
        // 32 characters long, so the offsets used below (0 and 4 for the remark, 10 for the
        // reading place) lie within it.
        const QString text = QStringLiteral("anna reads a book every evening.");
        // Goes before the writes that follow because they need the id it returns.
        hers.document = await(
            container->read(studyRepositoryProvider(key))
                ->importDocument(hers.notebook, QStringLiteral("anna doc"), text, text, QStringLiteral("text")));
        await(insertAnnasCard(*db(), hers.document, hers.notebook));
        // The remark is on the quote "anna", the first four characters of the text, which is what
        // the offsets 4 and 0 stand for.
        await(container->read(annotationRepositoryProvider(key))
                  ->create(0xFFFFEB3B, hers.document, 4, QStringLiteral("anna remark"), kAnna.id,
                      QStringLiteral("anna"), 0, AnnotationType::important));
        // Must stay the same offset that the reading_store row compares with.
        await(container->read(readingStoreProvider(key))->save(hers.document, 10));
        hers.asset
            = await(container->read(assetStoreProvider(key))->put(QByteArray("anna-drawing"), QStringLiteral("png")));
        // The row that describes the stored drawing: 12 is the length of "anna-drawing" in bytes,
        // and the key is the one the store has just returned.
        await(db()->insert(LocalAssetsCompanion::insert({ .key = hers.asset,
            .ownerId = kAnna.id,
            .documentId = hers.document,
            .mediaType = QStringLiteral("image/png"),
            .byteLength = 12 })));
        await(db()->insert(InkNotesCompanion::insert({ .id = QStringLiteral("anna-ink"),
            .documentId = hers.document,
            .ownerId = kAnna.id,
            .quote = QStringLiteral("anna ink"),
            .startOffset = 0,
            .vectorKey = hers.asset,
            .previewKey = hers.asset })));
        // The transcript is an optional column and so goes in the second group; without it the
        // source_pages row would have no marked text to find.
        await(db()->insert(SourcePagesCompanion::insert({ .id = QStringLiteral("anna-page"),
                                                            .documentId = hers.document,
                                                            .ownerId = kAnna.id,
                                                            .pageNumber = 1,
                                                            .assetKey = hers.asset,
                                                            .contentVersion = 1 },
            { .transcript = QStringLiteral("anna page") })));
        // Starts as "new" and without a note, so that the two update rows can see their change.
        hers.word = await(db()->insert(LocalVocabulariesCompanion::insert(
            { .ownerId = kAnna.id, .articleId = 0, .word = QStringLiteral("anna-word") },
            { .status = QStringLiteral("new") })));
        // The owner as the notes library's user column holds it. Folders and articles are written
        // with this value, where the tables above take kAnna.id.
        const std::optional<QString> annasRows = key.guard().userIdColumn();
        hers.folder = await(
            db()->insert(FoldersCompanion::insert({ .name = QStringLiteral("anna folder") }, { .userId = annasRows })));
        // A note needs both this row and a text file. The file name "anna-note.md" matches the
        // text saved below as "anna-note".
        hers.article = await(db()->insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
            { .userId = annasRows,
                .title = std::optional<QString>(QStringLiteral("anna note")),
                .fileName = std::optional<QString>(QStringLiteral("anna-note.md")),
                .folderId = std::optional<qint64>(hers.folder) })));
        // Left without a folder on purpose: the notes_unfiled row looks for just such a note.
        await(db()->insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
            { .userId = annasRows,
                .title = std::optional<QString>(QStringLiteral("anna loose note")),
                .fileName = std::optional<QString>(QStringLiteral("anna-loose.md")) })));
        // The book lies in the same folder as the note, and its id is needed for the chapter that
        // comes next.
        hers.book = await(db()->insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("EPUB_BOOK") },
            { .userId = annasRows,
                .title = std::optional<QString>(QStringLiteral("anna book")),
                .folderId = std::optional<qint64>(hers.folder) })));
        await(db()->insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("EPUB_CHAPTER") },
            { .userId = annasRows,
                .title = std::optional<QString>(QStringLiteral("anna chapter")),
                .fileName = std::optional<QString>(QStringLiteral("anna-chapter.md")),
                .sourceBookId = std::optional<qint64>(hers.book) })));
        const LocalNoteFileStore notes(notesFolder());
        // These are the file names of the two notes and the chapter without their ending. The book
        // row has no file name, so no text is written for it.
        for (const char* note : { "anna-note", "anna-loose", "anna-chapter" }) {
            await(notes.save(QString::fromUtf8(note), QStringLiteral("anna's text")));
        }
        await(db()->insert(LocalSentencesCompanion::insert(
            { .ownerId = kAnna.id, .articleId = hers.article, .sentenceText = QStringLiteral("anna sentence") })));
        // The docId repeats the name of the note's text file, so the attachment is tied to the
        // note both by row id and by name.
        await(db()->insert(AttachmentsCompanion::insert({ .fileName = QStringLiteral("anna.png"), .fileSize = 4 },
            { .articleId = std::optional<qint64>(hers.article), .docId = optionalText("anna-note") })));
        // A second word, so that one is left for the note_vocabulary row after the first has been
        // deleted.
        await(db()->insert(LocalVocabulariesCompanion::insert(
            { .ownerId = kAnna.id, .articleId = hers.article, .word = QStringLiteral("anna-note-word") })));
        const std::shared_ptr<ShootStore> shoots = await(container->future(shootStoreProvider));
        // Taken at the time of the test clock and merged into that day's log. It is written under
        // her user column, so the log is hers and not that of whoever was there before.
        hers.dayLog = await(shoots->captureImage(std::nullopt, QByteArray("anna-photo"), ShootMode::dailyMerge,
                                clock->now(), ShootStyle::factual, key.guard().userIdColumn()))
                          .docId;
        return hers;
    }

    // Builds the member again (it is built anew when next read, if it has gone meanwhile).
    void rebuild(const ProviderKey& member)
    {
        if (::kestrine::detail::ElementBase* element = container->find(member); element != nullptr) {
            container->invalidateElement(*element);
        }
    }
    // Whether anything found (or any token a member's request carried) is Anna's.
    static bool anyOfAnnas(const Found& found)
    {
        // The search is for lower-case "anna" anywhere in a text. Data written for her must
        // contain it, and nothing that belongs to the earlier learner may.
        return std::any_of(found.begin(), found.end(),
            [](const std::string& entry) { return entry.find("anna") != std::string::npos; });
    }
    // What the row's member of `key` finds now, with the tokens its requests carried.
    Found readNow(const FamilyRow& row, const LearnerKey& key, const Hers& hers)
    {
        // The number of requests before the read, so that only those sent from here on are put
        // down to this row. With 12 requests so far, the tokens are taken from the 13th onwards.
        const size_t mark = stub.requests().size();
        Found found = row.read(*container, key, hers);
        for (const StubRequest& request : requestsSince(mark)) {
            // The substitute for a missing header does not contain "anna", so a request sent
            // without a token is not held against the earlier key but can still be seen in the
            // failure message.
            found.push_back(request.header("satoken").value_or("no token"));
        }
        return found;
    }
};

// Builds the members of the earlier key first, then signs Anna in, and for each row compares that
// key with hers. The second half is needed as much as the first: a row that read nothing at all
// would otherwise pass.
TEST_F(LearnerFamilies, AKeysMemberBuiltOnceAMemberSignedInFindsNothingOfHers)
{
    const std::vector<FamilyRow> rows = familyRows();
    // The key a screen was handed before Anna came; each of its members built then.
    const LearnerKey before = learnerKeyOf(*container);
    // The blank Hers gives item-keyed families an empty item, apart from the notebook id. The
    // families keyed by the learner alone are the ones whose very same member is built again
    // further down.
    for (const FamilyRow& row : rows) {
        (void)readNow(row, before, Hers());
    }
    const Hers hers = annaSignsInAndWrites();
    const LearnerKey annas = learnerKeyOf(*container);
    // If both keys were equal, each row would ask one member to find nothing and then something,
    // so there is no point in going on.
    ASSERT_FALSE(annas == before);
    for (const FamilyRow& row : rows) {
        // Names the family in the message of a failure, as the expectations are the same for each
        // row.
        SCOPED_TRACE(row.name);
        // The earlier key's member, built again now, finds none of what she holds...
        rebuild(row.member(before, hers));
        // The earlier key has to be read before Anna's. Her own read of the edit rows changes the
        // note to "changed"; were it done first, the earlier key would find that text in the table
        // and be blamed for it.
        const Found found = readNow(row, before, hers);
        EXPECT_FALSE(anyOfAnnas(found)) << "the earlier learner's key finds Anna's: "
                                        << ::testing::PrintToString(found);
        // ...where her own key finds it: the row reads what it names.
        EXPECT_TRUE(anyOfAnnas(readNow(row, annas, hers))) << "Anna's key finds nothing of hers";
    }
}

// Fills the container with members of the earlier key, lets the session pass on while a screen
// still listens to one of them, and then waits until neither those members nor their watched
// queries are left.
TEST_F(LearnerFamilies, ASwitchLeavesNoMemberOfTheEarlierStay)
{
    const std::vector<FamilyRow> rows = familyRows();
    // Counted before a row has been read, so that it covers just the queries that run without
    // regard to the members under test.
    const int watchedAtStart = db()->watchedQueries();
    const LearnerKey before = learnerKeyOf(*container);
    // One blank Hers for the whole test: the members looked for after the switch must have the
    // same keys as those built here.
    const Hers none;
    for (const FamilyRow& row : rows) {
        (void)readNow(row, before, none);
    }
    // A screen still shows the earlier learner's cards as the session passes on; it reads the next
    // learner's once its watcher tells it.
    QObject screen;
    // Not const, because the watcher's callback puts a new subscription in its place. That also
    // ends the listening to the earlier learner's member.
    ProviderSubscription shown = container->listen(studyCardsProvider(before), [](const auto&, const auto&) {});
    // The callback uses the very watcher it is handed to, so it may run only once the watcher has
    // been constructed. It also changes `shown`, which is therefore declared before the watcher
    // and outlives it.
    const LearnerWatcher watcher(*container, &screen,
        [&] { shown = container->listen(studyCardsProvider(watcher.key()), [](const auto&, const auto&) {}); });
    // Kept while the stay lasts (a family that lets its members go when unused has let them go).
    EXPECT_TRUE(container->exists(studyCardsProvider(before).key()));
    // Nobody listens to this member, yet it is there. Together with the check above it shows that
    // the members were kept before the switch, so their absence later is due to the switch.
    EXPECT_TRUE(container->exists(studyChaptersProvider({ before, none.document }).key()));
    signIn(kAnna);
    // The watcher learns of the change after the sign-in, not necessarily within it. The test
    // stops if it does not, since the screen would then still hold the earlier member.
    ASSERT_TRUE(waitUntil([&] { return watcher.key() == learnerKeyOf(*container); }));
    // Returns the names instead of a count, so that a failure says which families are still there.
    const auto kept = [&] {
        std::vector<std::string> names;
        for (const FamilyRow& row : rows) {
            // Has to be a mere look-up: a read at this point would build the member again, and the
            // list could not become empty.
            if (container->exists(row.member(before, none))) {
                names.emplace_back(row.name);
            }
        }
        return names;
    };
    // The result of the wait is not used; the comparison that follows fails with the names if the
    // time ran out.
    waitUntil([&] { return kept().empty(); });
    EXPECT_EQ(kept(), std::vector<std::string>()) << "members of the earlier stay still kept";
    // Their watched queries stopped with them: what watches now is the screen's member of the next
    // stay (its cards), and what watched before anyone was told of a learner.
    shown.close();
    // The 1 is the card query of the screen's new member, which stays after its subscription is
    // closed. With 3 queries at the start, up to 4 may remain; a fifth would belong to a member of
    // the earlier stay that did not stop watching.
    EXPECT_TRUE(waitUntil([&] { return db()->watchedQueries() <= watchedAtStart + 1; }))
        << db()->watchedQueries() << " watched queries, " << watchedAtStart << " at the start";
    // The counterpart to the checks above: the clearing must stop at the earlier stay. If the new
    // member were gone too, the query count would still be met, and this line alone would notice.
    EXPECT_TRUE(container->exists(studyCardsProvider(watcher.key()).key())) << "the screen's own member went";
}

} // namespace
} // namespace kestrine::test
