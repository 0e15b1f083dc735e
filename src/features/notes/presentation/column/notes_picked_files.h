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
// Text of a .txt or .md file: UTF-8 with malformed sequences replaced; when that holds a
// replacement character, ISO-8859-1 instead (one character per byte).
QString notesDecodeImportText(const QByteArray& bytes);

} // namespace kestrine
