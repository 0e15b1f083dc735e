#pragma once

#include "documents/learning_fixture.h"
#include "features/study/data/study_repository.h"
#include "features/tablet/data/asset_store.h"
#include "features/tablet/data/tablet_repository.h"

#include <QColor>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>

namespace kestrine::test {

class AppHarness;

// A picture encoded as PNG (or another format Qt writes), and a plain one of a size and colour.
QByteArray encodedPicture(const QImage& image, const char* format = "PNG");
QByteArray plainPicture(int width, int height, QColor colour = Qt::gray);

// Shows notebook "nb"'s page as the only page, or pushed over the page at `under` when one is given.
void showNotebookPage(AppHarness& harness, const QString& under = QString());

// The real file store of an owner, with a failure that can be set for the n-th put and a hook that
// runs after each put (before it answers).
class ScriptedAssetStore final : public AssetStore {
public:
    ScriptedAssetStore(qint64 owner, std::shared_ptr<AppPaths> paths)
        : _files(owner, std::move(paths))
    {
    }

    int puts = 0;
    // The put with this number (from 1) fails after nothing was written.
    int failAtPut = 0;
    std::function<void()> afterPut;

    QCoro::Task<QString> put(QByteArray bytes, QString extension) override;
    QCoro::Task<QByteArray> read(QString key) override { return _files.read(std::move(key)); }
    QCoro::Task<> remove(QString key) override { return _files.remove(std::move(key)); }

private:
    FileAssetStore _files;
};

// A fresh database and storage root with notebook "nb" and a tablet repository of owner 7 over a
// scripted asset store and a study repository of the same owner.
class TabletTest : public ::testing::Test {
protected:
    TabletTest();

    std::shared_ptr<TabletRepository> repositoryOf(qint64 owner);
    // The owner's asset files on disk.
    QStringList files(qint64 owner = 7) const;
    std::vector<InkNote> inkRows() const;
    std::vector<LocalAsset> assetRows() const;
    std::vector<SourcePage> pageRows() const;
    std::vector<Document> documentRows() const;
    // Sets a document's text and version as an edit would.
    void revise(const QString& documentId, const QString& content, qint64 localVersion);

    static InkDrawing drawing(double width = 3);

    LearningFixture data;
    std::shared_ptr<ScriptedAssetStore> assets = std::make_shared<ScriptedAssetStore>(7, data.storage.paths());
    std::shared_ptr<StudyRepository> study;
    std::shared_ptr<TabletRepository> repo;
};

} // namespace kestrine::test
