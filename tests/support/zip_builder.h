#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace kestrine::test {

// A ZIP archive in memory holding `entries` (name, bytes) in order, deflated, for tests that feed
// archives (Word documents, books, backups) to the application.
QByteArray buildZip(const std::vector<std::pair<QString, QByteArray>>& entries);

} // namespace kestrine::test
