#pragma once

#include "core/text/stop_flag.h"

#include <QString>

#include <functional>
#include <memory>

namespace kestrine {

// How the one who started a book import follows it and ends it: chapters done of total as they
// are written, and a stop that any thread may set. The import's steps, down to a page's long loops
// (TextWork), read the stop; once set, the import ends with a StateError whose text is
// stoppedMessage().
class BookImportControl final {
public:
    // Chapters done of total, after each spine (or fallback) item.
    using Progress = std::function<void(int done, int total)>;
    // Set from any thread to end the import.
    using Stop = std::shared_ptr<StopFlag>;

    static QString stoppedMessage();

    BookImportControl() = default;
    BookImportControl(Progress progress, Stop stop)
        : _progress(std::move(progress))
        , _stop(std::move(stop))
    {
    }

    void report(int done, int total) const
    {
        if (_progress) {
            _progress(done, total);
        }
    }
    bool stopped() const { return _stop && _stop->isSet(); }
    // Throws the stopped import's StateError once the stop is set.
    void check() const;
    // The flag a page's long loops read (TextWork); null when none can stop the import.
    const StopFlag* stopFlag() const { return _stop.get(); }
    const Progress& progress() const { return _progress; }
    const Stop& stop() const { return _stop; }

private:
    Progress _progress;
    Stop _stop;
};

} // namespace kestrine
