/*
 * Builds the elements of a container on demand, spreads changes to listeners and dependents, and
 * disposes what has lost its subscribers. A change enters notifyChanged(), which marks direct
 * dependents dirty, calls the listeners, then invalidates the dependents, whose own changes travel
 * on the same way. Foreign code called on the way may add or erase elements, so notification and
 * invalidation go over copied keys and look each element up again. Unused elements are disposed by
 * a queued call, so a provider dropped and taken up again within one event-loop turn keeps its
 * state.
 */
#include "core/providers/provider_container.h"

#include <QLoggingCategory>
#include <QMetaObject>

namespace kestrine {

Q_LOGGING_CATEGORY(lcProviders, "kestrine.providers", QtWarningMsg)

ProviderSubscription::ProviderSubscription(ProviderContainer* container, ProviderKey key, int id)
    : _container(container)
    , _key(std::move(key))
    , _id(id)
{
}

// Its own listener is closed before the other's place is taken, and the source is left without a
// container, so one listener is removed once. The move constructor comes through here too.
ProviderSubscription& ProviderSubscription::operator=(ProviderSubscription&& other) noexcept
{
    if (this != &other) {
        close();
        _container = other._container;
        _key = std::move(other._key);
        _id = other._id;
        other._container = nullptr;
    }
    return *this;
}

// Can be called repeatedly: the pointer is null after the first call, and QPointer nulls it as
// well when the container is destroyed first.
void ProviderSubscription::close()
{
    if (_container) {
        _container->removeListener(_key, _id);
    }
    _container = nullptr;
}

void Ref::invalidateSelf()
{
    _container.invalidateElement(_element);
}

ProviderContainer::ProviderContainer(std::vector<ProviderOverride> overrides, QObject* parent)
    : QObject(parent)
{
    for (auto& o : overrides) {
        _overrides[o.id] = std::move(o.create);
    }
}

ProviderContainer::~ProviderContainer()
{
    // Dispose in an order that runs every clean-up once; dependents first where possible.
    while (!_elements.empty()) {
        detail::ElementBase* victim = nullptr;
        for (auto& [key, element] : _elements) {
            if (element->dependents.empty()) {
                victim = element.get();
                break;
            }
        }
        // Only a cycle leaves each element with a dependent; taking any one of them breaks it.
        if (!victim) {
            victim = _elements.begin()->second.get();
        }
        dispose(*victim);
    }
}

detail::ElementBase* ProviderContainer::find(const ProviderKey& key) const
{
    auto it = _elements.find(key);
    return it == _elements.end() ? nullptr : it->second.get();
}

void ProviderContainer::removeListener(const ProviderKey& key, int id)
{
    if (auto* element = find(key)) {
        element->listeners.erase(id);
        scheduleDisposeCheck(*element);
    }
}

void ProviderContainer::ensureBuilt(detail::ElementBase& element)
{
    if (element.building) {
        qCWarning(lcProviders) << "provider read while it builds itself (a cycle)";
        return;
    }
    if (!element.built || element.dirty) {
        rebuild(element);
    }
}

void ProviderContainer::rebuild(detail::ElementBase& element)
{
    // What the previous build set up ends now.
    auto callbacks = std::move(element.disposeCallbacks);
    element.disposeCallbacks.clear();
    for (auto& callback : callbacks) {
        callback();
    }
    // watch() records the dependencies anew in each build, so one the builder no longer watches
    // stops triggering rebuilds. One watched again is taken off the pending checks by
    // addDependency().
    detachDependencies(element);
    // From here on, results of the previous build no longer match: work started at generation 1
    // finds 2 and is dropped.
    ++*element.generation;
    if (!element.ref) {
        element.ref = std::make_shared<Ref>(*this, element);
    }
    element.dirty = false;
    element.building = true;
    element.pendingNotify = false;
    try {
        element.build(*element.ref);
    } catch (...) {
        // Left set, it would make later reads look like a cycle and later invalidations do
        // nothing.
        element.building = false;
        element.built = true;
        throw;
    }
    element.building = false;
    const bool wasBuilt = element.built;
    element.built = true;
    // setState() calls made during the build come out as one notification, such as loading
    // followed at once by data. The first build tells nobody: whoever caused it reads the state
    // next.
    if (wasBuilt && element.pendingNotify) {
        element.pendingNotify = false;
        notifyChanged(element);
    }
    element.pendingNotify = false;
}

void ProviderContainer::invalidateElement(detail::ElementBase& element)
{
    // A build under way is not restarted, so a builder calling invalidateSelf() changes nothing.
    if (element.building) {
        return;
    }
    element.dirty = true;
    if (element.hasSubscribers()) {
        rebuild(element);
    }
}

void ProviderContainer::invalidateFamily(const void* familyId)
{
    // Invalidating one member may add or dispose others, which would break iteration over the map
    // itself.
    std::vector<ProviderKey> keys;
    for (auto& [key, element] : _elements) {
        if (key.id == familyId) {
            keys.push_back(key);
        }
    }
    for (auto& key : keys) {
        if (auto* element = find(key)) {
            invalidateElement(*element);
        }
    }
}

void ProviderContainer::notifyChanged(detail::ElementBase& element)
{
    const ProviderKey key = element.key;
    // The dependents are stale from now on: a listener below, or a dependent rebuilt before another,
    // that reads one of them gets it built afresh, not the value from before this change.
    for (auto* dependent : element.dependents) {
        if (!dependent->building) {
            dependent->dirty = true;
        }
    }
    // Listeners may close subscriptions or dispose providers while we call them: look each one up again.
    std::vector<int> ids;
    ids.reserve(element.listeners.size());
    for (auto& [id, listener] : element.listeners) {
        ids.push_back(id);
    }
    for (int id : ids) {
        auto* current = find(key);
        if (!current) {
            return;
        }
        auto it = current->listeners.find(id);
        if (it != current->listeners.end()) {
            // Called through a copy, since a listener that closes its own subscription erases the
            // entry it is stored in.
            auto listener = it->second;
            listener();
        }
    }
    auto* current = find(key);
    if (!current) {
        return;
    }
    std::vector<ProviderKey> dependents;
    for (auto* dependent : current->dependents) {
        dependents.push_back(dependent->key);
    }
    for (auto& dependentKey : dependents) {
        // A dependent that nobody uses only stays dirty here; one in use is rebuilt, and passes
        // the change on if its own state differs.
        if (auto* dependent = find(dependentKey)) {
            invalidateElement(*dependent);
        }
    }
}

void ProviderContainer::addDependency(detail::ElementBase& dependent, detail::ElementBase& dependency)
{
    dependent.dependencies.insert(&dependency);
    dependency.dependents.insert(&dependent);
    _pendingDisposeChecks.erase(&dependency);
}

void ProviderContainer::detachDependencies(detail::ElementBase& element)
{
    for (auto* dependency : element.dependencies) {
        dependency->dependents.erase(&element);
        scheduleDisposeCheck(*dependency);
    }
    element.dependencies.clear();
}

void ProviderContainer::scheduleDisposeCheck(detail::ElementBase& element)
{
    if (!element.autoDispose || element.hasSubscribers()) {
        return;
    }
    _pendingDisposeChecks.insert(&element);
    if (!_disposeCheckQueued) {
        _disposeCheckQueued = true;
        QMetaObject::invokeMethod(this, &ProviderContainer::flushDisposals, Qt::QueuedConnection);
    }
}

void ProviderContainer::flushDisposals()
{
    _disposeCheckQueued = false;
    // Disposing an element may put its dependencies into the set, so a chain of auto-dispose
    // providers goes in one pass: B, the last dependent of A, then A itself.
    while (!_pendingDisposeChecks.empty()) {
        auto* element = *_pendingDisposeChecks.begin();
        _pendingDisposeChecks.erase(_pendingDisposeChecks.begin());
        if (element->autoDispose && !element->hasSubscribers() && !element->building) {
            dispose(*element);
        }
    }
}

void ProviderContainer::releaseEndedLater()
{
    if (!_releaseQueued) {
        _releaseQueued = true;
        QMetaObject::invokeMethod(this, &ProviderContainer::releaseEnded, Qt::QueuedConnection);
    }
}

void ProviderContainer::releaseEnded()
{
    _releaseQueued = false;
    // Asking an argument may read another provider, which may add an element: the keys first.
    std::vector<ProviderKey> members;
    for (const auto& [key, element] : _elements) {
        if (key.arg && !element->autoDispose) {
            members.push_back(key);
        }
    }
    for (const ProviderKey& key : members) {
        detail::ElementBase* element = find(key);
        if (element && key.arg->ended()) {
            // A keep-alive member becomes an auto-dispose one: gone at the next check when unused,
            // else after its last subscriber leaves.
            element->autoDispose = true;
            scheduleDisposeCheck(*element);
        }
    }
}

void ProviderContainer::dispose(detail::ElementBase& element)
{
    element.disposed = true;
    ++*element.generation;
    // The set holds plain pointers, so the element must leave it before it is destroyed.
    _pendingDisposeChecks.erase(&element);
    auto callbacks = std::move(element.disposeCallbacks);
    element.disposeCallbacks.clear();
    for (auto& callback : callbacks) {
        callback();
    }
    detachDependencies(element);
    for (auto* dependent : element.dependents) {
        dependent->dependencies.erase(&element);
    }
    element.dependents.clear();
    // Copied because erasing destroys the element together with its own key.
    const ProviderKey key = element.key;
    _elements.erase(key);
}

} // namespace kestrine
