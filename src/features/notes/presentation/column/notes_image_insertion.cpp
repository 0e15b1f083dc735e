/*
 * Brings a picture from the gallery into the open note: it is picked, shrunk on a worker, saved as
 * a file, recorded as an attachment row, uploaded where the account allows it, and finally written
 * into the text as an image line. The target note and the learner are fixed before the picker
 * opens, and the later steps use those copies instead of whatever is current by then. Column, open
 * note and container are held as QPointers because they can go away while a step is awaited. A
 * failed upload is only logged, whereas a failure to store the file or row is shown to the user.
 */
#include "features/notes/presentation/column/notes_image_insertion.h"

#include "core/async/run_on_worker.h"
#include "core/errors/error_text.h"
#include "core/persistence/persistence_providers.h"
#include "core/persistence/single_row.h"
#include "core/persistence/tables/library_tables.h"
#include "core/persistence/tables/sync_tables.h"
#include "core/session/account_guard.h"
#include "core/session/file_dialog_providers.h"
#include "core/storage/app_paths.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/column/notes_column_messages.h"
#include "features/notes/presentation/column/notes_column_target.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/notes_editor_view.h"
#include "shared/images/image_decoding.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>

namespace kestrine {

Q_LOGGING_CATEGORY(lcNotesImage, "kestrine.notes.image", QtWarningMsg)

namespace {

const QString kImageInserting = QStringLiteral("正在插入图片...");
const QString kImageInserted = QStringLiteral("图片已插入");
const QString kImageFailed = QStringLiteral("图片插入失败: ");
constexpr int kImageMaxWidth = 2000;
constexpr int kImageQuality = 90;

// An exception from the picker becomes an empty result, so the caller ends quietly, without a
// message. The picker is taken by value, which keeps it alive in the coroutine for as long as the
// dialog is open.
QCoro::Task<std::optional<PickedImage>> imagePick(std::shared_ptr<ImagePicker> picker)
{
    try {
        auto picking = picker->pickImage(ImageSource::gallery, kImageQuality);
        co_return co_await std::move(picking);
    } catch (...) {
        qCDebug(lcNotesImage) << "[_pickImageForNote] gallery failed:" << errorText(std::current_exception());
        co_return std::nullopt;
    }
}

// Uploads the image for `began` (the learner who inserts it) and records the service's id on the
// image's row; failures stay in the log.
QCoro::Task<> imageUpload(QPointer<ProviderContainer> container, AccountGuard began, std::optional<qint64> articleId,
    QString noteId, QString name, QByteArray bytes)
{
    try {
        const std::shared_ptr<AppDatabase> db = container->read(appDatabaseProvider);
        // A note without an article is looked up under -1. When no row comes back, both the
        // service id and the owner below stay empty and nothing is sent.
        auto looking = db->selectFirst<ArticlesTable>({ .where = ArticlesTable::id == articleId.value_or(-1) });
        const std::optional<Article> row = co_await std::move(looking);
        // The container can be gone after the await. Past this point it is no longer used; the
        // database is held by its own shared pointer.
        if (!container) {
            co_return;
        }
        const std::optional<qint64> serviceId = row ? ArticleSideDataStore::articleServerId(*row) : std::nullopt;
        qCDebug(lcNotesImage) << "[_pickAndInsertImage] serverArticleId=" << serviceId.value_or(-1)
                              << "row=" << (row ? row->id : -1)
                              << "server_article_id=" << (row && row->serverArticleId ? *row->serverArticleId : -1)
                              << "sync_id=" << (row ? row->syncId.value_or(QString()) : QString())
                              << "anonymous=" << !began.usesService();
        // Sent for the learner who inserted it, while that learner holds the session and the note is
        // that learner's or nobody's; otherwise the row stays local and goes with the note's
        // account's next push of it.
        const std::optional<AccountGuard> owner = row ? began.uploadsForRow(row->userId) : std::nullopt;
        // Both are needed: the service id says which article receives the file, the owner says
        // which account sends it.
        if (!serviceId || !owner) {
            co_return;
        }
        const AccountGuard guard = *owner;
        const std::shared_ptr<LibraryRemoteService> service = libraryServiceFor(guard);
        // The bytes are moved since this is their last use, but the name is copied because the row
        // is looked up by it afterwards.
        auto uploading = service->uploadAttachments(*serviceId, { NamedFile(name, std::move(bytes)) });
        const std::vector<std::optional<qint64>> ids = co_await std::move(uploading);
        // One file was sent, so only the first id counts. An empty list or an empty entry leaves
        // the row at "localOnly".
        if (ids.empty() || !ids.front()) {
            co_return;
        }
        // The row is found again by note and file name, so the name must be exactly the one it was
        // inserted with.
        auto finding = selectSingle<AttachmentsTable>(
            *db, { .where = AttachmentsTable::docId == noteId && AttachmentsTable::fileName == name });
        const std::optional<Attachment> attachment = co_await std::move(finding);
        if (attachment) {
            // The write goes through the owner's guard, not directly to the database, because the
            // session may have changed hands during the upload.
            auto updating = guard.writesTo(db)->update(
                AttachmentsCompanion { .serverAttachmentId = ids.front(), .syncStatus = QStringLiteral("synced") },
                AttachmentsTable::id == attachment->id);
            co_await std::move(updating);
        }
    } catch (...) {
        qCDebug(lcNotesImage) << "_pickAndInsertImage upload failed:" << errorText(std::current_exception());
    }
}

} // namespace

QString notesImageFileName(const QString& pickedName)
{
    if (pickedName.isEmpty()) {
        return QStringLiteral("image.jpg");
    }
    QString name = AppPaths::toSafeName(pickedName);
    // Parentheses are replaced after the safe form is made, so those it leaves in are caught as
    // well: a safe form "photo (1).png" becomes "photo _1_.png".
    name.replace(QLatin1Char('('), QLatin1Char('_'));
    name.replace(QLatin1Char(')'), QLatin1Char('_'));
    return name;
}

std::pair<QByteArray, QString> notesFitPickedImage(const QByteArray& bytes, const QString& name)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // The size is asked for before any decoding, so pictures that need no scaling are not decoded
    // at all. Only the width is limited: 1500 x 6000 passes unchanged, as do unreadable data and
    // pictures above the pixel limit. The product is taken in 64 bits because two large ints could
    // overflow.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= kImageMaxWidth || qint64(size.width()) * size.height() > kImageMaxPixels) {
        return { bytes, name };
    }
    // The height follows the width's ratio in whole numbers: 4000 x 3000 becomes 2000 x 1500. The
    // lower bound of 1 is for very flat pictures, where 10000 x 3 would otherwise give a height of
    // 0.
    reader.setScaledSize(
        QSize(kImageMaxWidth, std::max(1, int(qint64(size.height()) * kImageMaxWidth / size.width()))));
    const QImage image = reader.read();
    if (image.isNull()) {
        return { bytes, name };
    }
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(kImageQuality);
    // JPEG has no alpha channel, so such images are converted first. Here, as after a failed read,
    // an error hands back the original bytes and name together, so the two still match.
    if (!writer.write(image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image)) {
        return { bytes, name };
    }
    // Only a dot after the first character counts as the start of an extension: "trip.png" and
    // "trip" both become "trip.jpg", while ".png" becomes ".png.jpg".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return { jpeg, (dot > 0 ? name.left(dot) : name) + QStringLiteral(".jpg") };
}

