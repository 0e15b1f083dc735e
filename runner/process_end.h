#pragma once

class QCoreApplication;

namespace kestrine::runner {

// Ends the process with `exitCode` once `application` has gone: its windows closed, the clipboard
// handed on, the post routines run (the database stopped) and the global thread pool done. Qt then
// waits for its host-lookup threads, and a lookup blocked in a resolver that does not answer (the
// start-up update check's, a picture's) would keep the process for the resolver's whole time-out,
// or for good: no one can stop a lookup under way. So what is left (the lookups, the destructors of
// statics, which write nothing of ours) is not waited for. To be called right after the application
// object is made, before anything looks up a name; `exitCode` must outlive the application object.
void endProcessWhenApplicationGoes(QCoreApplication& application, const int& exitCode);

} // namespace kestrine::runner
