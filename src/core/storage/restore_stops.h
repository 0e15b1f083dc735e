#pragma once

#include "core/providers/providers.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace kestrine {

// The stops of the restores under way. The program's end sets them: the end waits for the thread
// pool, and an extraction that went on would hold it for as long as its archive takes, into a
// library the program has left.
class RestoreStops final {
public:
    using Stop = std::shared_ptr<std::atomic<bool>>;

    // A restore begins; its stop counts until the restore lets go of it.
    Stop begin()
    {
        std::erase_if(_running, [](const std::weak_ptr<std::atomic<bool>>& stop) { return stop.expired(); });
        Stop stop = std::make_shared<std::atomic<bool>>(false);
        _running.push_back(stop);
        return stop;
    }

    // Sets the stop of every restore under way.
    void stopAll()
    {
        for (const std::weak_ptr<std::atomic<bool>>& running : _running) {
            if (const Stop stop = running.lock()) {
                *stop = true;
            }
        }
    }

private:
    std::vector<std::weak_ptr<std::atomic<bool>>> _running;
};

// The restores of the run.
inline const Provider<std::shared_ptr<RestoreStops>> restoreStopsProvider(
    [](Ref&) { return std::make_shared<RestoreStops>(); });

} // namespace kestrine
