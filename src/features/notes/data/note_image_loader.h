#pragma once

#include "core/session/account_guard.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine {

class ProviderContainer;

// The picture of a note image, or the one-line message shown in its place.
struct NoteImageResult {
    QImage image;
    QString message;

    bool ok() const { return !image.isNull(); }
};

// Loads the pictures of note images (see docs/design/notes-editor.md, "Image sources"):
// - web addresses and the service's "/uploads/" paths through the token-less image loader;
// - a local path ("/…", "file://…") only when it lies inside the storage root, checked on the
//   canonical path, since note texts come from the service, web imports and other learners; any
//   other path counts as a missing file;
// - anything else as the note's attachment.
// Bytes are decoded within the image pixel cap, off the UI thread.
class NoteImageLoader final {
public:
    static inline const QString kLoadFailed = QStringLiteral("[图片加载失败]");
    static inline const QString kMissing = QStringLiteral("[图片文件不存在]");
    static inline const QString kUnreadable = QStringLiteral("[图片读取失败]");

    // The picture for `source` of note `noteId`, or its message; an attachment only the service
    // holds is asked for `learner` (the guard of the screen's key: `resolveAttachmentBytes`). Never
    // throws.
    static QCoro::Task<NoteImageResult> load(
        QPointer<ProviderContainer> container, AccountGuard learner, QString noteId, QString source);

    // The bytes of a local file (inside the storage root) or an attachment; none for web addresses,
    // missing files and failures. No web address is fetched here.
    static QCoro::Task<std::optional<QByteArray>> readBytes(
        QPointer<ProviderContainer> container, AccountGuard learner, QString noteId, QString source);

    // The pixel size of decodable bytes; none when they do not decode.
    static std::optional<QSize> decodeSizeOf(const QByteArray& bytes);

    // The pixel size of an image, determined once per note and source for the whole run (a failed
    // determination included).
    static QCoro::Task<std::optional<QSize>> cachedSize(
        QPointer<ProviderContainer> container, AccountGuard learner, QString noteId, QString source);
    // A size already determined, without waiting.
    static std::optional<std::optional<QSize>> knownSize(const QString& noteId, const QString& source);

    // The file a local path names when it lies inside the storage root `root`, as its canonical path.
    static std::optional<QString> fileInsideRoot(const QString& path, const QString& root);
};

} // namespace kestrine
