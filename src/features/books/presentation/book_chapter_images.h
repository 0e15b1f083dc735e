#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine {

class MaterialLocalService;
class ProviderContainer;

// The pictures of the chapters of one book. Each address is loaded once while the reader is open:
// a web address from the web; a local path from its file when it lies in the book's own pictures
// folder (a book imported here), else from the service's origin; anything else from the service.
// Network pictures come without the session token. Drawing asks for what is known at that moment;
// `changed` tells when an address got further.
class BookChapterImages final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BookChapterImages)

public:
    struct Picture {
        QImage image;
        // The load ended without a picture.
        bool failed = false;
    };

    BookChapterImages(ProviderContainer* container, qint64 materialId, QObject* parent = nullptr);

    // The store of the learner whose book of this machine it is, through which local paths are read
    // from the book's pictures folder; none: no local path is read.
    void setLocalBook(std::shared_ptr<MaterialLocalService> store) { _localStore = std::move(store); }

    // What is known of `address`; starts its load on the first ask.
    Picture picture(const QString& address);
    bool isPending() const { return _pending > 0; }

Q_SIGNALS:
    // `address` got further (a picture, or a failure).
    void changed(const QString& address);
    // Every load started so far has finished.
    void settled();

private:
    struct Entry {
        Picture picture;
        bool loading = true;
    };

    QCoro::Task<> load(QString address);
    QCoro::Task<QImage> fetch(QString address);

    QPointer<ProviderContainer> _container;
    qint64 _materialId = 0;
    std::shared_ptr<MaterialLocalService> _localStore;
    QHash<QString, Entry> _entries;
    int _pending = 0;
};

} // namespace kestrine
