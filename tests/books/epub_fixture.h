#pragma once

#include "books/epub_builder.h"
#include "core/storage/app_paths.h"
#include "features/books/data/epub_pictures.h"
#include "features/books/data/local_epub_parser.h"

#include "support/test_environment.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kestrine {
inline void PrintTo(const EpubChapter& chapter, std::ostream* out)
{
    *out << chapter.position << " " << chapter.title.toStdString();
}
} // namespace kestrine

namespace kestrine::test {

// A temporary storage root and a folder for the EPUB files that a test builds.
class EpubTest : public ::testing::Test {
protected:
    TemporaryStorage storage;
    // The storage root of the test's run.
    std::shared_ptr<AppPaths> paths = storage.paths();
    QTemporaryDir files;

    QString write(const EpubBuilder& book, const QString& name = QStringLiteral("book.epub")) const;
    std::vector<EpubChapter> parse(const QString& path, qint64 materialId = 1, EpubLimits limits = {},
        std::vector<std::pair<int, int>>* progress = nullptr) const;
    // The chapters with the pages left out.
    EpubChapters parseAll(const QString& path, qint64 materialId = 1, EpubLimits limits = {},
        std::vector<std::pair<int, int>>* progress = nullptr) const;
    EpubMetaInfo meta(const QString& path, EpubLimits limits = {}) const;

    QString root(const QString& relative) const;
    // The text of chapter file `position` of the material, or "<missing>".
    QString chapterText(qint64 materialId, int position) const;
    QStringList chapterFiles(qint64 materialId) const;
    QStringList imageFiles(qint64 materialId) const;
    QStringList coverFiles() const;
};

// A book with "OEBPS/content.opf" named by the container, the given manifest items, spine and files.
EpubBuilder oebpsBook(const QStringList& manifest, const QStringList& spine,
    const std::vector<std::pair<QString, QString>>& textFiles,
    const QString& metadata = QStringLiteral("<dc:title>Book</dc:title>"));

} // namespace kestrine::test
