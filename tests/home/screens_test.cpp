// Pictures of the home screens for a developer to look at: written only when
// KESTRINE_SCREENSHOT_DIR names a folder, skipped otherwise.
#include "home/home_fixture.h"

#include "app/app_router.h"
#include "app/app_theme.h"
#include "app/vellumix_app.h"
#include "features/books/presentation/import_material_dialog.h"
#include "features/books/presentation/import_material_parts.h"
#include "features/home/presentation/material_center_tab.h"
#include "features/home/presentation/material_grid.h"
#include "features/home/presentation/material_list_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

using namespace kestrine;
using namespace kestrine::test;

// Fills the learner's own materials with sample entries, then steps through the home screen and
// the import dialog, saving a picture at each stop. The steps build on one another: the dialog
// pictures reuse the same open dialog, so their order matters. Its assertions only guard the
// waits; the pictures themselves are judged by eye.
TEST_F(HomeTest, ScreensForReview)
{
    const QByteArray folder = qgetenv("KESTRINE_SCREENSHOT_DIR");
    // An unset variable and an empty one both read as empty, so both skip the test.
    if (folder.isEmpty()) {
        GTEST_SKIP() << "KESTRINE_SCREENSHOT_DIR not set";
    }
    // The folder must already exist, since saving a picture does not create it.
    const QString out = QString::fromLocal8Bit(folder) + QLatin1Char('/');
    // The program's look, as the screenshot tool shows it.
    AppTheme::light().apply(*qApp);
    start();
    const QString cover = writeCover(QStringLiteral("1_cover.png"));
    // Only this entry has a cover, so the grid shows cards both with and without one.
    insertMaterial(QStringLiteral("Pride and Prejudice"), QStringLiteral("EPUB"), QStringLiteral("epub"),
        QStringLiteral("upload_file"), cover, QStringLiteral("LITERATURE"));
    insertMaterial(
        QStringLiteral("Walden"), QStringLiteral("PDF"), QStringLiteral("pdf"), QStringLiteral("upload_file"));
    // The nullopt fills the cover's place so that the category after it can be given.
    insertMaterial(QStringLiteral("How Transformers Work"), QStringLiteral("ARTICLE"), QStringLiteral("url"),
        QStringLiteral("remote_url"), std::nullopt, QStringLiteral("TECH"));
    insertMaterial(QStringLiteral("The History of Tea"), QStringLiteral("BOOK"), QStringLiteral("url"),
        QStringLiteral("remote_url"));
    // One wide and one narrow window, giving home-own-1440x900.png and home-own-400x800.png.
    for (const QSize size : { QSize(1440, 900), QSize(400, 800) }) {
        harness->resize(size);
        harness->router().go(QStringLiteral("/home"));
        harness->settle();
        ASSERT_TRUE(waitUntil([this] { return centre() != nullptr; }));
        centre()->setCurrentTab(1);
        // Without this wait the picture could be taken before the cards are there.
        ASSERT_TRUE(waitUntil([this] { return centre()->ownView()->state() == QStringLiteral("grid"); }));
        harness->settle(20);
        harness->app().grab().save(out + QStringLiteral("home-own-%1x%2.png").arg(size.width()).arg(size.height()));
    }
    // The loop ends at the narrow size, so the window is widened again for the dialog.
    harness->resize(QSize(1440, 900));
    harness->settle();
    centre()->importButton()->click();
    ASSERT_TRUE(waitUntil([this] { return dialog() != nullptr; }));
    harness->settle(10);
    harness->app().grab().save(out + QStringLiteral("import-dialog.png"));
    selector->answers.push_back({ writeFile(QStringLiteral("Novel.epub"), QByteArray(4096, 'x')), false });
    await(dialog()->pickFile());
    // Saving with the name cleared shows how the dialog answers an incomplete form; it has to stay
    // open, as the next steps use it again.
    dialog()->nameField()->clear();
    await(dialog()->save());
    harness->settle(10);
    harness->app().grab().save(out + QStringLiteral("import-dialog-file.png"));
    dialog()->urlTab()->click();
    // The address is only typed and never saved, so the picture shows the filled field alone.
    dialog()->urlField()->setText(QStringLiteral("example.com/story"));
    harness->settle(5);
    harness->app().grab().save(out + QStringLiteral("import-dialog-url.png"));
}
