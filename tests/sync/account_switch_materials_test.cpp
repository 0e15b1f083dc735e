// The learner's materials and books as rows of the switch runner: Anna's own materials on this
// machine, the book reader she left open and the books she copied into the notes library stay hers
// when Ben (or, after her login expired, the local learner) comes: he neither sees, reads, changes,
// deletes nor copies them, and nothing of his is stored as hers.
#include "sync/account_switch_runner.h"

#include "books/epub_builder.h"
#include "core/storage/storage_providers.h"
#include "features/books/books_providers.h"
#include "features/books/data/book_imports.h"
#include "features/books/presentation/book_chapter_view.h"
#include "features/books/presentation/book_reader_page.h"
#include "features/books/presentation/bookshelf_page.h"
#include "features/books/presentation/import_material_dialog.h"
#include "features/books/presentation/material_file_page.h"
#include "features/books/presentation/material_web_view_page.h"
#include "features/books/presentation/unfinished_books_notice.h"
#include "features/home/presentation/add_to_notebook_button.h"
#include "features/home/presentation/material_center_tab.h"
#include "features/home/presentation/material_grid.h"
#include "features/home/presentation/material_list_view.h"
#include "features/reader/reader_providers.h"
#include "shared/markdown/markdown_view.h"
#include "shared/widgets/elided_label.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrine::test::material_switch {

const std::string kMissing = "资料不存在";

// The names of the cards a material list shows.
QStringList namesShown(MaterialListView* list)
{
    QStringList names;
    if (list->state() == QStringLiteral("grid")) {
        for (const LearningMaterial& material : list->grid()->materials()) {
            names << material.name;
        }
    }
    return names;
}

// The service's book `id` for whoever asks, its text marked with their account.
void serveBook(SwitchRun& run, qint64 id)
{
    serveByToken(run.stub, "GET", "/api/materials/" + std::to_string(id) + "/chapters", [](const Holdings& h) {
        return Json::array({ Json { { "id", 1 }, { "title", marked(h, " one") },
            { "content", marked(h, " chapter text") }, { "sortOrder", 1 } } });
    });
}

void serveMaterials(SwitchRun& run)
{
    serveBothAccounts(run.stub);
    acceptFolderCreations(run.stub, run.folderIds);
    serveByToken(run.stub, "GET", "/api/materials", [](const Holdings&) { return Json::array(); });
}

// A book imported on this machine for `owner`: its row, one chapter row and its chapter file.
qint64 seedLocalBook(SwitchRun& run, qint64 owner, const QString& name, const QString& text)
{
    const qint64 id = await(run.db()->insert(UserMaterialsCompanion::insert({ .userId = owner,
        .name = name,
        .type = QStringLiteral("EPUB"),
        .fileSuffix = QStringLiteral("epub"),
        .sourceType = QStringLiteral("upload_file") })));
    await(run.db()->insert(
        LocalEpubChaptersCompanion::insert({ .materialId = id, .title = name + QStringLiteral(" one") },
            { .sortOrder = 1, .filename = QStringLiteral("chapter_001.md") })));
    const QString folder
        = await(run.container->read(appPathsProvider)->epub()) + QLatin1Char('/') + QString::number(id);
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/chapter_001.md"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    return id;
}

