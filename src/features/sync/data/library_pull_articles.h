#pragma once

#include "features/sync/data/library_pull.h"

namespace kestrine {

// The article phase of a pull: for every note bound to the service (a synced sync id and a server
// id) that belongs to the pull's account or to none, its annotations, vocabulary, sentences and
// attachment rows, then the attachment files it lacks. Each step of each note stands on its own: a failure is counted
// in `result` and skips only that step. Only a failure to select the notes is thrown.
QCoro::Task<> pullArticlePhase(LibraryPullContext context, SyncPullResult* result);

} // namespace kestrine
