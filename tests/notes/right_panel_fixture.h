#pragma once

#include "core/navigation/page_context.h"
#include "features/notes/presentation/library/notes_right_panel.h"
#include "notes/notes_fixture.h"
#include "shared/widgets/overlay_host.h"
#include "support/recording_navigator.h"
#include "support/utf8.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace kestrine::test {

// A notes library with a window that holds the overlay host, for the right panel and its tabs.
struct RightPanelFixture {
    explicit RightPanelFixture(std::optional<SessionSnapshot> session = SessionSnapshot::local());
    ~RightPanelFixture();

    PageContext context() { return PageContext { notes.container.get(), &navigator, host }; }
    // A panel filling the window, which is shown at `size`.
    NotesRightPanel* openPanel(std::optional<QString> docId, std::optional<qint64> articleId,
        std::optional<NotesRightPanel::Tab> tab = std::nullopt, QSize size = QSize(280, 640));
    // Saves a picture of the window when KESTRINE_SCREENSHOT_DIR names a folder.
    void saveShot(const QString& name);
    // The text of the message at the bottom, once one shows.
    QString waitForSnackBar();

    NotesFixture notes;
    RecordingNavigator navigator;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    OverlayHost* host = nullptr;
    QPointer<NotesRightPanel> panel;
};

} // namespace kestrine::test