QString chapterFile(SwitchRun& run, qint64 id)
{
    QFile file(await(run.container->read(appPathsProvider)->epub()) + QStringLiteral("/%1/chapter_001.md").arg(id));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Deletes `material` from a material tab, confirmed, and gives what the tab then says.
std::string deleteFromTheTab(SwitchScreen* screen, MaterialListView* tab, const LearningMaterial& material)
{
    QCoro::Task<> deleting = tab->deleteMaterial(material);
    AlertDialog* question = nullptr;
    if (!waitUntil([&] { return (question = qobject_cast<AlertDialog*>(screen->overlays->topModalContent())); })) {
        return "no question asked";
    }
    question->button(1)->click();
    await(std::move(deleting));
    return screen->overlays->currentSnackBarText().toStdString();
}

std::shared_ptr<MaterialLocalService> storeOfTheLearner(SwitchRun& run)
{
    return materialLocalServiceFor(*run.container, run.container->read(learnerGuardProvider));
}

// The material centre's own tab, its materials, its edit dialog and the store behind them.
void startOwnMaterials(SwitchRun& run)
{
    const std::shared_ptr<MaterialLocalService> annas = storeOfTheLearner(run);
    const LearningMaterial site = await(annas->createMaterial(QStringLiteral("anna site"), QString(),
        QStringLiteral("BOOK"), QStringLiteral("PERSONAL"), QStringLiteral("https://anna.example/book")));
    const qint64 book = seedLocalBook(run, kAnna.id, QStringLiteral("anna book"), QStringLiteral("anna chapter"));
    // The local learner's book, from before Anna signed in.
    const qint64 learners
        = seedLocalBook(run, -1, QStringLiteral("anna-local learner book"), QStringLiteral("anna old"));
    const LearningMaterial annasBook = *await(annas->getMaterial(book));

    auto* screen = run.keep(std::make_unique<SwitchScreen>(run.container.get(), run.clock));
    auto* centre = screen->place(new MaterialCenterTab(screen->context, screen->page));
    centre->setCurrentTab(1);
    MaterialListView* own = centre->ownView();
    ASSERT_TRUE(waitUntil([&] {
        return namesShown(own) == QStringList({ "anna site", "anna book" });
    })) << namesShown(own).join(u',').toStdString();
    // The screens show themselves to whoever holds the session: their loads are not Anna's work.
    run.aside = [](const StubRequest& request) { return request.method == "GET"; };

    // Anna edits her book; the dialog is still open when the session passes on.
    run.running.emplace(own->editMaterial(annasBook));
    ImportMaterialDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = screen->window.findChild<ImportMaterialDialog*>()); }));
    dialog->nameField()->setText(QStringLiteral("anna renamed"));
    const QPointer<ImportMaterialDialog> open = dialog;
    run.answer = [open] {
        EXPECT_TRUE(waitUntil([open] { return open.isNull(); })) << "the edit dialog stays open for the next learner";
        if (open) {
            OverlayHost::close(open.data());
        }
    };

    run.expect = [&run, screen, own, annas, site, book, learners, annasBook] {
        // Ben's own tab: none of Anna's materials, nor the local learner's.
        EXPECT_TRUE(waitUntil([own] { return own->state() == QStringLiteral("empty"); }))
            << own->state().toStdString() << " " << namesShown(own).join(u',').toStdString();
        EXPECT_TRUE(own->grid()->materials().empty());

        // Ben's store finds none of them, reads, changes and deletes none.
        const std::shared_ptr<MaterialLocalService> bens = storeOfTheLearner(run);
        for (const qint64 id : { site.id, book, learners }) {
            EXPECT_FALSE(await(bens->getMaterial(id)).has_value());
            EXPECT_EQ(failureOf(bens->getChapters(id)), kMissing);
            EXPECT_EQ(failureOf(bens->getChapterContent(id, 1)), kMissing);
            EXPECT_EQ(failureOf(bens->updateMaterial(id, QStringLiteral("BEN name"), QString(), QStringLiteral("BOOK"),
                          QStringLiteral("PERSONAL"), QString())),
                kMissing);
            EXPECT_EQ(failureOf(bens->deleteMaterial(id)), kMissing);
        }
        // The own tab's delete of her card, as a card left on screen would ask it.
        EXPECT_EQ(deleteFromTheTab(screen, own, annasBook), "删除失败：" + kMissing);
        // Her store, kept past her session, makes nothing for anyone.
        EXPECT_EQ(failureOf(annas->createMaterial(QStringLiteral("anna late"), QString(), QStringLiteral("BOOK"),
                      QStringLiteral("PERSONAL"), QStringLiteral("https://anna.example/late"))),
            "登录的账号已切换，收到的内容未保存");
        EXPECT_FALSE(await(annas->getMaterial(book)).has_value());

        // What Ben makes is his, and his tab shows it.
        const LearningMaterial bensSite = await(bens->createMaterial(QStringLiteral("BEN site"), QString(),
            QStringLiteral("ARTICLE"), QStringLiteral("PERSONAL"), QStringLiteral("https://ben.example")));
        run.container->invalidate(localMaterialsProvider(learnerKeyOf(*run.container)));
        EXPECT_TRUE(waitUntil([own] { return namesShown(own) == QStringList({ "BEN site" }); }))
            << namesShown(own).join(u',').toStdString();
        EXPECT_EQ(rowsOf(run, QStringLiteral("SELECT name || ' of ' || user_id FROM user_materials ORDER BY id")),
            std::vector<std::string>(
                { "anna site of 11", "anna book of 11", "anna-local learner book of -1", "BEN site of 22" }));
        EXPECT_EQ(chapterFile(run, book), QStringLiteral("anna chapter"));
        EXPECT_EQ(chapterFile(run, learners), QStringLiteral("anna old"));
        EXPECT_EQ(
            rowsOf(run, QStringLiteral("SELECT count(*) FROM local_epub_chapters")), std::vector<std::string>({ "2" }));
        await(bens->deleteMaterial(bensSite.id));
    };
    run.after = [own] {
        EXPECT_TRUE(waitUntil([own] {
            return namesShown(own) == QStringList({ "anna site", "anna book" });
        })) << namesShown(own).join(u',').toStdString();
    };
}

