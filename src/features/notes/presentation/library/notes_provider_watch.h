#pragma once

#include "core/providers/provider_container.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

namespace kestrine {

// The providers a list read during its last build, each listened to while it is read: a rebuild
// reads through `read`, then `sweep` closes the subscriptions it did not read again (a folder that
// was collapsed, a book that closed).
class NotesProviderWatch final {
public:
    NotesProviderWatch(ProviderContainer* container, std::function<void()> onChange)
        : _container(container)
        , _onChange(std::move(onChange))
    {
    }
    NotesProviderWatch(const NotesProviderWatch&) = delete;
    NotesProviderWatch& operator=(const NotesProviderWatch&) = delete;

    // `key` names the provider (and its argument) among those this list reads. A provider read under
    // a key another one held before (the next learner's member of a list) is listened to instead.
    template <class P> typename P::State read(const P& provider, const QString& key)
    {
        _touched.insert(key);
        const auto held = _subscriptions.constFind(key);
        if (held == _subscriptions.cend() || !(held->provider == provider.key())) {
            _subscriptions.insert(key,
                Held { provider.key(),
                    std::make_shared<ProviderSubscription>(
                        _container->listen(provider, [this](const auto&, const auto&) { _onChange(); })) });
        }
        return _container->read(provider);
    }

    void sweep()
    {
        for (auto it = _subscriptions.begin(); it != _subscriptions.end();) {
            it = _touched.contains(it.key()) ? std::next(it) : _subscriptions.erase(it);
        }
        _touched.clear();
    }

private:
    QPointer<ProviderContainer> _container;
    std::function<void()> _onChange;
    struct Held {
        ProviderKey provider;
        std::shared_ptr<ProviderSubscription> subscription;
    };

    QHash<QString, Held> _subscriptions;
    QSet<QString> _touched;
};

} // namespace kestrine
