#pragma once

#include "core/errors/error_text.h"

#include <exception>
#include <optional>
#include <utility>

namespace kestrine {

// The state of something that arrives later: loading, a value or an error.
// While a rebuild runs, the previous value (or error) is kept so a screen can keep showing it.
template <class T> class AsyncValue final {
public:
    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value)
    {
        AsyncValue v;
        v._loading = false;
        v._value = std::move(value);
        return v;
    }
    static AsyncValue error(std::exception_ptr error)
    {
        AsyncValue v;
        v._loading = false;
        v._error = std::move(error);
        return v;
    }

    // Loading again, keeping what this state knew.
    AsyncValue asLoading() const
    {
        AsyncValue v = *this;
        v._loading = true;
        return v;
    }
    // An error that keeps the last value, as a failed refresh does.
    AsyncValue withError(std::exception_ptr error) const
    {
        AsyncValue v = *this;
        v._loading = false;
        v._error = std::move(error);
        return v;
    }

    bool isLoading() const { return _loading; }
    bool hasValue() const { return _value.has_value(); }
    bool hasError() const { return static_cast<bool>(_error); }
    // A settled value: not loading and no error.
    bool isData() const { return !_loading && !_error && _value.has_value(); }

    const std::optional<T>& valueOrNull() const { return _value; }
    const T& value() const { return *_value; }
    std::exception_ptr error() const { return _error; }
    QString errorText() const { return kestrine::errorText(_error); }

    bool operator==(const AsyncValue& other) const requires std::equality_comparable<T>
    {
        return _loading == other._loading && _value == other._value && _error == other._error;
    }

private:
    AsyncValue() = default;
    bool _loading = true;
    std::optional<T> _value;
    std::exception_ptr _error;
};

} // namespace kestrine