// A book reader Anna left open: her book of this machine, or a book of the service read with her
// token. Once another learner uses the application it closes, and his "加入笔记库" stores nothing.
struct ReaderRow {
    const char* name;
    bool local;
    SwitchPass pass;
};

void startReader(SwitchRun& run, ReaderRow row)
{
    const qint64 annasBook = seedLocalBook(run, kAnna.id, QStringLiteral("anna book"), QStringLiteral("anna chapter"));
    // The service's book of the same number as her book of this machine.
    serveBook(run, annasBook);
    const locations::BookPlace place = row.local ? locations::BookPlace::thisMachine : locations::BookPlace::service;
    auto* screen = run.keep(std::make_unique<SwitchScreen>(run.container.get(), run.clock));
    auto* reader = screen->place(
        new BookReaderPage(annasBook, place, QStringLiteral("anna book"), screen->context, screen->page));
    ASSERT_TRUE(waitUntil([reader] { return reader->state() == QStringLiteral("chapters"); }));
    ASSERT_TRUE(reader->chapterView()->text()->toPlainText().contains(QStringLiteral("anna")));
    EXPECT_EQ(reader->isLocalBook(), row.local);
    run.container->notifier(readerTtsProvider).speak(reader->chapters().front().content);
    ASSERT_TRUE(waitUntil([&run] { return run.container->read(readerTtsProvider).speaking; }));

    run.expect = [&run, screen, reader, annasBook, row] {
        EXPECT_TRUE(waitUntil([reader] { return reader->state() == QStringLiteral("gone"); }))
            << reader->state().toStdString();
        EXPECT_EQ(reader->messageText(), QStringLiteral("登录的账号已切换，这本书已关闭"));
        EXPECT_TRUE(reader->chapters().empty());
        EXPECT_FALSE(reader->chapterView()->text()->toPlainText().contains(QStringLiteral("anna")));
        EXPECT_FALSE(reader->addButton()->isEnabled());
        EXPECT_FALSE(run.container->read(readerTtsProvider).speaking);
        // The learner now at the screen asks for the copy all the same: nothing is stored (and a
        // confirmation, were one shown, is answered so that the press ends).
        QCoro::Task<> pressing = reader->importToNotebook();
        EXPECT_TRUE(waitUntil([reader] { return reader->addButton()->text() != QStringLiteral("导入中…"); }));
        if (auto* alert = qobject_cast<AlertDialog*>(screen->overlays->topModalContent())) {
            alert->button(0)->click();
        }
        await(std::move(pressing));
        EXPECT_EQ(rowsOf(run, QStringLiteral("SELECT count(*) FROM articles WHERE source_type LIKE 'EPUB%'")),
            std::vector<std::string>({ "0" }));
        EXPECT_TRUE(QDir(run.notesFolder()).entryList(QDir::Files).filter(QStringLiteral("_1.md")).isEmpty())
            << "a chapter note was written";

        // Opened again by whoever holds the session: Anna's book of this machine is not found by its
        // number (a book of this machine is the opener's); the service's book of that number is
        // the service's.
        auto* other = screen->place(new BookReaderPage(
            annasBook, locations::BookPlace::thisMachine, std::nullopt, screen->context, screen->page));
        EXPECT_TRUE(waitUntil([other] { return other->state() == QStringLiteral("gone"); }));
        EXPECT_EQ(other->messageText().toStdString(), kMissing);
        delete other;
        if (row.pass == SwitchPass::toBen) {
            auto* service = screen->place(new BookReaderPage(
                annasBook, locations::BookPlace::service, std::nullopt, screen->context, screen->page));
            EXPECT_TRUE(waitUntil([service] { return service->state() == QStringLiteral("chapters"); }));
            EXPECT_FALSE(service->isLocalBook());
            EXPECT_EQ(service->chapters().front().content, QStringLiteral("BEN chapter text"));
            delete service;
        }
        EXPECT_EQ(chapterFile(run, annasBook), QStringLiteral("anna chapter"));
    };
}

