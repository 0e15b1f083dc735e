#pragma once

#include <QHash>

#include <concepts>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <typeinfo>
#include <vector>

namespace kestrine {

class ProviderContainer;
class Ref;

namespace detail {

template <class Arg> size_t providerArgHash(const Arg& value)
{
    // Qt's overloads by name, a type of ours through its own namespace: an unqualified call alone
    // would find whichever `qHash` of this namespace a unit declared first (the database value's
    // takes any integer), so one argument type would hash two ways in one library.
    using ::qHash;
    return qHash(value);
}

// A family keyed by an optional value (a folder id or none, say); Qt has no qHash for it.
template <class Arg> size_t providerArgHash(const std::optional<Arg>& value)
{
    return value ? providerArgHash(*value) ^ 0x5bd1e995u : 0;
}

// Type-erased family argument, compared by value.
class ProviderArg {
public:
    virtual ~ProviderArg() = default;
    virtual bool equals(const ProviderArg& other) const = 0;
    virtual size_t hash() const = 0;
    // Whether the argument names something that has ended (an argument type tells it by a
    // `hasEnded()` of its own): the member is let go once nothing uses it.
    virtual bool ended() const = 0;
};

template <class Arg> class TypedProviderArg final : public ProviderArg {
public:
    explicit TypedProviderArg(Arg value)
        : value(std::move(value))
    {
    }
    bool equals(const ProviderArg& other) const override
    {
        auto* typed = dynamic_cast<const TypedProviderArg*>(&other);
        return typed && typed->value == value;
    }
    size_t hash() const override { return providerArgHash(value); }
    bool ended() const override
    {
        if constexpr (requires(const Arg& argument) {
                          {
                              argument.hasEnded()
                              } -> std::convertible_to<bool>;
                      }) {
            return value.hasEnded();
        } else {
            return false;
        }
    }
    Arg value;
};

} // namespace detail

// Identity of a provider, or of one member of a family (the family plus its argument).
struct ProviderKey {
    const void* id = nullptr;
    std::shared_ptr<const detail::ProviderArg> arg;

    bool operator==(const ProviderKey& other) const
    {
        if (id != other.id || bool(arg) != bool(other.arg)) {
            return false;
        }
        return !arg || arg->equals(*other.arg);
    }
};

struct ProviderKeyHash {
    size_t operator()(const ProviderKey& key) const
    {
        size_t h = std::hash<const void*>()(key.id);
        return key.arg ? h ^ (key.arg->hash() * 0x9e3779b97f4a7c15ULL) : h;
    }
};

namespace detail {

// The live state of one provider inside a container.
class ElementBase {
public:
    ElementBase(ProviderContainer& container, ProviderKey key, bool autoDispose)
        : container(container)
        , key(std::move(key))
        , autoDispose(autoDispose)
    {
    }
    virtual ~ElementBase() = default;
    ElementBase(const ElementBase&) = delete;
    ElementBase& operator=(const ElementBase&) = delete;

    // Runs the builder; typed elements store the new state and notify when it changed.
    virtual void build(Ref& ref) = 0;

    bool hasSubscribers() const { return !listeners.empty() || !dependents.empty(); }

    ProviderContainer& container;
    ProviderKey key;
    bool autoDispose = false;
    bool built = false;
    bool dirty = false;
    bool building = false;
    bool disposed = false;
    // Bumped on every build and on dispose, so late asynchronous results of an old build are dropped.
    std::shared_ptr<int> generation = std::make_shared<int>(0);

    bool pendingNotify = false;
    // The element's Ref lives as long as the element, so notifiers can read other providers later.
    std::shared_ptr<Ref> ref;

    std::set<ElementBase*> dependencies;
    std::set<ElementBase*> dependents;
    std::vector<std::function<void()>> disposeCallbacks;
    // Listeners get called after the state changed; they read the typed state themselves.
    std::map<int, std::function<void()>> listeners;
};

} // namespace detail
} // namespace kestrine
