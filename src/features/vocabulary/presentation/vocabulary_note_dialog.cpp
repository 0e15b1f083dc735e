/*
 * Builds the form for editing one word's note and hands the outcome to OverlayHost. The
 * constructor fills the field with the current note and wires both buttons; nothing is stored
 * here. The edited text travels only as the close result, so keeping it is up to whoever receives
 * that result.
 */
#include "features/vocabulary/presentation/vocabulary_note_dialog.h"

#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/design_system/widgets/text_label.h"
#include "features/vocabulary/presentation/vocabulary_style.h"
#include "shared/widgets/long_run_wrap.h"
#include "shared/widgets/overlay_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <any>

namespace kestrine {

namespace {

const QString kNoteDialogCancel = QStringLiteral("取消");
const QString kNoteDialogSave = QStringLiteral("保存");
constexpr int kNoteDialogWidth = 440;
constexpr int kNoteDialogLines = 6;

} // namespace

const QString VocabularyNoteDialog::kTitleSuffix = QStringLiteral(" · 笔记");
const QString VocabularyNoteDialog::kHint = QStringLiteral("记下词义辨析、语境记忆法、易错点…");

VocabularyNoteDialog::VocabularyNoteDialog(const QString& word, const QString& note, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vocabularyNoteDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(16);
    column->addWidget(
        textLabel(word + kTitleSuffix, AppTypography::Role::HeadlineSmall, VocabularyStyle::bodyText(), this));

    _field = new QPlainTextEdit(this);
    breakLongRunsAnywhere(_field);
    _field->setObjectName(QStringLiteral("vocabularyNoteField"));
    _field->setPlaceholderText(kHint);
    _field->setPlainText(note);
    _field->setFont(AppTypography::font(AppTypography::Role::BodyLarge));
    // Measured after setFont(), so the six lines are lines of BodyLarge; with a line spacing of 20
    // the height is 6 * 20 + 24 = 144. Longer notes scroll inside the field.
    const int lineHeight = _field->fontMetrics().lineSpacing();
    _field->setFixedHeight(lineHeight * kNoteDialogLines + 24);
    _field->setFixedWidth(kNoteDialogWidth);
    column->addWidget(_field);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    _cancel = new QPushButton(kNoteDialogCancel, this);
    setButtonVariant(_cancel, ButtonVariant::Text);
    _save = new QPushButton(kNoteDialogSave, this);
    setButtonVariant(_save, ButtonVariant::Filled);
    buttons->addWidget(_cancel);
    buttons->addWidget(_save);
    column->addLayout(buttons);

    // Closes with no value, so cancelling can be told from saving an emptied note.
    connect(_cancel, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
    // The value is a QString, and std::any_cast must name exactly that type. The text is read at
    // the click and passed on untrimmed, even when empty.
    connect(_save, &QPushButton::clicked, this, [this] { OverlayHost::close(this, std::any(_field->toPlainText())); });
}

} // namespace kestrine
