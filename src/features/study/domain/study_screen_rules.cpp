/*
 * Turns stored chapter and card values into the decisions and texts the study screens show.
 * Chapter texts draw on one state table and on lengths taken as end offset minus start offset,
 * while cards are tested against a filter or turned into an origin line. Nothing is kept between
 * calls except the table, which is built on first use and then shared.
 */
#include "features/study/domain/study_screen_rules.h"

#include "core/errors/app_failure.h"
#include "features/study/domain/study_rules.h"

#include <QHash>

namespace kestrine {

namespace {

const QString kStudySubtitle = QStringLiteral("%1 · %2 字符");
const QString kStudyConfirmation = QStringLiteral("将上传 %1 章、约 %2 字符到服务端进行 L%3 学习分析。\n\n预计至少 %4 "
                                                  "次模型调用；当前接口不提供精确额度，实际消耗取决于服务端配置。");
const QString kStudyImportCount = QStringLiteral("将按段落生成 %1 个章节，每章约 4000 字符以内。");
const QString kStudyOriginAi = QStringLiteral("AI 解析");
const QString kStudyOriginUser = QStringLiteral("主动收藏");
const QString kStudyOriginLine = QStringLiteral("来源：%1 · 下次复习：%2");

const QHash<QString, ChapterStateRules>& studyStateTable()
{
    // label, tickable, menu, split and merge, polled
    static const QHash<QString, ChapterStateRules> table {
        { chapter_state::draft, { QStringLiteral("未分析"), true, true, true, false } },
        { chapter_state::uploading, { QStringLiteral("提交中 / 中断后可勾选恢复"), true, true, false, true } },
        { chapter_state::queued, { QStringLiteral("排队中"), false, true, false, true } },
        { chapter_state::running, { QStringLiteral("分析中"), false, true, false, true } },
        { chapter_state::complete, { QStringLiteral("已完成"), false, true, false, false } },
        { chapter_state::failed, { QStringLiteral("失败，可重试"), true, true, false, false } },
        { chapter_state::stale, { QStringLiteral("正文已变更，旧结果过期"), false, false, false, false } },
    };
    return table;
}

} // namespace

ChapterStateRules chapterStateRules(const QString& state)
{
    const auto& table = studyStateTable();
    const auto found = table.constFind(state);
    if (found != table.constEnd()) {
        return *found;
    }
    // A state outside the table stays tickable with its menu enabled, but can't be split or merged
    // and isn't polled.
    return { state, true, true, false, false };
}

QString chapterSubtitle(const ChapterInfo& chapter)
{
    // Both values go into one arg call, which fills the markers in a single pass, so a percent
    // sign in an unknown state's label isn't taken for a marker. Offsets 100 to 350 give 250.
    QString text = kStudySubtitle.arg(
        chapterStateRules(chapter.state).label, QString::number(chapter.endOffset - chapter.startOffset));
    if (chapter.errorMessage && !chapter.errorMessage->isEmpty()) {
        text += QLatin1Char('\n') + *chapter.errorMessage;
    }
    return text;
}

QString analysisConfirmationText(const std::vector<ChapterInfo>& chapters, qint64 level)
{
    qint64 length = 0;
    for (const ChapterInfo& chapter : chapters) {
        length += chapter.endOffset - chapter.startOffset;
    }
    const qint64 count = qint64(chapters.size());
    // Each arg fills the lowest marker left, so the order of the calls matters. Chapters of 3000
    // and 2000 characters at level 4 give 2, 5000, 4 and then 4 calls, two per chapter.
    return kStudyConfirmation.arg(count).arg(length).arg(level).arg(count * 2);
}

qsizetype importChapterCount(const QString& text)
{
    return text.isEmpty() ? 0 : qsizetype(splitChapters(text).size());
}

QString importChapterCountText(const QString& text)
{
    return kStudyImportCount.arg(importChapterCount(text));
}

bool cardMatches(const CardInfo& card, const CardFilter& filter)
{
    const QString status
        = filter.candidates ? QString::fromLatin1(card_value::candidate) : QString::fromLatin1(card_value::active);
    if (card.status != status) {
        return false;
    }
    if (filter.kind != QLatin1String("all") && filter.kind != card.kind) {
        return false;
    }
    if (!filter.notebookId.isEmpty() && filter.notebookId != card.notebookId) {
        return false;
    }
    // Lower-casing happens here for the card alone, so the search must arrive lower-cased. The
    // joining space lets a search run from the end of the quote into the answer.
    return (card.quote + QLatin1Char(' ') + card.answer).toLower().contains(filter.search);
}

QString cardOriginLine(const CardInfo& card)
{
    // An origin other than the AI value counts as the learner's own.
    const QString origin = card.origin == QLatin1String(card_value::ai) ? kStudyOriginAi : kStudyOriginUser;
    const QString due
        = card.dueAt.isValid() ? card.dueAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
    return kStudyOriginLine.arg(origin, due);
}

QString argumentMessageOr(std::exception_ptr error, const QString& fallback)
{
    // Rethrowing is how an exception_ptr is looked into, and a null one must not be rethrown.
    // Other exception types are swallowed and end at the fallback.
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const ArgumentError& refusal) {
        return refusal.message();
    } catch (...) {
    }
    return fallback;
}

} // namespace kestrine
