#pragma once

#include "core/persistence/tables/capture_tables.h"
#include "core/persistence/tables/learning_tables.h"
#include "core/persistence/watch_subscription.h"
#include "features/tablet/domain/capture_draft.h"
#include "features/tablet/domain/tablet_models.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class AppDatabase;
class AssetStore;
class Clock;
class Executor;
class StudyRepository;

// The one store of ink notes and captured pages of one owner (the session's user, -1 without one):
// ink notes and source pages in the database, their files in the owner's asset store, capture
// drafts and the reader's split ratio in the metadata table. Every document and notebook is reached
// through the owner guard. Rule violations throw ArgumentError with the sentence a screen shows,
// missing rows StateError.
//
// Asset files are never changed or removed by a later save: each save writes new ones. Only a
// failed operation removes the files it wrote itself.
class TabletRepository final : public std::enable_shared_from_this<TabletRepository> {
public:
    using IdGenerator = std::function<QString()>;
    using InkNotesCallback = std::function<void(std::vector<InkNote>)>;
    using PagesCallback = std::function<void(std::vector<SourcePage>)>;
    using ErrorCallback = std::function<void(std::exception_ptr)>;
    // The keys of the files an operation has written so far, in order.
    using CreatedKeys = std::shared_ptr<std::vector<QString>>;
    using FileAction = std::function<QCoro::Task<QString>(Executor&, CreatedKeys)>;

    static constexpr double kDefaultPanelRatio = 0.65;
    static constexpr double kMinPanelRatio = 0.5;
    static constexpr double kMaxPanelRatio = 0.8;
    static constexpr int kMaxCapturePages = 10;
    static constexpr qint64 kMaxCaptureImageBytes = 10 * 1024 * 1024;

    // Without an asset store, the owner's own file store is used; without a clock, the system's.
    TabletRepository(std::shared_ptr<AppDatabase> database, qint64 ownerId, std::shared_ptr<AssetStore> assets = {},
        std::shared_ptr<StudyRepository> study = {}, std::shared_ptr<Clock> clock = {}, IdGenerator newId = {});

    qint64 ownerId() const { return _ownerId; }

    // Runs `action` in one transaction. When the action or the commit fails, the transaction is
    // rolled back, every key the action recorded is removed from the asset store in order (a failed
    // removal is skipped), and the failure passes on unchanged.
    QCoro::Task<QString> withFiles(FileAction action);
    // Stores bytes as a new asset of a document: the file first (its key recorded at once), then
    // its `local_assets` row. Only inside withFiles.
    QCoro::Task<QString> asset(
        Executor& tx, QString documentId, QByteArray bytes, QString extension, CreatedKeys created);

    // ---- ink notes --------------------------------------------------------------------------------
    // Saves a handwritten note on a quoted passage, as a new note or over `existing` as it was
    // opened (the later of two saves from one opened note is refused).
    QCoro::Task<> saveInk(QString documentId, QString quote, qint64 startOffset, InkDrawing drawing, QByteArray preview,
        std::optional<InkNote> existing);
    // The live notes of a live document; again after every change of notes, documents or notebooks.
    WatchSubscription notes(QString documentId, InkNotesCallback onData, ErrorCallback onError = {});
    // A live note of the owner; StateError "手写批注不存在", or the document's failure.
    QCoro::Task<InkNote> note(QString id);
    QCoro::Task<> deleteInk(QString id);
    // The bytes of an asset of a live document of the owner; StateError "附件不存在".
    QCoro::Task<QByteArray> readAsset(QString key);

    // ---- source pages -----------------------------------------------------------------------------
    // The source pages of a live document by page number; again after every change of source
    // pages, documents or notebooks.
    WatchSubscription pages(QString documentId, PagesCallback onData, ErrorCallback onError = {});
    // Gives a document imported from a PDF (whose bytes are kept) one page over the whole file,
    // once.
    QCoro::Task<> ensurePdf(QString documentId);
    // Binds a selected passage of the document to the page of `row` under `pageNumber`.
    QCoro::Task<> bindPage(SourcePage row, qint64 pageNumber, QString quote, qint64 offset);
    // Makes one learning document of 1-10 captured pages (their trimmed transcripts joined by a
    // blank line), with one source page per captured page, and clears the notebook's draft.
    QCoro::Task<QString> importPages(QString notebookId, QString title, std::vector<CapturedPage> pages);

    // ---- capture drafts ---------------------------------------------------------------------------
    // Saves the notebook's draft. Stores each page's photo and image once (filling the page's
    // keys); pages that already have both keys write no file. The list must keep its length while
    // the save runs.
    QCoro::Task<> saveDraft(QString notebookId, QString title, std::shared_ptr<std::vector<CapturedPage>> pages);
    // The notebook's draft. A page whose photo or image file cannot be read any more comes back
    // with that file's bytes empty (and its keys kept), so the rest of the draft stays reachable.
    QCoro::Task<CaptureDraft> loadDraft(QString notebookId);
    // Deletes the draft row; its files stay.
    QCoro::Task<> clearDraft(QString notebookId);

    // ---- reader split ratio -----------------------------------------------------------------------
    // The owner's split ratio within 0.5..0.8; 0.65 when none is stored or it does not read as a
    // finite number.
    QCoro::Task<double> panelRatio();
    // Stores the ratio, held within 0.5..0.8, in its shortest decimal form. Fails with the argument
    // error "无效布局" for the local learner (and any owner below 0) and for a ratio that is not finite.
    QCoro::Task<> savePanelRatio(double ratio);

private:
    QCoro::Task<QString> saveInkIn(Executor& tx, QString documentId, QString quote, qint64 startOffset,
        InkDrawing drawing, QByteArray preview, std::optional<InkNote> existing, CreatedKeys created);
    QCoro::Task<InkNote> noteIn(Executor& executor, QString id);
    QCoro::Task<QString> ensurePdfIn(Executor& tx, Document document, CreatedKeys created);
    QCoro::Task<QString> importPagesIn(
        Executor& tx, QString notebookId, QString title, std::vector<CapturedPage> pages, CreatedKeys created);
    QCoro::Task<> clearDraftIn(Executor& executor, QString notebookId);
    // A draft file's bytes; empty when the file system cannot give them.
    QCoro::Task<QByteArray> readDraftFile(QString key);
    static QCoro::Task<> removeCreated(std::shared_ptr<AssetStore> assets, std::vector<QString> keys);

    std::shared_ptr<AppDatabase> _database;
    qint64 _ownerId;
    std::shared_ptr<AssetStore> _assets;
    std::shared_ptr<StudyRepository> _study;
    std::shared_ptr<Clock> _clock;
    IdGenerator _newId;
};

} // namespace kestrine