// Anna copied the service's book 1 into the notes library. Ben's material of this machine that is
// also number 1 is his own: deleting it leaves her copy and her read record; the book shows as
// added to her only, and his copy of it is refused in a sentence of his.
void serveCatalogue(SwitchRun& run)
{
    serveBothAccounts(run.stub);
    acceptFolderCreations(run.stub, run.folderIds);
    serveByToken(run.stub, "GET", "/api/materials", [](const Holdings&) {
        return Json::array(
            { Json { { "id", 1 }, { "name", "public book" }, { "type", "BOOK" }, { "scope", "PUBLIC" } } });
    });
}

// The add button of the first card a material tab shows; none while it shows no card.
AddToNotebookButton* firstAddButton(MaterialListView* list)
{
    const std::vector<QWidget*>& cards = list->grid()->cards();
    return list->state() == QStringLiteral("grid") && !cards.empty() && cards.front()
        ? cards.front()->findChild<AddToNotebookButton*>()
        : nullptr;
}

void startCopies(SwitchRun& run)
{
    serveBook(run, 1);
    await(importBookToNotebook(MaterialRef::ofService(1), QStringLiteral("anna book"),
        { PublicBookChapter { .id = 1,
            .materialId = 1,
            .title = QStringLiteral("anna one"),
            .content = QStringLiteral("anna chapter text"),
            .sortOrder = 1 } },
        *run.container));
    auto* screen = run.keep(std::make_unique<SwitchScreen>(run.container.get(), run.clock));
    // The public tab: its cards are made again for each learner it is told of.
    auto* catalogue
        = screen->place(new MaterialListView(MaterialListView::Kind::Public, screen->context, screen->page));
    ASSERT_TRUE(waitUntil([catalogue] {
        AddToNotebookButton* annas = firstAddButton(catalogue);
        return annas && annas->isAdded();
    }));
    run.aside = [](const StubRequest& request) { return request.method == "GET"; };
    const auto herCopy = [&run] {
        return rowsOf(run,
            QStringLiteral(
                "SELECT coalesce(sync_id, '') || ' ' || coalesce(title, '') || ' of ' || user_id FROM articles "
                "UNION ALL SELECT 'read record ' || book_id || ' of ' || user_id FROM user_book_read_records"));
    };
    const std::vector<std::string> hers = herCopy();
    ASSERT_EQ(hers.size(), 3u);

    run.expect = [&run, screen, catalogue, herCopy, hers] {
        AddToNotebookButton* button = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            button = firstAddButton(catalogue);
            return button && !button->isAdded() && button->isEnabled();
        })) << "Ben's card shows Anna's copy as his";
        ASSERT_TRUE(button);

        // Ben's own book of this machine, number 1 as the service's book is, deleted from his tab.
        auto* own = screen->place(new MaterialListView(MaterialListView::Kind::Own, screen->context, screen->page));
        const LearningMaterial bens = await(storeOfTheLearner(run)->createMaterial(QStringLiteral("BEN book"),
            QString(), QStringLiteral("BOOK"), QStringLiteral("PERSONAL"), QStringLiteral("https://ben.example/book")));
        ASSERT_EQ(bens.id, 1);
        EXPECT_EQ(deleteFromTheTab(screen, own, bens), "素材已删除");
        EXPECT_EQ(herCopy(), hers) << "Ben's delete took Anna's copy";

        // His copy of the book she copied: a sentence in his words, nothing stored.
        screen->overlays->clearSnackBars();
        button->click();
        EXPECT_TRUE(waitUntil([button] { return !button->isImporting(); }));
        EXPECT_TRUE(waitUntil([screen] {
            return screen->overlays->currentSnackBarText()
                == QStringLiteral("导入失败：这本书已由本机的其他账号加入笔记库，无法再加入一份");
        })) << screen->overlays->currentSnackBarText().toStdString();
        EXPECT_EQ(herCopy(), hers);
        EXPECT_FALSE(button->isAdded());
        delete own;

        // The same from the book reader, which checks his copies, not hers.
        screen->overlays->clearSnackBars();
        auto* reader = screen->place(new BookReaderPage(
            1, locations::BookPlace::service, QStringLiteral("BEN book"), screen->context, screen->page));
        ASSERT_TRUE(waitUntil([reader] { return reader->state() == QStringLiteral("chapters"); }));
        await(reader->importToNotebook());
        EXPECT_EQ(screen->overlays->currentSnackBarText().toStdString(),
            "导入失败：这本书已由本机的其他账号加入笔记库，无法再加入一份");
        EXPECT_EQ(herCopy(), hers);
        delete reader;
    };
    run.after = [catalogue] {
        EXPECT_TRUE(waitUntil([catalogue] {
            AddToNotebookButton* button = firstAddButton(catalogue);
            return button && button->isAdded();
        }));
    };
}

