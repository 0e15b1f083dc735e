#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace kestrine::test {

// A ZIP archive in memory holding `entries` (name, bytes) in order, deflated, for tests that feed
// archives (Word documents, books, backups) to the application.
QByteArray buildZip(const std::vector<std::pair<QString, QByteArray>>& entries);

// Rewrites the uncompressed size that both headers of the entry `name` declare, as a crafted archive
// would; answers how many headers were changed (2 for an entry found once).
int declareEntrySize(QByteArray& zip, const QByteArray& name, quint32 size);

// Rewrites the CRC that both headers of the entry `name` declare; answers how many headers were
// changed.
int declareEntryCrc(QByteArray& zip, const QByteArray& name, quint32 crc);

// Overwrites the stored (compressed) bytes of the entry `name` so that they cannot be inflated, as a
// damaged download would; the headers stay intact. False when the archive has no such entry.
bool damageEntryData(QByteArray& zip, const QByteArray& name);

} // namespace kestrine::test
