/*
 * Wraps a watched query as a Subscription source, so code outside the database can cancel it or
 * ask its state without knowing its type.
 */
#include "core/persistence/watch_subscription.h"

#include <memory>

namespace kestrine {

namespace {

// A watched query behind the neutral subscription type.
class WatchSubscriptionSource final : public Subscription::Source {
public:
    explicit WatchSubscriptionSource(WatchSubscription subscription)
        : _subscription(std::move(subscription))
    {
    }
    void cancel() override { _subscription.cancel(); }
    bool isActive() const override { return _subscription.isActive(); }

private:
    WatchSubscription _subscription;
};

} // namespace

// Works on an rvalue only: the watch cannot be copied, so its ownership moves into the new source.
WatchSubscription::operator Subscription() &&
{
    return Subscription(std::make_unique<WatchSubscriptionSource>(std::move(*this)));
}

} // namespace kestrine
