/*
 * Builds a window for tests of the right panel, with the panel in its layout and the overlay host
 * as a child outside that layout. The constructor makes the window and the host, openPanel puts a
 * panel in and shows the window, and saveShot and waitForSnackBar then read what is on display.
 */
#include "notes/right_panel_fixture.h"

#include "app/app_theme.h"
#include "support/app_harness.h"

#include <QApplication>

#include <QDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kestrine::test {

RightPanelFixture::RightPanelFixture(std::optional<SessionSnapshot> session)
    : notes(std::move(session))
{
    navigator.showsPages = true;
    // Pictures for review show the application's look.
    if (!qEnvironmentVariableIsEmpty("KESTRINE_SCREENSHOT_DIR")) {
        AppTheme::light().apply(*qApp);
    }
    new QVBoxLayout(window.get());
    window->layout()->setContentsMargins(0, 0, 0, 0);
    host = new OverlayHost(notes.clock, window.get());
}

RightPanelFixture::~RightPanelFixture()
{
    // A page that is already gone has left a null pointer here, and deleting null does nothing.
    for (const QPointer<QWidget>& page : navigator.pages) {
        delete page.data();
    }
    // Deletes the host and the panel as children while the navigator and the notes container are
    // still alive.
    window.reset();
}

NotesRightPanel* RightPanelFixture::openPanel(
    std::optional<QString> docId, std::optional<qint64> articleId, std::optional<NotesRightPanel::Tab> tab, QSize size)
{
    delete panel.data();
    panel = new NotesRightPanel(context(), std::move(docId), articleId, tab, window.get());
    window->layout()->addWidget(panel);
    window->resize(size);
    window->show();
    panel->show();
    // A new child is stacked above its older siblings, so the panel would otherwise cover the
    // host.
    host->raise();
    return panel;
}

void RightPanelFixture::saveShot(const QString& name)
{
    const QByteArray folder = qgetenv("KESTRINE_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        return;
    }
    // Layout requests and the scroll bars they settle are posted events.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
    }
    QDir().mkpath(QString::fromLocal8Bit(folder));
    window->grab().save(QDir(QString::fromLocal8Bit(folder)).filePath(name));
}

QString RightPanelFixture::waitForSnackBar()
{
    waitUntil([this] { return !host->currentSnackBarText().isEmpty(); });
    return host->currentSnackBarText();
}

} // namespace kestrine::test
