/*
 * Builds a small form for one sentence, its remark and its tags, and hands the entries back
 * through the overlay that shows it. The constructor lays out labelled fields from top to bottom,
 * then wires the two buttons. Either button ends the dialog through OverlayHost::close, and only
 * saving passes a draft along, so storing the entries is left to whoever opened it.
 */
#include "features/notes/presentation/library/notes_add_sentence_dialog.h"

#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "shared/widgets/long_run_wrap.h"
#include "shared/widgets/overlay_host.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kAddSentenceTitle = QStringLiteral("添加好词好句");
const QString kAddSentenceText = QStringLiteral("英文句子");
const QString kAddSentenceTextHint = QStringLiteral("请输入或粘贴英文句子");
const QString kAddSentenceRemark = QStringLiteral("中文释义/笔记");
const QString kAddSentenceRemarkHint = QStringLiteral("选填，写下你的理解或感悟");
const QString kAddSentenceTags = QStringLiteral("标签");
const QString kAddSentenceTagsHint = QStringLiteral("长难句,写作素材,口语句型（逗号分隔）");
const QString kAddSentenceCancel = QStringLiteral("取消");
const QString kAddSentenceSave = QStringLiteral("保存");

// A plain-text field as tall as `lines` lines of its font.
QPlainTextEdit* addSentenceField(const QString& hint, int lines, QWidget* parent)
{
    auto* field = new QPlainTextEdit(parent);
    breakLongRunsAnywhere(field);
    field->setPlaceholderText(hint);
    // Without this, Tab would type a tab character into the field instead of moving on to the next
    // one.
    field->setTabChangesFocus(true);
    const QFontMetrics metrics(field->font());
    // The frame and the document margin each take room at the top and the bottom, hence the
    // doubling. With a line spacing of 20, a frame of 1 and a margin of 4, three lines give 60 +
    // 10 + 4 = 74 pixels. The height is fixed once, from the font set at this point, so a
    // different font has to be set before it.
    const int frame = 2 * (field->frameWidth() + int(field->document()->documentMargin()));
    field->setFixedHeight(metrics.lineSpacing() * lines + frame + 4);
    return field;
}

QLabel* addSentenceLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(AppTypography::font(AppTypography::Role::LabelLarge));
    return label;
}

} // namespace

NotesAddSentenceDialog::NotesAddSentenceDialog(int width, QWidget* parent)
    : QWidget(parent)
{
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(8);
    auto* title = new QLabel(kAddSentenceTitle, this);
    title->setFont(AppTypography::font(AppTypography::Role::TitleLarge));
    layout->addWidget(title);
    layout->addSpacing(8);

    layout->addWidget(addSentenceLabel(kAddSentenceText, this));
    _sentence = addSentenceField(kAddSentenceTextHint, 3, this);
    layout->addWidget(_sentence);
    layout->addWidget(addSentenceLabel(kAddSentenceRemark, this));
    _remark = addSentenceField(kAddSentenceRemarkHint, 2, this);
    layout->addWidget(_remark);
    layout->addWidget(addSentenceLabel(kAddSentenceTags, this));
    _tags = new QLineEdit(this);
    _tags->setPlaceholderText(kAddSentenceTagsHint);
    layout->addWidget(_tags);

    // Created without a parent; addLayout below hands it to the dialog's layout, which then owns
    // it.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    _cancel = new QPushButton(kAddSentenceCancel, this);
    setButtonVariant(_cancel, ButtonVariant::Text);
    _save = new QPushButton(kAddSentenceSave, this);
    setButtonVariant(_save, ButtonVariant::Filled);
    row->addWidget(_cancel);
    row->addWidget(_save);
    layout->addSpacing(8);
    layout->addLayout(row);

    // Closes without a value, which tells a cancel from a saved draft with empty fields.
    connect(_cancel, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
    connect(_save, &QPushButton::clicked, this, [this] {
        // The fields are read before close runs, and their text goes out as typed: not trimmed,
        // not checked for being empty, the tags still one unsplit string. A receiver must cast the
        // std::any to exactly NotesSentenceDraft.
        OverlayHost::close(
            this, std::any(NotesSentenceDraft { _sentence->toPlainText(), _remark->toPlainText(), _tags->text() }));
    });
}

} // namespace kestrine
