#pragma once

#include <QString>

#include <optional>

namespace kestrine {

class Connection;

// Who the queued changes of the notes library (`sync_queue`) belong to, settled on the connection
// itself: the upgrade steps that give older files' changes their account use these, and so does a
// run of the queue that meets a change of no account. Every statement runs on the caller's
// connection, inside whatever transaction it holds.

// The account the resource of a queued change names: a folder's user id; a note's own, else (a
// pulled note of an older file names nobody) its folder's. None when the row is gone or names no
// account.
std::optional<qint64> queuedChangeAccount(Connection& connection, const QString& type, const QString& uuid);

// Gives each queued change whose note or folder names an account other than its owner (or names one
// where it has none) to that account. One row per account and resource: where the account has a
// row of the resource already, the newer of the two (by change time, then id) stays. Rows that name
// no account keep their owner. Over a mended file it changes nothing.
void giveQueuedChangesToTheAccountTheyName(Connection& connection);

// The queued changes that belong to no account: each goes to the account its note or folder names
// now, as above; the others are the local learner's, whose data stays on this machine, and are
// removed (their notes and folders stay). No run would ever send them. Returns how many were
// removed. Running it again changes nothing.
int settleQueuedChangesOfNoAccount(Connection& connection);

} // namespace kestrine
