#pragma once

#include <QString>

#include <chrono>

class QWidget;

namespace kestrine {

// The short bars at the bottom of the notes screen, on the overlay host that serves `anchor`
// (nothing when there is none). Warnings (orange) and errors (red) stay 2 s and queue behind a bar
// already shown; a toast replaces the bar on screen.
namespace notes_messages {
void showWarning(const QWidget* anchor, const QString& text);
void showError(const QWidget* anchor, const QString& text);
// A plain bar of the given duration (4 s by default).
void showMessage(
    const QWidget* anchor, const QString& text, std::chrono::milliseconds duration = std::chrono::milliseconds(4000));
// A green bar of the default duration.
void showSuccess(const QWidget* anchor, const QString& text);
void toast(const QWidget* anchor, const QString& text);
} // namespace notes_messages

} // namespace kestrine
