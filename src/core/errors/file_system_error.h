#pragma once

#include "core/errors/app_failure.h"

#include <QFileDevice>
#include <QString>

namespace kestrine {

// A file or folder that could not be created, read, written or removed. Carries what was tried, the
// path and the operating system's own explanation, so a screen's failure text says which file failed.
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

    QString toString() const override
    {
        QString text = QStringLiteral("FileSystemException: ") + message() + QStringLiteral(", path = '") + _path
            + QLatin1Char('\'');
        if (!_osMessage.isEmpty()) {
            text += QStringLiteral(" (OS Error: ") + _osMessage + QLatin1Char(')');
        }
        return text;
    }

private:
    QString _path;
    QString _osMessage;
};

} // namespace kestrine
