#pragma once

#include "core/providers/provider_element.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kestrine {

class ProviderContainer;

namespace detail {
template <class S> struct AsyncInner;
} // namespace detail

// A replacement of one provider (or a whole family) for a container, used by tests.
struct ProviderOverride {
    const void* id = nullptr;
    // Builds the element that stands in for the provider; the key says which family member.
    std::function<std::unique_ptr<detail::ElementBase>(ProviderContainer&, const ProviderKey&)> create;
};

// Closes a listen() when it goes out of scope.
class ProviderSubscription final {
public:
    ProviderSubscription() = default;
    ProviderSubscription(ProviderContainer* container, ProviderKey key, int id);
    ProviderSubscription(ProviderSubscription&& other) noexcept { *this = std::move(other); }
    ProviderSubscription& operator=(ProviderSubscription&& other) noexcept;
    ~ProviderSubscription() { close(); }
    ProviderSubscription(const ProviderSubscription&) = delete;
    ProviderSubscription& operator=(const ProviderSubscription&) = delete;

    void close();
    bool isActive() const { return _container != nullptr; }

private:
    QPointer<ProviderContainer> _container;
    ProviderKey _key;
    int _id = 0;
};

// Handed to builders: reads and watches other providers and registers clean-up.
class Ref final {
public:
    Ref(ProviderContainer& container, detail::ElementBase& element)
        : _container(container)
        , _element(element)
    {
    }

    // The current state of `provider`; this provider rebuilds when it changes or is invalidated.
    template <class P> typename P::State watch(const P& provider);
    // The current state of `provider`, without depending on it.
    template <class P> typename P::State read(const P& provider);
    // Calls `listener(previous, next)` on each change, until this provider rebuilds or is disposed.
    template <class P, class F> void listen(const P& provider, F listener, bool fireImmediately = false);
    template <class P> auto& notifier(const P& provider);

    void onDispose(std::function<void()> callback) { _element.disposeCallbacks.push_back(std::move(callback)); }
    void invalidateSelf();
    ProviderContainer& container() { return _container; }
    // Lets an asynchronous step of a builder tell whether this build is still the current one.
    std::weak_ptr<int> buildToken() const { return _element.generation; }

private:
    ProviderContainer& _container;
    detail::ElementBase& _element;
};

// The one place where shared state lives for a run; tests make a fresh one with overrides.
class ProviderContainer final : public QObject {
    Q_OBJECT
public:
    explicit ProviderContainer(std::vector<ProviderOverride> overrides = {}, QObject* parent = nullptr);
    ~ProviderContainer() override;
    Q_DISABLE_COPY_MOVE(ProviderContainer)

    template <class P> typename P::State read(const P& provider)
    {
        auto& element = elementFor(provider);
        ensureBuilt(element);
        scheduleDisposeCheck(element);
        return P::stateOf(element);
    }

    // `listener(previous, next)` is called after every change of the provider's state.
    template <class P, class F> ProviderSubscription listen(const P& provider, F listener, bool fireImmediately = false)
    {
        auto& element = elementFor(provider);
        ensureBuilt(element);
        using State = typename P::State;
        auto previous = std::make_shared<std::optional<State>>(P::stateOf(element));
        const int id = ++_nextListenerId;
        auto* raw = &element;
        element.listeners.emplace(id, [raw, previous, listener]() mutable {
            State next = P::stateOf(*raw);
            std::optional<State> before = std::move(*previous);
            *previous = next;
            listener(before, next);
        });
        if (fireImmediately) {
            listener(std::optional<State>(), P::stateOf(element));
        }
        return ProviderSubscription(this, element.key, id);
    }

    template <class P> auto& notifier(const P& provider)
    {
        auto& element = elementFor(provider);
        ensureBuilt(element);
        scheduleDisposeCheck(element);
        return P::notifierOf(element);
    }

    // Waits for the provider's current asynchronous build and returns its value or rethrows its error.
    template <class P> QCoro::Task<typename detail::AsyncInner<typename P::State>::type> future(const P& provider);

    // Throws away the provider's state; it is rebuilt now when something listens, else on next read.
    template <class P> void invalidate(const P& provider)
    {
        if (auto* element = find(provider.key())) {
            invalidateElement(*element);
        }
    }
    // Invalidates every live member of a family.
    void invalidateFamily(const void* familyId);

    bool exists(const ProviderKey& key) const { return _elements.contains(key); }
    // Disposes auto-dispose providers that lost their last subscriber (normally done on the next event-loop turn).
    void flushDisposals();
    // On the next event-loop turn, lets go of every family member whose argument has ended
    // (`ProviderArg::ended`): each is disposed once nothing listens to it or depends on it, however
    // its family keeps its members. A member made for such an argument later goes the same way.
    void releaseEndedLater();

    // Internals used by Ref, subscriptions and typed elements.
    detail::ElementBase* find(const ProviderKey& key) const;
    void removeListener(const ProviderKey& key, int id);
    void ensureBuilt(detail::ElementBase& element);
    void invalidateElement(detail::ElementBase& element);
    void notifyChanged(detail::ElementBase& element);
    void addDependency(detail::ElementBase& dependent, detail::ElementBase& dependency);
    void scheduleDisposeCheck(detail::ElementBase& element);

    template <class P> detail::ElementBase& elementFor(const P& provider)
    {
        ProviderKey key = provider.key();
        if (auto* existing = find(key)) {
            return *existing;
        }
        std::unique_ptr<detail::ElementBase> element;
        if (auto it = _overrides.find(key.id); it != _overrides.end()) {
            element = it->second(*this, key);
        } else {
            element = provider.createElement(*this);
        }
        if (key.arg && key.arg->ended()) {
            element->autoDispose = true;
        }
        auto* raw = element.get();
        _elements.emplace(std::move(key), std::move(element));
        return *raw;
    }

private:
    void rebuild(detail::ElementBase& element);
    void dispose(detail::ElementBase& element);
    void releaseEnded();
    void detachDependencies(detail::ElementBase& element);

    std::unordered_map<ProviderKey, std::unique_ptr<detail::ElementBase>, ProviderKeyHash> _elements;
    std::unordered_map<const void*,
        std::function<std::unique_ptr<detail::ElementBase>(ProviderContainer&, const ProviderKey&)>>
        _overrides;
    std::set<detail::ElementBase*> _pendingDisposeChecks;
    bool _disposeCheckQueued = false;
    bool _releaseQueued = false;
    int _nextListenerId = 0;
};

template <class P> typename P::State Ref::watch(const P& provider)
{
    auto& dependency = _container.elementFor(provider);
    _container.addDependency(_element, dependency);
    _container.ensureBuilt(dependency);
    return P::stateOf(dependency);
}

template <class P> typename P::State Ref::read(const P& provider)
{
    return _container.read(provider);
}

template <class P, class F> void Ref::listen(const P& provider, F listener, bool fireImmediately)
{
    // The subscription ends with this build: the next build or the disposal closes it.
    auto sub
        = std::make_shared<ProviderSubscription>(_container.listen(provider, std::move(listener), fireImmediately));
    onDispose([sub]() { sub->close(); });
}

template <class P> auto& Ref::notifier(const P& provider)
{
    return _container.notifier(provider);
}

} // namespace kestrine
