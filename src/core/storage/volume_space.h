#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace kestrine {

// The bytes still free on the volume that holds `path`, or none when the system does not say.
using FreeBytes = std::function<std::optional<qint64>(const QString& path)>;

// The system's answer (QStorageInfo), for the user the program runs as.
std::optional<qint64> systemFreeBytes(const QString& path);

} // namespace kestrine
