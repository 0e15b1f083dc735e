/*
 * Extracts the plain text of a DOCX held in memory. The body entry is read from the zip archive
 * under a size cap, decoded to a string by its declared or guessed encoding, and searched with
 * regular expressions for paragraphs and their text runs. No XML parser is involved, so the result
 * carries no formatting. Each step reports trouble by throwing, and parseDocx turns whatever was
 * thrown into one kind of exception.
 */
#include "features/notes/data/local_file_parser.h"

#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/storage/zip_functions.h"
#include "core/text/encoding.h"
#include "core/text/text_util.h"

#include <QRegularExpression>

#include <memory>

namespace kestrine {

namespace {

const char* const kDocxBodyEntry = "word/document.xml";
const QString kDocxInvalid = QStringLiteral("无效的 DOCX 文件");
const QString kDocxNoText = QStringLiteral("无法从 DOCX 中提取文本");
const QString kDocxFailed = QStringLiteral("DOCX 解析失败: ");
// The XML declaration sits at the very start; a name found further in is some element's text.
constexpr qsizetype kDocxDeclarationWindow = 200;

struct DocxArchiveCloser {
    // Discarding closes the archive without writing anything back, which suits one opened
    // read-only.
    void operator()(zip_t* archive) const { zipFunctions().zip_discard(archive); }
};
struct DocxEntryCloser {
    void operator()(zip_file_t* entry) const { zipFunctions().zip_fclose(entry); }
};

[[noreturn]] void docxArchiveError(zip_error_t* error)
{
    // The message is copied before the error is finalised, because the returned text may belong to
    // that error.
    const QString message = QString::fromUtf8(zipFunctions().zip_error_strerror(error));
    zipFunctions().zip_error_fini(error);
    throw FormatError(message);
}

QByteArray docxReadBody(const QByteArray& bytes, qint64 maxBodyBytes)
{
    zip_error_t error;
    zipFunctions().zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip neither copies nor frees it, so bytes must
    // stay unchanged until the archive is closed.
    zip_source_t* source
        = zipFunctions().zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source) {
        docxArchiveError(&error);
    }
    std::unique_ptr<zip_t, DocxArchiveCloser> archive(zipFunctions().zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        // A successful open takes over the source; after a failed one it still belongs to this
        // function and has to be freed here.
        zipFunctions().zip_source_free(source);
        docxArchiveError(&error);
    }
    zipFunctions().zip_error_fini(&error);
    const zip_int64_t index = zipFunctions().zip_name_locate(archive.get(), kDocxBodyEntry, ZIP_FL_ENC_RAW);
    if (index < 0) {
        throw AppException(kDocxInvalid);
    }
    const auto tooLarge = [maxBodyBytes] { return AppException(LocalFileParser::bodyTooLargeMessage(maxBodyBytes)); };
    zip_stat_t stat;
    zipFunctions().zip_stat_init(&stat);
    const bool sized = zipFunctions().zip_stat_index(archive.get(), zip_uint64_t(index), 0, &stat) == 0
        && (stat.valid & ZIP_STAT_SIZE);
    // An early refusal from the directory's size, which also bounds the reserve below. An entry
    // without a stated size goes on to the counted read.
    if (sized && stat.size > zip_uint64_t(maxBodyBytes)) {
        throw tooLarge();
    }
    // Declared after archive, so it is destroyed first: the entry is closed while its archive is
    // still open.
    std::unique_ptr<zip_file_t, DocxEntryCloser> entry(
        zipFunctions().zip_fopen_index(archive.get(), zip_uint64_t(index), 0));
    if (!entry) {
        throw FormatError(QString::fromUtf8(zipFunctions().zip_strerror(archive.get())));
    }
    // Read to the end rather than trusting the size the directory claims, and stop at the cap.
    QByteArray body;
    body.reserve(sized ? qsizetype(stat.size) : 0);
    char buffer[64 * 1024];
    for (;;) {
        const zip_int64_t read = zipFunctions().zip_fread(entry.get(), buffer, sizeof buffer);
        if (read < 0) {
            throw FormatError(QString::fromUtf8(zipFunctions().zip_file_strerror(entry.get())));
        }
        if (read == 0) {
            break;
        }
        // Tested before appending, so body never grows past the cap; a body of exactly
        // maxBodyBytes is accepted.
        if (body.size() + read > maxBodyBytes) {
            throw tooLarge();
        }
        body.append(buffer, qsizetype(read));
    }
    return body;
}

QString docxDecode(const QByteArray& bytes)
{
    static const QRegularExpression declaration(QStringLiteral("encoding=\"([^\"]+)\""));
    // Latin-1 gives one character per byte, so cutting a multi-byte sequence at the window's end
    // does no harm to the search.
    const QString head = QString::fromLatin1(bytes.left(kDocxDeclarationWindow));
    const QRegularExpressionMatch match = declaration.match(head);
    if (match.hasMatch()) {
        const QString name = match.captured(1).toLower();
        if (name == QLatin1String("utf-8") || name == QLatin1String("utf8")) {
            std::optional<QString> text = text::decodeUtf8Strict(bytes);
            if (!text) {
                throw FormatError(QStringLiteral("Invalid UTF-8 byte sequence in word/document.xml"));
            }
            return std::move(*text);
        }
        // Any other declared encoding is read as Latin-1, whatever its name.
        return QString::fromLatin1(bytes);
    }
    // No declaration: UTF-8 when it decodes cleanly, else one character per byte.
    const QString lenient = QString::fromUtf8(bytes);
    return lenient.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(bytes) : lenient;
}

QString docxExtractText(const QString& xml)
{
    // The lazy group stops at the first closing tag, which keeps neighbouring paragraphs apart,
    // and the dot option lets one span several lines.
    static const QRegularExpression paragraph(
        QStringLiteral("<w:p[^>]*>(.*?)</w:p>"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression run(QStringLiteral("<w:t[^>]*>([^<]*)</w:t>"));
    QString text;
    for (auto paragraphs = paragraph.globalMatch(xml); paragraphs.hasNext();) {
        const QString inner = paragraphs.next().captured(1);
        for (auto runs = run.globalMatch(inner); runs.hasNext();) {
            // Runs are joined without a separator, since one sentence may be split over several:
            // "Hel" and "lo" give "Hello". The line break comes only after the paragraph, and the
            // final trim drops the outer ones.
            text += runs.next().captured(1);
        }
        text += QLatin1Char('\n');
    }
    return text::trim(text);
}

} // namespace

QString LocalFileParser::bodyTooLargeMessage(qint64 maxBodyBytes)
{
    // The shift turns bytes into whole mebibytes, rounding down: 52428800 shows as 50, and 1572864
    // as 1.
    return QStringLiteral("DOCX 正文解压后超过 %1 MB，文件可能已损坏或不安全").arg(maxBodyBytes >> 20);
}

QString LocalFileParser::parseDocx(const QByteArray& bytes, qint64 maxBodyBytes)
{
    try {
        const QString text = docxExtractText(docxDecode(docxReadBody(bytes, maxBodyBytes)));
        if (text.isEmpty()) {
            throw AppException(kDocxNoText);
        }
        return text;
    } catch (...) {
        // Also catches the AppException thrown just above and those from docxReadBody, so each
        // message reaches the caller behind the same prefix and as the same type.
        throw AppException(kDocxFailed + errorText(std::current_exception()));
    }
}

} // namespace kestrine
