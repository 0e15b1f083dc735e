#pragma once

#include <QString>

namespace kestrine {

// What one run of the sync queue did. A run that did not start (signed out, or the providers were
// gone) has `ran` false; a run cut short by a failure of the queue itself (its database) has
// `completed` false and the failure's text.
struct SyncFlushResult {
    bool ran = false;
    bool completed = false;
    // Tasks read as due at the start of the run.
    int due = 0;
    // Sent (or finished without a request).
    int done = 0;
    // Failed and booked for a later attempt.
    int retried = 0;
    // Failed for the last time: now in the error state.
    int failed = 0;
    // Changes of no account (an older file's) taken out of the queue: the local learner's, which
    // no run sends.
    int removed = 0;
    QString failure;

    // Everything due was sent.
    bool allDone() const { return ran && completed && retried == 0 && failed == 0; }
    bool operator==(const SyncFlushResult&) const = default;
};

// What one pull from the service did, phase by phase. `foldersCompleted` false means the pull
// ended early (nothing after the folder phase ran, and the refresh signal was not raised).
struct SyncPullResult {
    bool ran = false;
    bool foldersCompleted = false;
    bool bookRecordsCompleted = false;
    bool articlesCompleted = false;
    // Folders whose missing note texts could not all be fetched.
    int textFailures = 0;
    // Steps of bound notes (annotations, vocabulary, sentences, attachments) that failed.
    int articleStepFailures = 0;
    // Attachment files that could not be downloaded or saved.
    int fileFailures = 0;
    // Service items left out because their key was empty.
    int skippedItems = 0;
    // Service folders left out because their name cannot be stored (empty or too long).
    int skippedFolders = 0;
    QString failure;

    // Every phase and every step went through.
    bool allDone() const
    {
        return ran && foldersCompleted && bookRecordsCompleted && articlesCompleted && textFailures == 0
            && articleStepFailures == 0 && fileFailures == 0;
    }
    bool operator==(const SyncPullResult&) const = default;
};

} // namespace kestrine
