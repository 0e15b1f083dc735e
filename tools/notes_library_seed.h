/*
 * Fills the notes folder and the database behind a container with fixed content, blocking on each
 * asynchronous step so that the next can use its result. Folder ids returned by the inserts become
 * parents of later folders and homes of later notes, and article ids tie words and chapters to
 * their article, so parents have to be written before their children. A note exists twice, as a
 * file in the store and as an article row naming that file. A refresh signal at the end follows
 * the last write.
 */
#pragma once

// A small notes library for the screenshots of the notes screens: folders with a sub-folder, a
// book with chapters, notes in folders and outside them, each with its note file, and two words of
// the first note.
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/persistence/tables/library_tables.h"
#include "core/persistence/tables/vocabulary_tables.h"
#include "core/storage/app_paths.h"
#include "core/storage/storage_providers.h"
#include "features/notes/data/local_note_file_store.h"
#include "features/notes/notes_providers.h"

#include <QDateTime>

#include <qcoro/qcorotask.h>

namespace kestrine::tools {

// Returns the article id of the first note, which the screenshots open.
// The tools wait for each step in turn.
inline qint64 seedNotesLibrary(ProviderContainer& container)
{
    const std::shared_ptr<AppDatabase> db = container.read(appDatabaseProvider);
    const std::shared_ptr<AppPaths> paths = container.read(appPathsProvider);
    const LocalNoteFileStore store(QCoro::waitFor(paths->notes()));
    // Returns the new row's id, which callers pass on as a parent; std::nullopt puts the folder at
    // the top level.
    const auto folder = [&](QString name, std::optional<qint64> parent, qint64 order) {
        return QCoro::waitFor(
            db->insert(FoldersCompanion::insert({ .name = name }, { .sortOrder = order, .parentId = parent })));
    };
    // A fixed time rather than the current one, so notes carry the same date on each run.
    const QDateTime updated = QDateTime::fromString(QStringLiteral("2024-03-05T08:09:00"), Qt::ISODate);
    // The store takes the bare id while the row holds the file name with its extension: "seed-1"
    // is saved under that id and recorded as "seed-1.md". The two must stay in step, or the row
    // names a file that was not written.
    const auto note = [&](QString id, QString title, std::optional<qint64> folderId, QString text) {
        QCoro::waitFor(store.save(id, text));
        return QCoro::waitFor(db->insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
            { .title = std::optional<QString>(title),
                .fileName = std::optional<QString>(id + QStringLiteral(".md")),
                .updatedTime = std::optional<QDateTime>(updated),
                .folderId = folderId })));
    };
    // Has to stay the first folder inserted: notes_library_screenshot selects folder id 1 and
    // expects this one, with the first note in it.
    const qint64 reading = folder(QStringLiteral("英语阅读"), std::nullopt, 1);
    const qint64 economist = folder(QStringLiteral("经济学人"), reading, 1);
    const qint64 writing = folder(QStringLiteral("写作练习"), std::nullopt, 2);
    const qint64 books = folder(QStringLiteral("书籍阅读"), std::nullopt, 3);
    const qint64 first = note(QStringLiteral("seed-1"), QStringLiteral("The Art of Slow Reading"), reading,
        QStringLiteral("# The Art of Slow Reading\n\nReading slowly lets a learner notice how sentences are built."));
    // Words of the first note, for its "生词" tab.
    for (const auto& [word, meaning] : { std::pair { QStringLiteral("deliberate"), QStringLiteral("从容的") },
             std::pair { QStringLiteral("notice"), QStringLiteral("注意到") } }) {
        QCoro::waitFor(db->insert(LocalVocabulariesCompanion::insert(
            { .ownerId = 0, .articleId = first, .word = word }, { .meaningCn = std::optional<QString>(meaning) })));
    }
    note(QStringLiteral("seed-2"), QStringLiteral("Idioms from the news"), reading,
        QStringLiteral("# Idioms from the news\n\n- to move the needle\n- a level playing field"));
    note(QStringLiteral("seed-3"), QStringLiteral("Inflation explained"), economist,
        QStringLiteral("# Inflation explained\n\nPrices rise when money grows faster than goods."));
    note(QStringLiteral("seed-4"), QStringLiteral("Opening paragraphs"), writing,
        QStringLiteral("# Opening paragraphs\n\nStart with a concrete scene."));
    note(QStringLiteral("seed-5"), QStringLiteral("随手记：今天的生词"), std::nullopt,
        QStringLiteral("# 随手记\n\nserendipity, ubiquitous"));
    note(QStringLiteral("seed-6"), QStringLiteral("Podcast notes"), std::nullopt,
        QStringLiteral("# Podcast notes\n\nListening practice."));
    // The book row names no file of its own; its text is in the chapters, which need this id.
    const qint64 book
        = QCoro::waitFor(db->insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("EPUB_BOOK") },
            { .title = std::optional<QString>(QStringLiteral("Pride and Prejudice")), .folderId = books })));
    // Chapters share the book's folder and point back to it through sourceBookId. For i = 2 the
    // file id is "seed-book-2", the title "Chapter 2" and the sort order 2.
    for (int i = 1; i <= 3; ++i) {
        const QString id = QStringLiteral("seed-book-%1").arg(i);
        QCoro::waitFor(
            store.save(id, QStringLiteral("# Chapter %1\n\nIt is a truth universally acknowledged.").arg(i)));
        QCoro::waitFor(db->insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("EPUB_CHAPTER") },
            { .title = std::optional<QString>(QStringLiteral("Chapter %1").arg(i)),
                .fileName = std::optional<QString>(id + QStringLiteral(".md")),
                .folderId = books,
                .sourceBookId = std::optional<qint64>(book),
                .sortOrder = qint64(i) })));
    }
    // Bumped only after all rows and files are in place, so a reload it triggers finds the whole
    // library.
    container.notifier(notesRefreshCounter).bump();
    return first;
}

} // namespace kestrine::tools
