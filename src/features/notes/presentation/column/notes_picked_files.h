#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrine {

// The name of a picked file: the last part of its path.
QString notesPickedName(const QString& path);
// The bytes of a picked file, read on a worker; a file that cannot be read fails with a
// FileSystemError.
QCoro::Task<QByteArray> notesReadPickedFile(QString path);

} // namespace kestrine
