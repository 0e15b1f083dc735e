#pragma once

#include <memory>

namespace kestrine {

// Keeps a stream of deliveries (a watched query, a listener) running; cancelling it, or destroying
// it, stops the deliveries. Interfaces hand this out, so they need not know where the deliveries
// come from: the database's WatchSubscription, for one, converts to it.
class Subscription final {
public:
    // What a subscription stops; implemented by the source of the deliveries.
    class Source {
    public:
        virtual ~Source() = default;
        virtual void cancel() = 0;
        virtual bool isActive() const = 0;
    };

    Subscription() = default;
    explicit Subscription(std::unique_ptr<Source> source)
        : _source(std::move(source))
    {
    }
    Subscription(Subscription&& other) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            cancel();
            _source = std::move(other._source);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel()
    {
        if (std::unique_ptr<Source> source = std::move(_source)) {
            source->cancel();
        }
    }
    // True until cancelled, or until the source ended it.
    bool isActive() const { return _source && _source->isActive(); }

private:
    std::unique_ptr<Source> _source;
};

} // namespace kestrine
