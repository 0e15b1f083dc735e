/*
 * Writes built books to a temporary folder, runs the parser on them and reads back the files it
 * leaves under the storage root. The parser's results are waited for with await, so a test gets
 * plain values. The folder and the storage are members of the fixture, made anew for each test,
 * and the material id keeps several imports within one test apart.
 */
#include "books/epub_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

namespace kestrine::test {

QString EpubTest::write(const EpubBuilder& book, const QString& name) const
{
    const QString path = files.filePath(name);
    book.writeTo(path);
    return path;
}

std::vector<EpubChapter> EpubTest::parse(
    const QString& path, qint64 materialId, EpubLimits limits, std::vector<std::pair<int, int>>* progress) const
{
    return parseAll(path, materialId, limits, progress).chapters;
}

EpubChapters EpubTest::parseAll(
    const QString& path, qint64 materialId, EpubLimits limits, std::vector<std::pair<int, int>>* progress) const
{
    BookImportControl::Progress report;
    // Without a vector, report stays empty. With one, the lambda holds the caller's pointer, so
    // the vector must live until await returns.
    if (progress) {
        report = [progress](int done, int total) {
            // The work runs on a worker thread; its reports reach the caller's thread.
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            progress->emplace_back(done, total);
        };
    }
    return await(LocalEpubParser::parseChapters(paths, path, materialId, report, limits));
}

EpubMetaInfo EpubTest::meta(const QString& path, EpubLimits limits) const
{
    return await(LocalEpubParser::parseMetaInfo(paths, path, limits));
}

QString EpubTest::root(const QString& relative) const
{
    return storage.documents() + QStringLiteral("/kestrine/") + relative;
}

QString EpubTest::chapterText(qint64 materialId, int position) const
{
    // The position is padded with zeros to three digits: material 1 and position 2 give
    // epub/1/chapter_002.md.
    QFile file(root(QStringLiteral("epub/%1/chapter_%2.md").arg(materialId).arg(position, 3, 10, QLatin1Char('0'))));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

QStringList EpubTest::chapterFiles(qint64 materialId) const
{
    // QDir::Files leaves out the images folder beside the chapters; a folder that does not exist
    // gives an empty list.
    return QDir(root(QStringLiteral("epub/%1").arg(materialId))).entryList(QDir::Files, QDir::Name);
}

QStringList EpubTest::imageFiles(qint64 materialId) const
{
    return QDir(root(QStringLiteral("epub/%1/images").arg(materialId))).entryList(QDir::Files, QDir::Name);
}

QStringList EpubTest::coverFiles() const
{
    return QDir(root(QStringLiteral("covers"))).entryList(QDir::Files, QDir::Name);
}

EpubBuilder oebpsBook(const QStringList& manifest, const QStringList& spine,
    const std::vector<std::pair<QString, QString>>& textFiles, const QString& metadata)
{
    EpubBuilder book;
    // This goes first because it brings the mimetype entry, which has to open the archive.
    book.withContainer(QStringLiteral("OEBPS/content.opf"));
    book.addText(QStringLiteral("OEBPS/content.opf"), EpubBuilder::opf(metadata, manifest, spine));
    for (const auto& [name, text] : textFiles) {
        book.addText(name, text);
    }
    return book;
}

} // namespace kestrine::test
