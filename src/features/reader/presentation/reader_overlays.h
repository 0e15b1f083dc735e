#pragma once

#include "core/navigation/page_context.h"
#include "shared/widgets/overlay_host.h"

namespace kestrine {

// Shows `message` in a snack bar of the overlay host that serves the reader.
inline void readerSnackBar(const PageContext& context, const QWidget* host, const QString& message)
{
    if (OverlayHost* overlays = context.overlays ? context.overlays : OverlayHost::of(host)) {
        overlays->showSnackBar(message);
    }
}

} // namespace kestrine
