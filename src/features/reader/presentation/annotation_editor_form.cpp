/*
 * Builds the body of the annotation editor: a row of checkable chips, one per entry of
 * `kAnnotationTypes`, above a multi-line note field. The chips share an exclusive button group,
 * and after construction their `toggled` signal is what changes `_type`. The note is not mirrored
 * in a member; it is read from the text widget whenever asked for.
 */
#include "features/reader/presentation/annotation_editor_form.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/reader/domain/graded_text.h"
#include "features/reader/presentation/reader_form_field.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

const QString AnnotationEditorForm::kNoteLabel = QStringLiteral("批注内容（留空仅高亮）");

namespace {

QString annotationChipStyle()
{
    const ColorScheme& scheme = ColorScheme::light();
    const auto css = [](QRgb color) { return AppColors::color(color).name(); };
    return QStringLiteral("QPushButton#typeChip { border: 1px solid %1; border-radius: 8px; padding: 6px 16px;"
                          " background: transparent; color: %2; }"
                          "QPushButton#typeChip:checked { background: %3; color: %4; border-color: %3; }")
        .arg(css(scheme.outlineVariant), css(scheme.onSurfaceVariant), css(scheme.secondaryContainer),
            css(scheme.onSecondaryContainer));
}

} // namespace

AnnotationEditorForm::AnnotationEditorForm(const QString& note, AnnotationType type, QWidget* parent)
    : QWidget(parent)
    , _type(type)
{
    setObjectName(QStringLiteral("annotationEditorForm"));
    setStyleSheet(annotationChipStyle());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* chips = new QHBoxLayout();
    chips->setSpacing(8);
    _group = new QButtonGroup(this);
    _group->setExclusive(true);
    // The button, the handler and the map entry of a chip all come from the same `each`, so a new
    // entry in `kAnnotationTypes` needs no other change here.
    for (AnnotationType each : kAnnotationTypes) {
        auto* chip = new QPushButton(annotationLabel(each), this);
        chip->setObjectName(QStringLiteral("typeChip"));
        chip->setCheckable(true);
        // Set before `toggled` is connected, so the initial type comes from the constructor's
        // `_type(type)` and not from the handler.
        chip->setChecked(each == type);
        chip->setFont(AppTypography::font(AppTypography::Role::LabelLarge));
        chip->setCursor(Qt::PointingHandCursor);
        // A change of choice toggles two chips, the new one on and the old one off. Ignoring the
        // "off" signal makes the result independent of the order in which the two arrive.
        connect(chip, &QPushButton::toggled, this, [this, each](bool on) {
            if (on) {
                _type = each;
            }
        });
        _group->addButton(chip);
        _chips.emplace(each, chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    column->addSpacing(16);
    _note = readerTextArea(kNoteLabel, 5, kMaxNoteLength, note, column, this);
    _note->setObjectName(QStringLiteral("noteField"));
}

QString AnnotationEditorForm::note() const
{
    return _note->toPlainText();
}

} // namespace kestrine
