#include "features/quickcapture/data/shoot_file_journal.h"

#include "core/storage/durable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace kestrine {

namespace {
Q_LOGGING_CATEGORY(lcShootJournal, "kestrine.quickcapture.journal", QtWarningMsg)
} // namespace

bool ShootFileJournal::known(const QString& path) const
{
    for (const Entry& entry : _entries) {
        if (entry.path == path) {
            return true;
        }
    }
    return false;
}

void ShootFileJournal::rememberFile(const QString& path)
{
    if (known(path)) {
        return;
    }
    std::optional<QByteArray> bytes = readFileIfPresent(path);
    const bool existed = bytes.has_value();
    _entries.push_back(Entry { path, false, existed, std::move(bytes) });
}

void ShootFileJournal::rememberFolder(const QString& path)
{
    if (known(path)) {
        return;
    }
    _entries.push_back(Entry { path, true, QFileInfo(path).isDir(), std::nullopt });
}

bool ShootFileJournal::restore() const
{
    bool whole = true;
    for (auto it = _entries.rbegin(); it != _entries.rend(); ++it) {
        try {
            if (it->folder) {
                if (!it->existed && QFileInfo(it->path).isDir() && !QDir().rmdir(it->path)) {
                    whole = false;
                }
            } else if (it->bytes) {
                makeFolder(QFileInfo(it->path).absolutePath());
                writeFileDurably(it->path, *it->bytes);
            } else if (QFileInfo::exists(it->path) && !QFile::remove(it->path)) {
                whole = false;
            }
        } catch (const std::exception& error) {
            qCWarning(lcShootJournal) << "could not put a file back:" << error.what();
            whole = false;
        }
    }
    return whole;
}

} // namespace kestrine
