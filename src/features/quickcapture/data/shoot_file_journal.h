#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

// What a capture is about to change on disk, so that a capture that fails part-way can put every
// file and folder back as it found it. Blocking; used on a worker, one step at a time.
class ShootFileJournal final {
public:
    // Remembers what `path` holds now (its bytes, or that there is no file); call before the
    // first change of the file. Later calls for the same path keep the first state.
    void rememberFile(const QString& path);
    // Remembers whether `path` exists as a folder; one that did not is removed again when empty.
    void rememberFolder(const QString& path);
    // Puts everything back, the latest change first. Goes on past a failure and returns false
    // when something could not be put back.
    bool restore() const;

private:
    struct Entry {
        QString path;
        bool folder = false;
        bool existed = false;
        std::optional<QByteArray> bytes;
    };
    bool known(const QString& path) const;

    std::vector<Entry> _entries;
};

} // namespace kestrine