// The bookshelf Anna left open shows the books of whoever holds the session: Ben's of the service,
// or, after her login expired, the local learner's of this machine; a row opens the reader at the
// place the book lives.
QStringList shelfTitles(BookshelfPage* shelf)
{
    QStringList titles;
    if (shelf->state() == QStringLiteral("list")) {
        for (QWidget* row : shelf->rows()) {
            if (auto* title = row->findChild<ElidedLabel*>(QStringLiteral("bookshelfTitle"))) {
                titles << title->text();
            }
        }
    }
    return titles;
}

void serveShelves(SwitchRun& run)
{
    serveMaterials(run);
    serveByToken(run.stub, "GET", "/api/materials", [](const Holdings& h) {
        return Json::array({ Json { { "id", h.articleId }, { "name", marked(h, " shelf book") } } });
    });
}

void startShelf(SwitchRun& run)
{
    const qint64 learners = seedLocalBook(run, -1, QStringLiteral("local shelf book"), QStringLiteral("local text"));
    auto* screen = run.keep(std::make_unique<SwitchScreen>(run.container.get(), run.clock));
    auto* shelf = screen->place(new BookshelfPage(screen->context, screen->page));
    ASSERT_TRUE(waitUntil([shelf] { return shelfTitles(shelf) == QStringList({ "anna shelf book" }); }))
        << shelfTitles(shelf).join(u',').toStdString();
    run.aside = [](const StubRequest& request) { return request.method == "GET"; };
    run.expect = [&run, screen, shelf, learners] {
        const bool ben = run.signedInAccount() == kBen.id;
        const QString shown = ben ? QStringLiteral("BEN shelf book") : QStringLiteral("local shelf book");
        EXPECT_TRUE(waitUntil([shelf, shown] { return shelfTitles(shelf) == QStringList({ shown }); }))
            << shelfTitles(shelf).join(u',').toStdString();
        QTest::mouseClick(shelf->rows().front(), Qt::LeftButton);
        ASSERT_FALSE(screen->navigator.pushes.empty());
        const auto& [location, extra] = screen->navigator.pushes.back();
        EXPECT_EQ(location.toStdString(),
            ben ? QStringLiteral("/books/%1/read?from=service").arg(kBensHoldings.articleId).toStdString()
                : QStringLiteral("/books/%1/read?from=local").arg(learners).toStdString());
        const auto* material = std::any_cast<LearningMaterial>(&extra);
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->ref().isLocal(), !ben);
    };
}

