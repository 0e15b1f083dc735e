#pragma once

#include "core/json/json.h"
#include "core/network/http_types.h"
#include "features/notes/domain/analysis_models.h"
#include "features/notes/domain/note_models.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kestrine {

class HttpClient;

// A file for `uploadAttachments`: its name and bytes.
using NamedFile = std::pair<QString, QByteArray>;

// The client of the service's notes-library endpoints over the shared HTTP client: folders,
// documents, crawl, import, attachments, sentences, annotations, book records, a document's
// vocabulary and share links. One request per operation (one per file for uploads), no retries, no
// state. Replies are unwrapped by the shared envelope function; envelope codes other than "200"
// fail with the AppFailure family and transport failures with the client's errors. Ids go into
// paths as one encoded segment each, and an id that would leave its segment fails before any
// request (see `pathSegment`).
class LibraryRemoteService final {
public:
    // The largest attachment downloaded: a document, a recording or a picture of a note, kept whole
    // in memory on its way to a file. A larger one fails as the client's "too large" failure.
    static constexpr qint64 kMaxAttachmentBytes = qint64(100) << 20;
    static constexpr std::chrono::milliseconds kAttachmentDeadline = downloadDeadlineFor(kMaxAttachmentBytes);

    explicit LibraryRemoteService(std::shared_ptr<HttpClient> client)
        : _client(std::move(client))
    {
    }

    QCoro::Task<std::vector<FolderDTO>> listFolders();
    QCoro::Task<FolderDTO> createFolder(QString name, std::optional<QString> clientSyncId = std::nullopt);
    QCoro::Task<FolderDTO> updateFolder(qint64 folderId, QString name, std::optional<qint64> sortOrder = std::nullopt);
    QCoro::Task<> deleteFolder(qint64 folderId);

    QCoro::Task<std::vector<LibraryItem>> listLibrary(qint64 folderId);
    QCoro::Task<LibraryDoc> getDoc(QString docId);
    QCoro::Task<LibraryItem> updateDoc(QString docId, QString content, QString name);
    QCoro::Task<> deleteDoc(QString docId);

    QCoro::Task<CrawledArticle> crawlUrl(QString url);
    // Word and PDF files go to the service; any other file is decoded here (UTF-8, else Latin-1).
    QCoro::Task<QString> importFile(QString fileName, QByteArray bytes);

    // Sends the files one after the other; the n-th result is the n-th file's attachment id, or
    // none when the reply carried none. A failure ends the upload with that failure.
    QCoro::Task<std::vector<std::optional<qint64>>> uploadAttachments(qint64 articleId, std::vector<NamedFile> files);
    QCoro::Task<std::vector<AttachmentInfo>> getAttachments(qint64 articleId);
    // The raw bytes of the reply, at most kMaxAttachmentBytes; no envelope is read.
    QCoro::Task<QByteArray> downloadAttachment(qint64 articleId, qint64 attachmentId);

    QCoro::Task<std::vector<SentenceItem>> getSentences(qint64 articleId);
    QCoro::Task<SentenceItem> addSentence(qint64 articleId, QString sentenceText,
        std::optional<QString> remark = std::nullopt, std::optional<QString> tags = std::nullopt);
    QCoro::Task<> deleteSentence(qint64 sentenceId);

    QCoro::Task<std::vector<NoteAnnotation>> getAnnotations(qint64 articleId);
    QCoro::Task<std::vector<BookRecord>> listBookRecords();
    QCoro::Task<std::vector<SentenceWordInfo>> getVocabulariesByArticle(qint64 articleId);
    QCoro::Task<QString> createShareLink(QString content, QString summary, QString title);

    // The text of a local file without a declared encoding: UTF-8, or Latin-1 (one character per
    // byte) when UTF-8 decoding meets a malformed sequence.
    static QString decodeLocalText(const QByteArray& bytes);

private:
    std::shared_ptr<HttpClient> _client;
};

} // namespace kestrine
