#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine::platform {

// The "getSystemProxy" call of the "vellumix/proxy" channel: the system's proxy setting as text, or
// none when no handler answers.
class SystemProxy {
public:
    virtual ~SystemProxy() = default;
    virtual QCoro::Task<std::optional<QString>> getSystemProxy() = 0;
};

} // namespace kestrine::platform