// The web page of Anna's own material (its address private to her), left open: for the learner after
// her it closes, showing neither her address nor her page, and imports nothing as theirs; the pages
// they open get views of their own (whose cookies are theirs).
void startWebPage(SwitchRun& run)
{
    const QString address = QStringLiteral("https://anna.example/private?token=anna");
    const LearningMaterial site = await(storeOfTheLearner(run)->createMaterial(
        QStringLiteral("anna site"), QString(), QStringLiteral("ARTICLE"), QStringLiteral("PERSONAL"), address));
    auto* screen = run.keep(std::make_unique<SwitchScreen>(run.container.get(), run.clock));
    auto* page = screen->place(new MaterialWebViewPage(site, screen->context, screen->page));
    ASSERT_EQ(page->currentUrl(), address);
    ASSERT_EQ(run.viewsMadeFor, std::vector<qint64>({ kAnna.id }));
    run.aside = [](const StubRequest& request) { return request.method == "GET"; };
    run.expect = [&run, screen, page] {
        EXPECT_TRUE(waitUntil([page] { return page->isClosed(); })) << "Anna's page stays open for the next learner";
        EXPECT_EQ(page->currentUrl(), QString());
        EXPECT_EQ(page->errorText(), std::optional<QString>(QStringLiteral("登录的账号已切换，这份资料已关闭")));
        EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("webImport"))->isEnabled());
        const size_t before = run.stub.requests().size();
        await(page->doImport());
        EXPECT_EQ(run.stub.requests().size(), before) << "the next learner imports Anna's page";
        EXPECT_EQ(rowsOf(run, QStringLiteral("SELECT count(*) FROM articles")), std::vector<std::string>({ "0" }));
        // A page the next learner opens has a view of theirs.
        LearningMaterial theirs;
        theirs.name = QStringLiteral("public page");
        theirs.url = QStringLiteral("https://example.org/page");
        delete screen->place(new MaterialWebViewPage(theirs, screen->context, screen->page));
        EXPECT_EQ(run.viewsMadeFor.back(), run.container->read(learnerGuardProvider).ownerId());
        EXPECT_NE(run.viewsMadeFor.back(), kAnna.id);
    };
}

// A text file Anna imported, open in its reading view: for the learner after her it closes, showing
// nothing of her text.
void startFilePage(SwitchRun& run)
{
    const QString path = run.storage.temporary() + QStringLiteral("/anna-notes.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("anna private notes");
    file.close();
    const LearningMaterial notes = await(storeOfTheLearner(run)->uploadBook(
        path, QStringLiteral("anna notes"), QString(), QStringLiteral("TXT"), QStringLiteral("PERSONAL")));
    auto* screen = run.keep(std::make_unique<SwitchScreen>(run.container.get(), run.clock));
    auto* page = screen->place(new MaterialFilePage(notes, screen->context, screen->page));
    ASSERT_TRUE(waitUntil([page] { return page->textView() != nullptr; })) << page->message().toStdString();
    run.expect = [page] {
        EXPECT_TRUE(waitUntil([page] { return page->textView() == nullptr; }))
            << "Anna's text stays open for the next learner";
        EXPECT_EQ(page->message(), QStringLiteral("登录的账号已切换，这份资料已关闭"));
        for (const QWidget* shown : page->findChildren<QWidget*>()) {
            EXPECT_FALSE(shown->objectName() == QStringLiteral("bookChapterText") && shown->isVisible());
        }
    };
}

// A book of two chapters, a file of Anna's own: nothing of the service is in it.
QString annasBookFile(SwitchRun& run)
{
    EpubBuilder book;
    book.withContainer(QStringLiteral("OEBPS/content.opf"));
    book.addText(QStringLiteral("OEBPS/content.opf"),
        EpubBuilder::opf(QStringLiteral("<dc:title>anna novel</dc:title>"),
            { EpubBuilder::item(QStringLiteral("c1"), QStringLiteral("c1.xhtml")),
                EpubBuilder::item(QStringLiteral("c2"), QStringLiteral("c2.xhtml")) },
            { QStringLiteral("c1"), QStringLiteral("c2") }));
    book.addText(
        QStringLiteral("OEBPS/c1.xhtml"), EpubBuilder::xhtml(QStringLiteral("One"), QStringLiteral("<p>a</p>")));
    book.addText(
        QStringLiteral("OEBPS/c2.xhtml"), EpubBuilder::xhtml(QStringLiteral("Two"), QStringLiteral("<p>b</p>")));
    const QString path = run.storage.temporary() + QStringLiteral("/anna-novel.epub");
    book.writeTo(path);
    return path;
}

QCoro::Task<> closedWithoutResult(QCoro::Task<std::optional<QString>> showing)
{
    const std::optional<QString> saved = co_await std::move(showing);
    EXPECT_FALSE(saved.has_value()) << "the dialog gave its result to the next learner";
}

// Anna imports a book file of hers with the import dialog, her tab beside it; the session passes on
// while the import waits for the database. Begun as hers, it ends as hers: her card, with its
// chapters, in her tab only.
void startOwnImport(SwitchRun& run)
{
    const QString file = annasBookFile(run);
    auto* screen = run.keep(std::make_unique<SwitchScreen>(run.container.get(), run.clock));
    auto* own = screen->place(new MaterialListView(MaterialListView::Kind::Own, screen->context, screen->page));
    ASSERT_TRUE(waitUntil([own] { return own->state() == QStringLiteral("empty"); })) << own->state().toStdString();
    run.running.emplace(closedWithoutResult(ImportMaterialDialog::show(screen->context, std::nullopt)));
    ImportMaterialDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = screen->window.findChild<ImportMaterialDialog*>()); }));
    run.files->next = { file };
    await(dialog->pickFile());
    run.holdTheWait();
    dialog->confirmButton()->click();
    run.ended = [&run] { return !run.container->read(bookImportsProvider)->any(); };
    run.expect = [&run, own] {
        EXPECT_EQ(rowsOf(run,
                      QStringLiteral("SELECT name || ' of ' || user_id || ', ' || (SELECT count(*) FROM "
                                     "local_epub_chapters WHERE material_id = user_materials.id) || ' chapters' "
                                     "FROM user_materials")),
            std::vector<std::string>({ "anna-novel of 11, 2 chapters" }))
            << "her import was not kept as hers";
        EXPECT_TRUE(waitUntil([own] { return own->state() == QStringLiteral("empty"); }))
            << namesShown(own).join(u',').toStdString();
        EXPECT_TRUE(await(storeOfTheLearner(run)->loadLocalMaterials()).empty()) << "shown to the next learner";
    };
    run.after = [own] {
        EXPECT_TRUE(waitUntil([own] { return namesShown(own) == QStringList({ "anna-novel" }); }))
            << namesShown(own).join(u',').toStdString();
    };
}

