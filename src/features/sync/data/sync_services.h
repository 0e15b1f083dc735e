#pragma once

#include "core/async/clock.h"
#include "core/session/account_guard.h"
#include "features/notes/notes_providers.h"

#include <QString>

#include <memory>

namespace kestrine {

class AppDatabase;
class HttpClient;

// What a run of the queue or a pull works with, read from the providers when it started, for the
// account it began for: its clients send for that account only and stop once it is gone.
struct SyncServices {
    AccountGuard guard;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<LibraryRemoteService> library;
    std::shared_ptr<HttpClient> http;
    std::shared_ptr<Clock> clock;
    // The folder of note files and their attachment folders.
    QString notesFolder;
    // The storage root (the article content store lies below it).
    std::shared_ptr<AppPaths> paths;
};

} // namespace kestrine
