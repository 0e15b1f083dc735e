#pragma once

#include "core/navigation/navigator.h"
#include "core/navigation/page_context.h"
#include "features/notes/presentation/library/notes_right_panel.h"
#include "notes/notes_fixture.h"
#include "shared/widgets/overlay_host.h"
#include "support/utf8.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace kestrine::test {

// Text written in the test's source, which is UTF-8.
// A navigator that shows pages without locations as plain widgets and records what happened.
class RecordingNavigator final : public Navigator {
public:
    void go(const QString&, std::any = {}) override { }
    QCoro::Task<std::optional<std::any>> push(const QString&, std::any = {}) override;
    void replace(const QString&, std::any = {}) override { }
    bool canPop() const override { return !pages.empty(); }
    void pop(std::optional<std::any> = std::nullopt) override;
    QCoro::Task<std::optional<std::any>> pushView(PageViewBuilder builder, const QWidget* from = nullptr) override;
    void replaceView(PageViewBuilder) override { }

    std::vector<QPointer<QWidget>> pages;
    int pops = 0;
};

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
