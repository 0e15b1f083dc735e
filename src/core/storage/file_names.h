#pragma once

#include <QString>

namespace kestrine {

// True when `name`, taken from outside (the service, an archive, a link), can be used as one file
// name inside a folder of ours on every platform we ship to: not empty, not "." or "..", no path
// separator, drive colon or control character, no trailing dot or space (which Windows drops), and
// not a Windows device name such as "CON" or "com1.txt".
bool isPlainFileName(const QString& name);

} // namespace kestrine
