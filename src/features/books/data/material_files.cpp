#include "features/books/data/material_files.h"

#include "core/errors/app_failure.h"
#include "features/books/data/plain_text_markdown.h"
#include "features/books/data/web_page_fetcher.h"
#include "features/books/domain/picked_file.h"

#include <QFile>

#include <algorithm>

namespace kestrine::material_files {

namespace {

const QString kFilesUnsupported = QStringLiteral("只能导入 EPUB、PDF 或 TXT 文件，这个文件无法在应用中打开");
const QString kFilesNotPdf = QStringLiteral("这个文件不是 PDF 文件，无法打开");
const QString kFilesTooLarge = QStringLiteral("%1 文件超过 %2 MB，无法打开");
const QString kFilesNotText = QStringLiteral("这个文件的内容不是可以读取的文字，无法打开");
const QString kFilesMissing = QStringLiteral("资料的文件已不在本机，无法打开");
const QString kFilesUnreadable = QStringLiteral("资料的文件无法读取");

// How far into a PDF its readers look for its "%PDF-".
constexpr qint64 kFilesPdfHeader = 1024;
// What one read of a file takes at most.
constexpr qint64 kFilesReadPiece = 1024 * 1024;

QString filesTooLarge(Kind kind)
{
    return kind == Kind::Pdf ? kFilesTooLarge.arg(QStringLiteral("PDF")).arg(kPdfMaxBytes >> 20)
                             : kFilesTooLarge.arg(QStringLiteral("文本")).arg(kTextMaxBytes >> 20);
}

// The file's bytes, at most the view's bound; fails in the learner's words.
QByteArray filesRead(const QString& path, Kind kind)
{
    QFile file(path);
    if (!file.exists()) {
        throw ArgumentError(kFilesMissing);
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw ArgumentError(kFilesUnreadable);
    }
    const qint64 bound = kind == Kind::Pdf ? kPdfMaxBytes : kTextMaxBytes;
    if (file.size() > bound) {
        throw ArgumentError(filesTooLarge(kind));
    }
    // Read in pieces to one byte past the bound (a file that grew since it was looked at is still
    // told): one read of the bound's size would hold its 256 MB for a PDF of a few pages.
    QByteArray bytes;
    bytes.reserve(file.size() + 1);
    while (bytes.size() <= bound) {
        const QByteArray piece = file.read(std::min<qint64>(kFilesReadPiece, bound + 1 - bytes.size()));
        if (piece.isEmpty()) {
            break;
        }
        bytes.append(piece);
    }
    if (bytes.size() > bound) {
        throw ArgumentError(filesTooLarge(kind));
    }
    if (file.error() != QFileDevice::NoError) {
        throw ArgumentError(kFilesUnreadable);
    }
    return bytes;
}

bool filesIsPdf(const QByteArray& bytes)
{
    return bytes.left(kFilesPdfHeader).contains("%PDF-");
}

} // namespace

std::optional<Kind> kindOf(QStringView suffix)
{
    if (suffix.compare(u"pdf", Qt::CaseInsensitive) == 0) {
        return Kind::Pdf;
    }
    if (suffix.compare(u"txt", Qt::CaseInsensitive) == 0) {
        return Kind::Text;
    }
    return std::nullopt;
}

bool isLocalFile(const LearningMaterial& material)
{
    return material.owner && material.sourceType == u"upload_file" && material.url.isEmpty()
        && material.originalFileUrl.isEmpty();
}

std::optional<QString> whyNotImported(const QString& path)
{
    const QString suffix = pickedFileSuffix(path);
    if (suffix == u"epub") {
        return std::nullopt;
    }
    const std::optional<Kind> kind = kindOf(suffix);
    if (!kind) {
        return kFilesUnsupported;
    }
    // A picked file that is gone fails as its copy does.
    if (!QFile::exists(path)) {
        return std::nullopt;
    }
    try {
        open(path, *kind);
    } catch (const ArgumentError& refused) {
        return refused.message();
    }
    return std::nullopt;
}

Opened open(const QString& path, Kind kind)
{
    QByteArray bytes = filesRead(path, kind);
    Opened opened;
    if (kind == Kind::Pdf) {
        if (!filesIsPdf(bytes)) {
            throw ArgumentError(kFilesNotPdf);
        }
        opened.pdf = std::move(bytes);
        return opened;
    }
    const std::optional<QString> text = decodePlainTextFile(bytes);
    if (!text) {
        throw ArgumentError(kFilesNotText);
    }
    opened.markdown = plainTextMarkdown(*text);
    return opened;
}

} // namespace kestrine::material_files
