/*
 * Shows short message bars on an overlay host. Each public function chooses a duration, a colour
 * and whether to replace the current bar, and all of them end in notesMessageBar(), which builds
 * the options and calls the host. The overloads that take a widget first look up its host; a null
 * host ends the call without a bar.
 */
#include "features/notes/presentation/column/notes_column_messages.h"

#include "features/notes/presentation/column/notes_column_style.h"
#include "shared/widgets/overlay_host.h"

#include <optional>

namespace kestrine::notes_messages {

namespace {

constexpr std::chrono::milliseconds kNotesBarShort { 2000 };

// A null anchor gives a null host, which notesMessageBar() ignores, so callers need not check.
OverlayHost* notesMessageHost(const QWidget* anchor)
{
    return anchor ? OverlayHost::of(anchor) : nullptr;
}

void notesMessageBar(OverlayHost* host, const QString& text, std::chrono::milliseconds duration,
    std::optional<QRgb> background, bool replace)
{
    if (!host) {
        return;
    }
    // Must come before showSnackBar(), or the call would hide the wrong bar.
    if (replace) {
        host->hideCurrentSnackBar();
    }
    SnackBarOptions options;
    options.duration = duration;
    // Without a colour the options keep their own default background.
    if (background) {
        options.background = QColor::fromRgba(*background);
    }
    host->showSnackBar(text, options);
}

} // namespace

void showWarning(OverlayHost* host, const QString& text)
{
    notesMessageBar(host, text, kNotesBarShort, notes_column_style::kWarningBar, false);
}

void showError(OverlayHost* host, const QString& text)
{
    notesMessageBar(host, text, kNotesBarShort, notes_column_style::kErrorBar, false);
}

void showMessage(OverlayHost* host, const QString& text, std::chrono::milliseconds duration)
{
    notesMessageBar(host, text, duration, std::nullopt, false);
}

void showWarning(const QWidget* anchor, const QString& text)
{
    showWarning(notesMessageHost(anchor), text);
}

void showError(const QWidget* anchor, const QString& text)
{
    showError(notesMessageHost(anchor), text);
}

void showMessage(const QWidget* anchor, const QString& text, std::chrono::milliseconds duration)
{
    showMessage(notesMessageHost(anchor), text, duration);
}

void showSuccess(const QWidget* anchor, const QString& text)
{
    notesMessageBar(
        notesMessageHost(anchor), text, std::chrono::milliseconds(4000), notes_column_style::kSuccessBar, false);
}

// The only function here that passes `replace`, so repeated toasts do not pile up.
void toast(const QWidget* anchor, const QString& text)
{
    notesMessageBar(notesMessageHost(anchor), text, std::chrono::milliseconds(4000), std::nullopt, true);
}

} // namespace kestrine::notes_messages
