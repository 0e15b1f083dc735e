#pragma once

#include "core/async/subscription.h"
#include "core/providers/providers.h"

#include <exception>
#include <memory>

namespace kestrine {

// Feeds a stream provider from a watched query for as long as the provider lives. `start` gets the
// two callbacks (rows, error) and returns the query's Subscription (or a WatchSubscription):
//   watchInto(ref, sink, [&](auto onData, auto onError) { return repo->watchAll(id, onData, onError); });
template <class T, class Start> void watchInto(Ref& ref, StreamSink<T> sink, Start start)
{
    auto subscription = std::make_shared<Subscription>(start([sink](T value) { sink.add(std::move(value)); },
        [sink](std::exception_ptr error) { sink.addError(std::move(error)); }));
    ref.onDispose([subscription] { subscription->cancel(); });
}

} // namespace kestrine
