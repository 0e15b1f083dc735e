#pragma once

#include "core/errors/app_failure.h"

#include <QFileDevice>
#include <QString>

namespace kestrine {

// A file or folder that could not be created, read, written or removed. Carries what was tried, the
// path and the operating system's own explanation.
class FileSystemError final : public AppException {
public:
    FileSystemError(QString message, QString path, QString osMessage = {})
        : AppException(std::move(message))
        , _path(std::move(path))
        , _osMessage(std::move(osMessage))
    {
    }

    // The failure of `file` after `message` ("Cannot open file"), with the device's own error text.
    static FileSystemError of(const QString& message, const QFileDevice& file)
    {
        return FileSystemError(message, file.fileName(), file.errorString());
    }

    const QString& path() const { return _path; }
    const QString& osMessage() const { return _osMessage; }

    // What a screen shows: the failure in a sentence of the interface's language (the path and the
    // system's own text stay with the error: `path()`, `osMessage()`).
    QString toString() const override;

private:
    QString _path;
    QString _osMessage;
};

} // namespace kestrine
