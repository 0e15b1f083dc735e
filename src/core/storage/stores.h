#pragma once

#include "core/storage/store_names.h"

namespace kestrine {

// Every store of learner data that is not a database table (those are declared by their
// KESTRINE_DEFINE_TABLE), declared once, here: the folders and files of the storage root and the
// support folder, and the `app_metadata`, preferences and secure-store keys. Each `<...>` is a part
// given when the store is named, a store of one account's owner first. The storage root's folders
// (`AppPaths::ensure`), the metadata (`appmetadata::`), the preferences and the secure store
// (`SecureKeys`) take these and nothing else, and a declaration can be made nowhere but here; the
// stores table of docs/design/stores.md lists each of them, by these names and scopes, and the test run
// compares the two (`StoresListed`, scripts/check_stores.py).
struct Stores final {
    Stores() = delete;

    // ---- below the storage root ---------------------------------------------------------------
    static constexpr FolderStore<StoreScope::shared> notes { "notes" };
    // A note's file and its attachments, by the note id's safe form (`AppPaths::toSafeName`).
    static constexpr FileStore<StoreScope::shared, QString> noteFile { notes, "<note>.md" };
    static constexpr FolderStore<StoreScope::shared, QString> noteAttachments { notes, "attachments/<note>" };
    static constexpr FileStore<StoreScope::shared, QString> noteAttachment { noteAttachments, "<attachment>" };

    static constexpr FolderStore<StoreScope::shared> images { "images" };
    static constexpr FolderStore<StoreScope::shared> shoot { images, "shoot" };
    static constexpr FileStore<StoreScope::shared, QString> shootMeta { shoot, "<note id>.json" };
    static constexpr FileStore<StoreScope::shared, QString, qint64> shootMetaDamaged { shoot,
        "<note id>-damaged-<time>.json" };
    static constexpr FileStore<StoreScope::localLearner> shootIndex { shoot, "index.json" };
    static constexpr FileStore<StoreScope::localLearner, qint64> shootIndexDamaged { shoot,
        "index-damaged-<time>.json" };
    static constexpr FileStore<StoreScope::account> accountShootIndex { shoot, "index.<account>.json" };
    static constexpr FileStore<StoreScope::account, qint64> accountShootIndexDamaged { shoot,
        "index.<account>-damaged-<time>.json" };

    static constexpr FolderStore<StoreScope::device> assets { "assets" };
    static constexpr FolderStore<StoreScope::account> accountAssets { assets, "<owner>" };
    static constexpr FileStore<StoreScope::account, QString> assetFile { assets, "<owner>/<asset key>" };

    static constexpr FolderStore<StoreScope::accountByRow> epub { "epub" };
    static constexpr FolderStore<StoreScope::accountByRow, qint64> epubBook { epub, "<material id>" };
    // A chapter file, by the name its `local_epub_chapters` row keeps.
    static constexpr FileStore<StoreScope::accountByRow, QString> epubChapter { epubBook, "<chapter file>" };
    static constexpr FolderStore<StoreScope::accountByRow> epubPictures { epubBook, "images" };
    static constexpr FileStore<StoreScope::accountByRow, QString> epubPicture { epubPictures, "<picture>" };
    // The record of a book import under way (`MaterialFileStore::writeImportRecord`).
    static constexpr FileStore<StoreScope::accountByRow> epubImportRecord { epubBook, ".importing" };

    static constexpr FolderStore<StoreScope::shared> articles { "articles" };
    static constexpr FolderStore<StoreScope::shared, QString> articleFolder { articles, "<sync id>" };
    static constexpr FileStore<StoreScope::shared> articleContent { articleFolder, "content.md" };

    static constexpr FolderStore<StoreScope::device> backups { "backups" };
    // Written here, or in a folder the learner picks.
    static constexpr FileStore<StoreScope::device, qint64> backupArchive { backups, "vellumix-backup-<time>.zip" };
    static constexpr FileStore<StoreScope::device, qint64> databaseSnapshot { backups, ".db-snapshot-<time>.sqlite" };

    static constexpr FolderStore<StoreScope::accountByRow> covers { "covers" };
    static constexpr FileStore<StoreScope::accountByRow, qint64, QString> coverCopy { covers, "<time>_<name>" };
    static constexpr FileStore<StoreScope::accountByRow, qint64, QString> bookCover { covers,
        "<time>_cover<extension>" };
    static constexpr FolderStore<StoreScope::accountByRow> books { "books" };
    static constexpr FileStore<StoreScope::accountByRow, qint64, QString> bookCopy { books, "<time>_<name>" };

