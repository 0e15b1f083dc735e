#pragma once

#include <memory>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrine {

class AppPaths;

// The binary files of ink notes and captured pages (vector files, previews, photos, cropped pages,
// PDF originals). Files are never changed once written: each put makes a new key.
class AssetStore {
public:
    virtual ~AssetStore() = default;

    // Stores the bytes under a new key "<time-ordered UUID>.<extension>" and answers the key once
    // the file is on the disk. The extension is "png", "jpg", "pdf" or "json".
    virtual QCoro::Task<QString> put(QByteArray bytes, QString extension) = 0;
    // The whole file of a key; a missing file fails with a FileSystemError.
    virtual QCoro::Task<QByteArray> read(QString key) = 0;
    // Deletes the file of a key; a missing file is no error.
    virtual QCoro::Task<> remove(QString key) = 0;
};

// The asset files of one owner: "assets/<owner id>/<key>" under the storage root. An owner below 0
// (the local learner) has no folder, and every operation fails with the argument error
// "附件路径无效", as does any key that is not "<36 of [a-f0-9-]>.(png|jpg|pdf|json)": a key read
// back from a row or a draft can never name a file outside the owner's folder.
class FileAssetStore final : public AssetStore {
public:
    // Without a storage root every operation fails like a bad path.
    FileAssetStore(qint64 ownerId, std::shared_ptr<AppPaths> paths)
        : _ownerId(ownerId)
        , _paths(std::move(paths))
    {
    }

    qint64 ownerId() const { return _ownerId; }

    // Whether `key` has the form of an asset key.
    static bool isValidKey(const QString& key);

    // The file of a key, after the owner and key checks; creates the owner folder (with missing
    // parents) but does not touch the file.
    QCoro::Task<QString> filePath(QString key) const;

    QCoro::Task<QString> put(QByteArray bytes, QString extension) override;
    QCoro::Task<QByteArray> read(QString key) override;
    QCoro::Task<> remove(QString key) override;

private:
    qint64 _ownerId;
    std::shared_ptr<AppPaths> _paths;
};

} // namespace kestrine