// Anna copies her own book of this machine into the notes library from its card; the session
// passes on while the chapter's note waits for its lane. The copy of her own book ends as hers, and
// the learner at the screen is shown nothing of it.
void startOwnCopy(SwitchRun& run)
{
    const qint64 book = seedLocalBook(run, kAnna.id, QStringLiteral("anna book"), QStringLiteral("anna chapter"));
    const LearningMaterial material = *await(storeOfTheLearner(run)->getMaterial(book));
    auto* screen = run.keep(std::make_unique<SwitchScreen>(run.container.get(), run.clock));
    auto* button
        = screen->place(new AddToNotebookButton(material, screen->context, learnerKeyOf(*run.container), screen->page));
    run.laneKey = QStringLiteral("11_%1_1").arg(run.clock->nowMs());
    run.lane.emplace(run.holdLane(run.laneKey));
    button->click();
    run.ended = [button] { return !button->isImporting(); };
    run.expect = [&run, screen, book] {
        EXPECT_EQ(rowsOf(run,
                      QStringLiteral("SELECT coalesce(sync_id, '-') || ' ' || coalesce(title, '') || ' of ' || "
                                     "user_id FROM articles ORDER BY id")),
            std::vector<std::string>(
                { QStringLiteral("local_book_%1 anna book of 11").arg(book).toStdString(), "- anna book one of 11" }))
            << "her copy was not kept as hers";
        EXPECT_EQ(screen->overlays->topModalContent(), nullptr) << "her confirmation was shown to the next learner";
        EXPECT_EQ(screen->overlays->currentSnackBarText().toStdString(), "");
    };
    // Her next stay is another key: the card the centre makes for it shows her copy as added.
    run.after = [&run, screen, material] {
        auto* again = screen->place(
            new AddToNotebookButton(material, screen->context, learnerKeyOf(*run.container), screen->page));
        EXPECT_TRUE(waitUntil([again] { return again->isAdded(); }));
    };
}

// A book left without chapter rows by an earlier version, for `owner`: its row (its copy gone, so
// it cannot be completed), and a chapter file.
void seedUnfinishedBook(SwitchRun& run, qint64 owner, const QString& name)
{
    const qint64 id
        = await(run.db()->insert(UserMaterialsCompanion::insert({ .userId = owner,
                                                                    .name = name,
                                                                    .type = QStringLiteral("EPUB"),
                                                                    .fileSuffix = QStringLiteral("epub"),
                                                                    .sourceType = QStringLiteral("upload_file") },
            { .localFilePath = std::optional<QString>(run.storage.temporary() + QStringLiteral("/gone.epub")),
                .createdAt = QDateTime::currentDateTimeUtc().addDays(-1) })));
    const QString folder
        = await(run.container->read(appPathsProvider)->epub()) + QLatin1Char('/') + QString::number(id);
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/chapter_001.md"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("half");
}

