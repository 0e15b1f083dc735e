/*
 * Sorts attachment names by their ending and formats byte counts, with no state and no look at the
 * files themselves. The preview kind and the icon are decided from separate lists, so a new ending
 * has to be added to each list it should count for. Both lowercase the name first and share one
 * helper for comparing it with several endings.
 */
#include "features/notes/presentation/library/notes_attachment_kinds.h"

#include "core/design_system/icons/material_icons.h"
#include "core/text/text_util.h"
#include "features/notes/presentation/library/notes_right_panel_style.h"

#include <QStringList>

#include <initializer_list>

namespace kestrine {

namespace {

// `lower` must already be in lower case: the comparison is case-sensitive, so "A.PNG" passed as it
// stands would match nothing.
bool attachmentKindEndsWithAny(const QString& lower, std::initializer_list<const char*> endings)
{
    for (const char* ending : endings) {
        if (lower.endsWith(QLatin1String(ending))) {
            return true;
        }
    }
    return false;
}

} // namespace

AttachmentPreviewKind attachmentPreviewKind(const QString& fileName)
{
    const QString lower = fileName.toLower();
    if (attachmentKindEndsWithAny(lower, { ".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp", ".svg" })) {
        return AttachmentPreviewKind::Image;
    }
    if (lower.endsWith(QLatin1String(".pdf"))) {
        return AttachmentPreviewKind::Pdf;
    }
    // The one further language: C++ sources.
    if (attachmentKindEndsWithAny(lower,
            { ".txt", ".md", ".json", ".xml", ".csv", ".log", ".yaml", ".yml", ".html", ".css", ".js", ".py", ".java",
                ".sql", ".cpp" })) {
        return AttachmentPreviewKind::Text;
    }
    // Also reached by an empty name or one without an ending; the options sheet then leaves out
    // its preview button.
    return AttachmentPreviewKind::None;
}

char16_t attachmentIconGlyph(const QString& fileName)
{
    const QString lower = fileName.toLower();
    if (lower.endsWith(QLatin1String(".pdf"))) {
        return rightpanel::kIconPictureAsPdf;
    }
    if (attachmentKindEndsWithAny(lower, { ".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp" })) {
        return icons::kImage;
    }
    if (attachmentKindEndsWithAny(lower, { ".doc", ".docx" })) {
        return icons::kDescription;
    }
    if (attachmentKindEndsWithAny(lower, { ".xls", ".xlsx" })) {
        return icons::kTableChart;
    }
    if (attachmentKindEndsWithAny(lower, { ".zip", ".rar", ".7z" })) {
        return rightpanel::kIconArchive;
    }
    return icons::kInsertDriveFile;
}

QString formatAttachmentSize(qint64 bytes)
{
    // 1023 stays "1023 B", while 1536 goes on to 1536 / 1024 = 1.5 and reads "1.5 KB".
    if (bytes < 1024) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    if (bytes < 1048576) {
        return text::toFixed(double(bytes) / 1024.0, 1) + QStringLiteral(" KB");
    }
    return text::toFixed(double(bytes) / 1048576.0, 1) + QStringLiteral(" MB");
}

} // namespace kestrine
