/*
 * Builds the dialogs that split, rename and revise, each as an EditDialog given a title, a
 * function that builds the body and a function that saves. The build function puts its input
 * widgets into shared QPointers; the save function reads them from there and calls the repository.
 * Each coroutine then waits for the dialog and turns its optional result into a plain bool. Split
 * and revise also bridge stored text and shown text: split keeps positions equal, revise keeps an
 * unedited body as stored.
 */
#include "features/study/presentation/study_chapter_dialogs.h"

#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/text_label.h"
#include "features/study/data/study_repository.h"
#include "features/study/domain/study_rules.h"
#include "features/study/presentation/study_style.h"
#include "features/study/presentation/study_widget_helpers.h"
#include "shared/widgets/edit_dialog.h"
#include "shared/widgets/editor_text.h"
#include "shared/widgets/long_run_wrap.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace kestrine::study_dialogs {

namespace {

const QString kSplitTitle = QStringLiteral("点击正文选择分割点");
const QString kRenameTitle = QStringLiteral("章节名称");
const QString kReviseTitle = QStringLiteral("校对正文");
const QString kReviseNote = QStringLiteral("正文修改后将重新分章，旧 AI 分析标记为过期。");
const QString kReviseTitleLabel = QStringLiteral("标题");
const QString kReviseBodyLabel = QStringLiteral("正文");

constexpr int kRenameMaxLength = 100;
constexpr int kReviseMaxTitle = 200;

QWidget* studyDialogColumn(QWidget* parent, QVBoxLayout*& column)
{
    auto* body = new QWidget(parent);
    column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    return body;
}

// A one-line field with the "n/max" counter under it.
QLineEdit* studyDialogField(QWidget* body, QVBoxLayout* column, const QString& label, const QString& text, int max)
{
    if (!label.isEmpty()) {
        column->addWidget(textLabel(label, AppTypography::Role::BodySmall, StudyStyle::secondaryText(), body));
    }
    auto* field = new QLineEdit(body);
    // The limit is set before the text, so QLineEdit cuts a longer `text` to `max` as it goes in.
    // Limit and counter both count UTF-16 code units.
    field->setMaxLength(max);
    field->setText(text);
    column->addWidget(field);
    QLabel* counter = textLabel(QString(), AppTypography::Role::BodySmall, StudyStyle::secondaryText(), body);
    counter->setAlignment(Qt::AlignRight);
    const auto count
        = [field, counter, max] { counter->setText(QStringLiteral("%1/%2").arg(field->text().size()).arg(max)); };
    QObject::connect(field, &QLineEdit::textChanged, counter, count);
    // The connection was made after setText, so the first text has not been counted yet; this call
    // fills the counter, for example "4/100" for a name of four letters.
    count();
    column->addWidget(counter);
    return field;
}

} // namespace

QString shownOneToOne(QString text)
{
    // Replaces in place and never inserts or removes, so an index in the result is the same index
    // in the original. "a\r\nb" becomes "a", U+200B, "\n", "b": still four units, with "b" at 3.
    // In "\r\r\n" the first "\r" is a lone one and becomes "\n"; the second belongs to the pair.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\r')) {
            const bool pair = i + 1 < text.size() && text[i + 1] == QLatin1Char('\n');
            text[i] = pair ? QChar(0x200B) : QChar(QLatin1Char('\n'));
        }
    }
    return text;
}

QCoro::Task<bool> split(
    OverlayHost& host, std::shared_ptr<StudyRepository> repository, ChapterInfo chapter, QString documentContent)
{
    const QString part = chapterText(documentContent, chapter.startOffset, chapter.endOffset);
    // Shared by the two functions below: the first stores the field, the second reads it. The
    // QPointer turns null if the widget is destroyed, and the save then uses position 0.
    auto field = std::make_shared<QPointer<QPlainTextEdit>>();
    auto* dialog = new EditDialog(
        kSplitTitle,
        [part, field](EditDialog& owner) {
            auto* edit = new QPlainTextEdit(&owner);
            breakLongRunsAnywhere(edit);
            edit->setObjectName(QStringLiteral("splitText"));
            edit->setPlainText(shownOneToOne(part));
            edit->setReadOnly(true);
            // Has to follow setReadOnly, which replaces the interaction flags and leaves out
            // selection by keyboard.
            edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            study_widgets::setFieldLines(edit, 8, 15);
            *field = edit;
            return edit;
        },
        [repository, chapter, field]() {
            // The field counts from the chapter's start, the repository gets a position in the
            // whole document: with startOffset 500 and the cursor at 120, the cut is at 620. With
            // a selection, anchor() is the end where it began.
            const qint64 cursor = *field ? (*field)->textCursor().anchor() : 0;
            return repository->splitChapter(chapter.id, chapter.startOffset + cursor);
        });
    QCoro::Task<std::optional<bool>> showing = EditDialog::open(host, dialog);
    const std::optional<bool> saved = co_await std::move(showing);
    // No value means the dialog ended without a result, which counts as not saved.
    co_return saved.value_or(false);
}