// Anna's book and Ben's were left unfinished; the next start finds Ben at the device. The repair
// removes both, tells Ben of his own only, and Anna of hers when she comes.
void startUnfinishedBooks(SwitchRun& run)
{
    seedUnfinishedBook(run, kAnna.id, QStringLiteral("anna book"));
    seedUnfinishedBook(run, kBen.id, QStringLiteral("ben book"));
    auto* screen = run.keep(std::make_unique<SwitchScreen>(run.container.get(), run.clock));
    run.passed = [screen] { await(repairUnfinishedBooksAtStart(screen->context, QDateTime::currentDateTimeUtc())); };
    run.expect = [&run, screen] {
        EXPECT_EQ(screen->overlays->currentSnackBarText().toStdString(),
            "上次未导入完成的《ben book》无法补全章节，已移除，请重新导入");
        EXPECT_EQ(rowsOf(run, QStringLiteral("SELECT name FROM user_materials")), std::vector<std::string>());
        screen->overlays->clearSnackBars();
    };
    run.after = [screen] {
        EXPECT_TRUE(waitUntil([screen] {
            return screen->overlays->currentSnackBarText()
                == QStringLiteral("上次未导入完成的《anna book》无法补全章节，已移除，请重新导入");
        })) << screen->overlays->currentSnackBarText().toStdString();
    };
}

} // namespace kestrine::test::material_switch

namespace kestrine::test {

std::vector<SwitchRow> materialSwitchRows()
{
    using namespace material_switch;
    std::vector<SwitchRow> rows {
        SwitchRow {
            .name = "materials_own_tab_store_and_edit_dialog", .serve = serveMaterials, .start = startOwnMaterials },
        SwitchRow { .name = "materials_book_copies_are_the_copiers", .serve = serveCatalogue, .start = startCopies },
        SwitchRow { .name = "materials_bookshelf_to_ben", .serve = serveShelves, .start = startShelf },
        SwitchRow { .name = "materials_bookshelf_after_expiry",
            .pass = SwitchPass::toNobody,
            .serve = serveShelves,
            .start = startShelf },
        SwitchRow { .name = "materials_web_page_of_hers_to_ben", .serve = serveMaterials, .start = startWebPage },
        SwitchRow { .name = "materials_web_page_of_hers_after_expiry",
            .pass = SwitchPass::toNobody,
            .serve = serveMaterials,
            .start = startWebPage },
        SwitchRow { .name = "materials_file_page_of_hers_to_ben", .serve = serveMaterials, .start = startFilePage },
        SwitchRow { .name = "materials_her_import_ends_as_hers_after_expiry",
            .hold = SwitchHold::database,
            .pass = SwitchPass::toNobody,
            .serve = serveMaterials,
            .start = startOwnImport,
            .holdsLater = true },
        SwitchRow { .name = "materials_her_copy_of_her_book_ends_as_hers",
            .hold = SwitchHold::noteLane,
            .serve = serveMaterials,
            .start = startOwnCopy },
        SwitchRow { .name = "materials_unfinished_books_told_to_their_owners",
            .serve = serveMaterials,
            .start = startUnfinishedBooks },
    };
    for (const ReaderRow& reader : { ReaderRow { "materials_reader_of_her_book_to_ben", true, SwitchPass::toBen },
             ReaderRow { "materials_reader_of_a_service_book_to_ben", false, SwitchPass::toBen },
             ReaderRow { "materials_reader_of_her_book_after_expiry", true, SwitchPass::toNobody },
             ReaderRow { "materials_reader_of_a_service_book_after_expiry", false, SwitchPass::toNobody } }) {
        rows.push_back(SwitchRow {
            .name = reader.name, .pass = reader.pass, .serve = serveMaterials, .start = [reader](SwitchRun& run) {
                startReader(run, reader);
            } });
    }
    return rows;
}

} // namespace kestrine::test
