#include "features/notes/presentation/column/notes_column_messages.h"

#include "features/notes/presentation/column/notes_column_style.h"
#include "shared/widgets/overlay_host.h"

#include <optional>

namespace kestrine::notes_messages {

namespace {

constexpr std::chrono::milliseconds kNotesBarShort { 2000 };

void notesMessageBar(const QWidget* anchor, const QString& text, std::chrono::milliseconds duration,
    std::optional<QRgb> background, bool replace)
{
    OverlayHost* host = anchor ? OverlayHost::of(anchor) : nullptr;
    if (!host) {
        return;
    }
    if (replace) {
        host->hideCurrentSnackBar();
    }
    SnackBarOptions options;
    options.duration = duration;
    if (background) {
        options.background = QColor::fromRgba(*background);
    }
    host->showSnackBar(text, options);
}

} // namespace

void showWarning(const QWidget* anchor, const QString& text)
{
    notesMessageBar(anchor, text, kNotesBarShort, notes_column_style::kWarningBar, false);
}

void showError(const QWidget* anchor, const QString& text)
{
    notesMessageBar(anchor, text, kNotesBarShort, notes_column_style::kErrorBar, false);
}

void showMessage(const QWidget* anchor, const QString& text, std::chrono::milliseconds duration)
{
    notesMessageBar(anchor, text, duration, std::nullopt, false);
}

void showSuccess(const QWidget* anchor, const QString& text)
{
    notesMessageBar(anchor, text, std::chrono::milliseconds(4000), notes_column_style::kSuccessBar, false);
}

void toast(const QWidget* anchor, const QString& text)
{
    notesMessageBar(anchor, text, std::chrono::milliseconds(4000), std::nullopt, true);
}

} // namespace kestrine::notes_messages