QCoro::Task<bool> rename(OverlayHost& host, std::shared_ptr<StudyRepository> repository, ChapterInfo chapter)
{
    auto field = std::make_shared<QPointer<QLineEdit>>();
    auto* dialog = new EditDialog(
        kRenameTitle,
        [title = chapter.title, field](EditDialog& owner) {
            QVBoxLayout* column = nullptr;
            QWidget* body = studyDialogColumn(&owner, column);
            *field = studyDialogField(body, column, QString(), title, kRenameMaxLength);
            (*field)->setObjectName(QStringLiteral("renameField"));
            return body;
        },
        [repository, id = chapter.id, field]() {
            const QString title = *field ? (*field)->text() : QString();
            return repository->renameChapter(id, title);
        });
    QCoro::Task<std::optional<bool>> showing = EditDialog::open(host, dialog);
    const std::optional<bool> saved = co_await std::move(showing);
    co_return saved.value_or(false);
}

QCoro::Task<bool> revise(
    OverlayHost& host, std::shared_ptr<StudyRepository> repository, QString documentId, QString title, QString content)
{
    auto titleField = std::make_shared<QPointer<QLineEdit>>();
    auto bodyField = std::make_shared<QPointer<QPlainTextEdit>>();
    // The field shows every line break as "\n"; a body the learner left as shown is the stored text,
    // so an untouched save never counts as a revision of a text with "\r\n" breaks.
    auto shownBody = std::make_shared<QString>();
    auto* dialog = new EditDialog(
        kReviseTitle,
        [title, content, titleField, bodyField, shownBody](EditDialog& owner) {
            QVBoxLayout* column = nullptr;
            QWidget* body = studyDialogColumn(&owner, column);
            column->addWidget(
                textLabel(kReviseNote, AppTypography::Role::BodyMedium, StudyStyle::secondaryText(), body));
            *titleField = studyDialogField(body, column, kReviseTitleLabel, title, kReviseMaxTitle);
            (*titleField)->setObjectName(QStringLiteral("reviseTitle"));
            column->addWidget(
                textLabel(kReviseBodyLabel, AppTypography::Role::BodySmall, StudyStyle::secondaryText(), body));
            auto* edit = new QPlainTextEdit(body);
            breakLongRunsAnywhere(edit);
            edit->setObjectName(QStringLiteral("reviseBody"));
            // Read back into `shownBody` right after it is set, before the learner can type, so
            // the save has the untouched reading to compare with.
            edit->setPlainText(content);
            *shownBody = editorText(*edit);
            study_widgets::setFieldLines(edit, 8, 15);
            column->addWidget(edit);
            *bodyField = edit;
            return body;
        },
        [repository, documentId, content, titleField, bodyField, shownBody]() {
            const QString newTitle = *titleField ? (*titleField)->text() : QString();
            const QString edited = *bodyField ? editorText(**bodyField) : QString();
            // Stored "a\r\nb" reads as "a\nb": left alone, it is sent with its "\r\n"; changed to
            // "a\nbc", it is sent as read, so the breaks the learner did not touch become "\n"
            // too.
            return repository->revise(documentId, newTitle, edited == *shownBody ? content : edited);
        });
    QCoro::Task<std::optional<bool>> showing = EditDialog::open(host, dialog);
    const std::optional<bool> saved = co_await std::move(showing);
    co_return saved.value_or(false);
}

} // namespace kestrine::study_dialogs
