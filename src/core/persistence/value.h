#pragma once

#include <concepts>
#include <utility>

namespace kestrine {

// One field of an insert record: absent (the write leaves the column alone, or lets an insert take
// the SQL default) or present with a value. For a nullable column T is std::optional<...>, so a
// present value may be null.
template <class T> class Value final {
public:
    using ValueType = T;

    Value() = default;
    template <class U>
    requires(!std::same_as<std::remove_cvref_t<U>, Value> && std::constructible_from<T, U&&>) Value(U&& value)
        : _present(true)
        , _value(std::forward<U>(value))
    {
    }
    static Value absent() { return {}; }

    bool present() const { return _present; }
    const T& value() const { return _value; }

    bool operator==(const Value& other) const
    {
        return _present == other._present && (!_present || _value == other._value);
    }

private:
    bool _present = false;
    T _value {};
};

// A required argument of an insert constructor: it has no default, so leaving it out of a
// designated initialiser does not compile.
template <class T> struct Required final {
    template <class U>
    requires std::constructible_from<T, U&&> Required(U&& v)
        : value(std::forward<U>(v))
    {
    }
    T value;
};

} // namespace kestrine
