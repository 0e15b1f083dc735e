// The EPUB import through its public entry points: the metadata step and the chapter step, each on
// a file in a scratch folder. Random bytes seldom make a ZIP whose checksums hold, so by the first
// byte the input is either the archive itself or the texts of a book packed into one here: the
// package document, the table of contents and two pages, separated by a line "@@@".
#include "core/errors/app_failure.h"
#include "features/books/data/local_epub_parser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdint>

using namespace kestrine;

namespace {

const char kContainer[] = R"(<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>)";

// The archive of a book whose own files hold `texts`: the package document, the table of contents
// and two pages, in that order, separated by lines "@@@"; missing ones are left out.
QByteArray packedBook(const QByteArray& texts)
{
    QList<QByteArray> files;
    qsizetype from = 0;
    for (qsizetype at = texts.indexOf("\n@@@\n"); at >= 0 && files.size() < 3; at = texts.indexOf("\n@@@\n", from)) {
        files << texts.mid(from, at - from);
        from = at + 5;
    }
    files << texts.mid(from);
    static const char* const kNames[] = { "OEBPS/content.opf", "OEBPS/toc.ncx", "OEBPS/one.xhtml", "OEBPS/two.xhtml" };
    static const QByteArray kMimetype("application/epub+zip");
    static const QByteArray kContainerBytes(kContainer);

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!buffer) {
        return {};
    }
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr);
    if (!archive) {
        zip_source_free(buffer);
        return {};
    }
    // The entries point at bytes that stay alive until the archive is closed.
    const auto add = [archive](const char* name, const QByteArray& bytes) {
        zip_source_t* entry = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (entry && zip_file_add(archive, name, entry, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(entry);
        }
    };
    add("mimetype", kMimetype);
    add("META-INF/container.xml", kContainerBytes);
    for (qsizetype i = 0; i < files.size(); ++i) {
        add(kNames[i], files[i]);
    }
    QByteArray out;
    if (zip_close(archive) < 0) {
        zip_discard(archive);
    } else if (zip_source_open(buffer) == 0) {
        zip_stat_t stat;
        if (zip_source_stat(buffer, &stat) == 0) {
            out.resize(qsizetype(stat.size));
            out.resize(qsizetype(qMax<zip_int64_t>(0, zip_source_read(buffer, out.data(), stat.size))));
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QByteArray book = (data[0] & 1) ? input : packedBook(input);

    static QTemporaryDir scratch;
    const QString root = scratch.path();
    const QString file = root + QStringLiteral("/book.epub");
    const QString covers = root + QStringLiteral("/covers");
    const QString chapters = root + QStringLiteral("/epub");
    QDir(covers).removeRecursively();
    QDir(chapters).removeRecursively();
    QDir().mkpath(covers);
    QDir().mkpath(chapters);
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(book) != book.size()) {
            return 0;
        }
    }
    // Caps small enough that a crafted input meets them within a run.
    EpubLimits limits;
    limits.entryBytes = 4 << 20;
    limits.totalBytes = 16 << 20;
    try {
        (void)LocalEpubParser::readMetaInfo(file, covers, limits);
    } catch (const ArgumentError&) {
    }
    try {
        (void)LocalEpubParser::readChapters(file, chapters, 1, limits);
    } catch (const ArgumentError&) {
    }
    return 0;
}
