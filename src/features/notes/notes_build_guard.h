#pragma once

#include "core/providers/provider_container.h"

#include <exception>
#include <memory>

namespace kestrine {

// Thrown by a builder whose build was replaced (or whose provider is gone) while it waited; the
// container drops whatever such a build ends with.
class NotesBuildReplaced final : public std::exception {
public:
    const char* what() const noexcept override { return "build replaced"; }
};

// Taken at the start of an asynchronous build: after each wait, `check()` before the builder
// touches its Ref again, which may be gone with its provider.
class NotesBuildGuard final {
public:
    explicit NotesBuildGuard(Ref& ref)
        : _token(ref.buildToken())
        , _generation(*_token.lock())
    {
    }

    void check() const
    {
        const std::shared_ptr<int> current = _token.lock();
        if (!current || *current != _generation) {
            throw NotesBuildReplaced();
        }
    }

private:
    std::weak_ptr<int> _token;
    int _generation;
};

} // namespace kestrine
