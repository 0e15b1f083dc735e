#include "features/study/domain/study_rules.h"

#include "core/errors/app_failure.h"
#include "core/text/text_util.h"

#include <QStringView>

#include <algorithm>

namespace kestrine {

namespace {

const QString kChapterTooShort = QStringLiteral("章节长度过小");
const QString kBadTitleOrText = QStringLiteral("标题需为 1～200 字，正文不能为空");

// Where a chapter that cannot hold the rest of the text ends: after the last blank line of its
// window, else after the last plain space, when that lies past a third of the window; else a hard
// cut moved back off the first half of a surrogate pair.
qsizetype splitterCutPoint(QStringView text, qsizetype start, qsizetype maxCharacters)
{
    const qsizetype third = maxCharacters / 3;
    const QStringView window = text.sliced(start, maxCharacters);
    qsizetype end = start + maxCharacters;
    if (const qsizetype blank = window.lastIndexOf(u"\n\n"); blank > third) {
        end = start + blank + 2;
    } else if (const qsizetype space = window.lastIndexOf(u' '); space > third) {
        end = start + space + 1;
    }
    if (text[end - 1].isHighSurrogate()) {
        --end;
    }
    return end;
}

} // namespace

std::vector<ChapterDraft> splitChapters(const QString& text, qsizetype maxCharacters)
{
    if (maxCharacters < study_rules::kMinChapterLength) {
        throw ArgumentError(kChapterTooShort);
    }
    std::vector<ChapterDraft> drafts;
    const QStringView view(text);
    qsizetype start = 0;
    while (start < view.size()) {
        qsizetype end = std::min(start + maxCharacters, view.size());
        if (end < view.size()) {
            end = splitterCutPoint(view, start, maxCharacters);
        }
        drafts.push_back({ QStringLiteral("第 %1 章").arg(drafts.size() + 1), start, end });
        start = end;
    }
    return drafts;
}

void validateStudyDocument(const QString& title, const QString& text)
{
    const QStringView trimmedTitle = text::trimView(title);
    if (trimmedTitle.isEmpty() || trimmedTitle.size() > study_rules::kMaxTitleLength || text::isBlank(text)) {
        throw ArgumentError(kBadTitleOrText);
    }
}

QString chapterText(const QString& content, qint64 start, qint64 end)
{
    const qint64 from = std::clamp<qint64>(start, 0, content.size());
    const qint64 to = std::clamp<qint64>(end, from, content.size());
    return content.mid(from, to - from);
}

QString continuedChapterTitle(const QString& title)
{
    return title + QStringLiteral("（续）");
}

} // namespace kestrine