    static constexpr FolderStore<StoreScope::device> downloads { "downloads" };
    static constexpr FileStore<StoreScope::device, QString> download { downloads, "<attachment name>" };

    static constexpr FolderStore<StoreScope::device> databaseFolder { "db" };
    static constexpr FileStore<StoreScope::device> database { databaseFolder, "vellumix.sqlite" };

    static constexpr FolderStore<StoreScope::shared> recovery { "recovery" };
    static constexpr FileStore<StoreScope::shared, QString> recoveredText { recovery, "<note>.json" };

    // A restore's extracted archive, and the tree it replaces, until the swap is done.
    static constexpr FolderStore<StoreScope::device, qint64> restoreStaging { ".restore-<time>" };
    static constexpr FolderStore<StoreScope::device, qint64> restoreAside { ".restore-old-<time>" };

    // ---- the support folder -------------------------------------------------------------------
    static constexpr FileStore<StoreScope::device> preferencesFile { StoreRoot::support, "preferences.ini" };
    static constexpr FolderStore<StoreScope::device> updates { StoreRoot::support, "updates" };
    static constexpr FileStore<StoreScope::device, QString> updatePackage { updates, "<package file>" };
    static constexpr FileStore<StoreScope::device, QString> updatePackagePart { updates, "<package file>.part" };

    // ---- app_metadata -------------------------------------------------------------------------
    static constexpr MetadataStore<StoreScope::device> anonymousId { "local_anonymous_id" };
    static constexpr MetadataStore<StoreScope::device> anonymousBound { "local_anonymous_bound" };
    // Each account's own: one key for the device showed one account's last sync as the next one's.
    static constexpr MetadataStore<StoreScope::account> syncLastCompleted { "sync.lastCompletedAt.<user id>" };
    // The last sync as older versions kept it for the whole device; neither read nor written.
    static constexpr MetadataStore<StoreScope::device> legacySyncLastCompleted { "sync.lastCompletedAt" };
    // Pending changes as an older version kept them; read only.
    static constexpr MetadataStore<StoreScope::account> legacyPendingChanges { "sync.queue.<user id>" };
    static constexpr MetadataStore<StoreScope::account> readerRatio { "reader.ratio.<owner>" };
    static constexpr MetadataStore<StoreScope::account, QString> captureDraft { "capture.<owner>.<notebook>" };
    // What the start-up repair did to a learner's unfinished books, until that learner is told
    // (`UnfinishedBooksNotices`); the owner of their materials, -1 and 0 as well.
    static constexpr MetadataStore<StoreScope::account> unfinishedBooksNotice { "books.unfinished.<owner>" };
    // What a learner had in hand and had not saved when they left a page, kept for their return
    // (`HeldDrafts`): the list of their drafts, and each draft's content by the place it belongs to.
    static constexpr MetadataStore<StoreScope::account> heldDrafts { "drafts.<owner>" };
    static constexpr MetadataStore<StoreScope::account, QString> heldDraft { "draft.<owner>.<place>" };

    // ---- preferences (`preferencesFile`) ------------------------------------------------------
    static constexpr SettingStore<StoreScope::device> sessionUserId { "session.userId" };
    // Where versions before the secure store kept the session token; read once and moved.
    static constexpr SettingStore<StoreScope::device> legacySessionToken { "session.token" };
    static constexpr SettingStore<StoreScope::device> updateIgnoredCode { "update.ignoredCode" };
    static constexpr SettingStore<StoreScope::device> lastLoginAccount { "login.lastAccount" };
    // The folder each learner's file dialog last ended in, by its purpose (`FileDialogPurpose`): one
    // folder for the device showed where one learner keeps their files to the next.
    static constexpr SettingStore<StoreScope::account, QString> fileDialogFolder {
        "fileDialogFolders/<owner>/<purpose>"
    };

    // Each learner's quick-capture settings: whether the photo preview records the place by default,
    // and the caption style (one learner's choice started the next one's preview).
    static constexpr SettingStore<StoreScope::account> shootAutoLocation { "quickCapture/<owner>/autoLocation" };
    static constexpr SettingStore<StoreScope::account> shootStyle { "quickCapture/<owner>/style" };

    // ---- the secure store ---------------------------------------------------------------------
    static constexpr SecureStore<StoreScope::device> sessionToken { "session.token" };
    static constexpr SecureStore<StoreScope::account> llmApiKey { "llm.apiKey.<user id>" };
};

} // namespace kestrine
