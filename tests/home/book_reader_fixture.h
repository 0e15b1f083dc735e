/*
 * Drives the reader page inside the running app and prepares what it reads. Books of this machine
 * are set up as database rows plus chapter files under the temporary documents folder, while books
 * of the service come from the stub's answers. A test starts the app, adds or stubs a book, opens
 * it through the router and then inspects the live page, which is looked up again on each call
 * because navigation replaces it. Requests recorded by the stub show afterwards which reading
 * minutes were sent.
 */
#pragma once

// The book reader's fixture: the real root view with a temporary storage root and the service stub,
// and helpers that put books on this machine.
#include "home/home_fixture.h"

#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/navigation/locations.h"
#include "features/books/presentation/book_reader_page.h"
#include "shared/widgets/alert_dialog.h"
#include "support/utf8.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace kestrine::test {

class BookReaderTest : public HomeTest {
protected:
    BookReaderPage* page() { return harness->app().findChild<BookReaderPage*>(); }

    // The book reader of the service's book `id`, or of this machine's.
    void openReader(qint64 id, std::any extra = {}, locations::BookPlace place = locations::BookPlace::service)
    {
        harness->router().go(locations::bookReader(id, place), std::move(extra));
        harness->settle();
        // Waits for a page that has left "loading", whether it ended with chapters or empty, so a
        // test can check the state straight away.
        ASSERT_TRUE(waitUntil([this] { return page() && page()->state() != s("loading"); }));
    }

    void openLocalReader(qint64 id, std::any extra = {})
    {
        openReader(id, std::move(extra), locations::BookPlace::thisMachine);
    }

    void leaveReader()
    {
        harness->router().go(s("/home"));
        // The lookup gives null once the page is destroyed, so work done on closing has begun when
        // this returns.
        ASSERT_TRUE(waitUntil([this] { return page() == nullptr; }));
    }

    QString epubFolder() const { return storage.documents() + s("/kestrine/epub"); }

    // A book imported on this machine: its row, chapter rows and chapter files.
    qint64 addLocalBook(const std::vector<std::pair<QString, QString>>& chapters)
    {
        const qint64 id = insertMaterial(s("Local Book"), s("EPUB"), s("epub"), s("upload_file"));
        QDir().mkpath(epubFolder() + QLatin1Char('/') + QString::number(id));
        int position = 1;
        for (const auto& [title, text] : chapters) {
            // Numbers are padded to three digits: position 1 gives chapter_001.md. The row stores
            // this bare name and the file gets the same one, so the two must stay in step.
            const QString name = QStringLiteral("chapter_%1.md").arg(position, 3, 10, QLatin1Char('0'));
            await(db().insert(LocalEpubChaptersCompanion::insert(
                { .materialId = id, .title = title }, { .sortOrder = position, .filename = name })));
            QFile file(epubFolder() + QStringLiteral("/%1/").arg(id) + name);
            // EXPECT rather than ASSERT, since ASSERT needs a function returning void.
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text.toUtf8());
            ++position;
        }
        return id;
    }

    QString writeImage(const QString& folder, const QString& name, QSize size)
    {
        QDir().mkpath(folder);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkRed);
        const QString path = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    AlertDialog* dialog() { return harness->app().findChild<AlertDialog*>(); }

    std::vector<Article> articles() { return await(db().select<ArticlesTable>()); }

    std::vector<StubRequest> readingReports() const
    {
        std::vector<StubRequest> found;
        for (const StubRequest& request : stub.requests()) {
            if (request.method == "POST" && QString::fromStdString(request.path).endsWith(s("/reading-time"))) {
                found.push_back(request);
            }
        }
        return found;
    }
};

} // namespace kestrine::test
