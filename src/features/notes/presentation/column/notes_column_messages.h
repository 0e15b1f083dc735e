#pragma once

#include <QString>

#include <chrono>

class QWidget;

namespace kestrine {

class OverlayHost;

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
// The same bars on a given overlay host (nothing when it is none).
void showWarning(OverlayHost* host, const QString& text);
void showError(OverlayHost* host, const QString& text);
void showMessage(
    OverlayHost* host, const QString& text, std::chrono::milliseconds duration = std::chrono::milliseconds(4000));
} // namespace notes_messages

} // namespace kestrine
