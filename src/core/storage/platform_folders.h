#pragma once

#include <QString>

#include <memory>

namespace kestrine {

// The platform's folders of the user: documents, application support and temporary files.
class PlatformFolders {
public:
    virtual ~PlatformFolders() = default;
    virtual QString documents() const = 0;
    virtual QString support() const = 0;
    virtual QString temporary() const = 0;

    // The system's folders of the user. The run's folders are platformFoldersProvider
    // (core/storage/storage_providers.h); tests hand in temporary ones.
    static std::shared_ptr<PlatformFolders> system();
};

// Fixed folders, for tests and tools that run against a given storage location.
class FixedPlatformFolders final : public PlatformFolders {
public:
    FixedPlatformFolders(QString documents, QString support, QString temporary)
        : _documents(std::move(documents))
        , _support(std::move(support))
        , _temporary(std::move(temporary))
    {
    }
    QString documents() const override { return _documents; }
    QString support() const override { return _support; }
    QString temporary() const override { return _temporary; }

private:
    QString _documents;
    QString _support;
    QString _temporary;
};

} // namespace kestrine
