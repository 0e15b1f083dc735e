#pragma once

#include "core/json/json.h"
#include "features/community/domain/discuss_note.h"
#include "features/community/domain/discuss_post.h"
#include "features/community/domain/note_page.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class HttpClient;

// The client of the service's community endpoints: the feed, a note and its comments, purchase,
// the public documents of a collection and their copy into the learner's library, publishing and
// cover upload. It turns replies into the community models and keeps nothing between calls.
class DiscussRemoteService final {
public:
    explicit DiscussRemoteService(std::shared_ptr<HttpClient> client);

    QCoro::Task<NotePage<DiscussNote>> listNotes(std::optional<QString> keyword, int page,
        std::optional<QString> priceType, int size, QString sort, QString timeRange, std::optional<QString> topic);
    QCoro::Task<DiscussNote> noteDetail(qint64 noteId);
    // The first 20 comments in the order `sort` ("latest" or "hot").
    QCoro::Task<NotePage<DiscussPost>> getPosts(qint64 noteId, QString sort);
    QCoro::Task<DiscussPost> createPost(QString content, qint64 noteId, std::optional<qint64> parentId,
        std::optional<QString> quoteContent, std::optional<QString> quoteUserName);
    // The service's answer when it is a flag, else false.
    QCoro::Task<bool> likePost(qint64 postId);
    // The next four succeed only when the service answers with the code "200"; any other answer is
    // a failure the caller shows.
    QCoro::Task<> deletePost(qint64 postId);
    QCoro::Task<> reportPost(qint64 postId, QString reason);
    // The order id; 0 when the reply names none.
    QCoro::Task<qint64> purchase(qint64 noteId);
    QCoro::Task<> pay(qint64 noteId);
    // The public library document as the service sends it ("content" holds its markdown).
    QCoro::Task<Json> getPublicDoc(QString libraryDocId);
    // Copies a library document (or a note, by its decimal id) into the learner's library; true
    // only when the service confirms it, false on any failure. Never throws.
    QCoro::Task<bool> copyToLibrary(QString id);
    QCoro::Task<DiscussNote> createNote(QString title, QString content, std::optional<QString> coverImage,
        QString description, double price, QString tags, QString noteType,
        std::vector<NotePackageItem> packageItems = {});
    // The address of the uploaded cover.
    QCoro::Task<QString> uploadCoverImage(QString fileName, QByteArray bytes);

    // Reply readers, kept apart so they can be tested on their own.
    static NotePage<DiscussNote> parseNotePage(const Json& data);
    static NotePage<DiscussPost> parsePostPage(const Json& data);
    // `baseUrl` is the client's: a relative address gets its scheme and authority.
    static QString parseCoverAddress(const Json& body, const QString& baseUrl);
    // The query of listNotes, in the order the service expects.
    static Json feedQuery(const std::optional<QString>& keyword, int page, const std::optional<QString>& priceType,
        int size, const QString& sort, const QString& timeRange, const std::optional<QString>& topic);

private:
    std::shared_ptr<HttpClient> _client;
};

} // namespace kestrine
