#pragma once

#include <memory>

namespace kestrine {

// Tells a load whether a newer one replaced it: take a ticket before awaiting, check it after.
class LoadSequence final {
public:
    class Ticket {
    public:
        bool isCurrent() const
        {
            auto counter = _counter.lock();
            return counter && *counter == _value;
        }

    private:
        friend class LoadSequence;
        Ticket(std::weak_ptr<int> counter, int value)
            : _counter(std::move(counter))
            , _value(value)
        {
        }
        std::weak_ptr<int> _counter;
        int _value;
    };

    Ticket next() { return Ticket(_counter, ++*_counter); }
    // Stops every load in flight without starting a new one.
    void cancelAll() { ++*_counter; }

private:
    std::shared_ptr<int> _counter = std::make_shared<int>(0);
};

} // namespace kestrine