QCoro::Task<> notesPickAndInsertImage(QPointer<NotesOpenNote> openNote, QPointer<QWidget> anchor)
{
    // This copy decides where file, row and image line go, even if the user opens another note
    // while the picker is up.
    const std::optional<NotesColumnTarget> target = openNote ? openNote->current() : std::nullopt;
    if (!target) {
        co_return;
    }
    // Checked before the picker opens so that nobody chooses a picture in vain. The same question
    // is asked again before the line is inserted, as the answer can change in between.
    if (notesRefusesToolbarWrite(openNote->editor(*target), anchor)) {
        co_return;
    }
    const QPointer<ProviderContainer> container = openNote->state()->context().container;
    if (!container) {
        co_return;
    }
    // The learner who asked for the picture, whoever holds the session when the dialog closes.
    const AccountGuard began = openNote->state()->learner().guard();
    auto picking = imagePick(container->read(imagePickerProvider));
    const std::optional<PickedImage> picked = co_await std::move(picking);
    // No choice, a failed picker, a closed column and a vanished container all end here without a
    // message.
    if (!picked || !anchor || !container) {
        co_return;
    }
    // The lambda carries its own copies, so the worker thread uses no variable of this coroutine.
    auto fitting
        = runOnWorker([bytes = picked->bytes, name = picked->name] { return notesFitPickedImage(bytes, name); });
    const auto [bytes, pickedName] = co_await std::move(fitting);
    if (!anchor || !container) {
        co_return;
    }
    // The name is made after fitting, since fitting may change the extension. File, row, upload
    // and image line all use this one name and find each other by it.
    const QString name = notesImageFileName(pickedName);
    notes_messages::showMessage(anchor, kImageInserting, std::chrono::milliseconds(1000));
    try {
        auto opening = container->future(localNoteFileStoreInitProvider);
        const LocalNoteFileStore store = co_await std::move(opening);
        // The file is saved before its row is written. A failed save throws past the insert, so no
        // row is left pointing to a file that was not stored.
        auto saving = store.saveAttachment(target->noteId, name, bytes);
        co_await std::move(saving);
        const std::shared_ptr<AppDatabase> db = container->read(appDatabaseProvider);
        // InsertOrIgnore lets an insert that conflicts with an existing row pass without an error,
        // and the image line still follows. The status stays "localOnly" until imageUpload records
        // a service id.
        auto inserting = db->insert(AttachmentsCompanion::insert({ .fileName = name, .fileSize = bytes.size() },
                                        { .articleId = target->articleId,
                                            .docId = std::optional<QString>(target->noteId),
                                            .syncStatus = QStringLiteral("localOnly") }),
            InsertMode::InsertOrIgnore);
        co_await std::move(inserting);
        // The upload is awaited, so the image line appears only after it has ended. imageUpload
        // catches its own exceptions, so being offline does not lead to the failure message below.
        if (container && began.usesService()) {
            auto uploading = imageUpload(container, began, target->articleId, target->noteId, name, bytes);
            co_await std::move(uploading);
        }
        // Done before the check on the open note, so the attachments are refreshed even when no
        // line is inserted.
        notesInvalidateAttachments(container, *target);
        // The editor is asked for anew, because one fetched before the awaits could by now be gone
        // or show another note.
        NotesEditorView* editor = openNote ? openNote->editor(*target) : nullptr;
        if (!anchor || !editor || notesEditorRefusesWrites(editor)) {
            // Another note is open now: the picture stays an attachment of its own note, no line.
            co_return;
        }
        editor->insertImageBlock(name);
        editor->triggerSave();
        notes_messages::showMessage(anchor, kImageInserted);
    } catch (...) {
        // Without the column there is nowhere to show a message, so the error is dropped.
        if (anchor) {
            notes_messages::showMessage(anchor, kImageFailed + errorText(std::current_exception()));
        }
    }
}

} // namespace kestrine
