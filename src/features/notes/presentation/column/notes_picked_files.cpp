/*
 * Cuts a picked file's name out of its path and reads its bytes away from the calling thread.
 */
#include "features/notes/presentation/column/notes_picked_files.h"

#include "core/async/run_on_worker.h"
#include "core/errors/file_system_error.h"

#include <QFile>

namespace kestrine {

namespace {

const QString kPickedUnreadable = QStringLiteral("无法读取文件");

} // namespace

QString notesPickedName(const QString& path)
{
    // With no separator both searches give -1, so mid(0) keeps the whole string; "a/b\c.txt" gives
    // "c.txt".
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

QCoro::Task<QByteArray> notesReadPickedFile(QString path)
{
    auto reading = runOnWorker([path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw FileSystemError(kPickedUnreadable, path, file.errorString());
        }
        return file.readAll();
    });
    co_return co_await std::move(reading);
}

} // namespace kestrine
