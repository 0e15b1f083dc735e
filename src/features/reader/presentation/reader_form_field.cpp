/*
 * Builds a caption and a plain-text field, adds both to the given column and returns the field.
 * The length limit is kept by a handler that cuts the text after a change has gone over it.
 */
#include "features/reader/presentation/reader_form_field.h"

#include "core/design_system/tokens/app_colors.h"
#include "shared/widgets/long_run_wrap.h"
#include "shared/widgets/plain_label.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace kestrine {

QPlainTextEdit* readerTextArea(
    const QString& label, int lines, int maxLength, const QString& text, QVBoxLayout* column, QWidget* parent)
{
    QLabel* caption = plainLabel(label, AppTypography::Role::BodySmall, ColorScheme::light().onSurfaceVariant, parent);
    column->addWidget(caption);
    auto* field = new QPlainTextEdit(parent);
    breakLongRunsAnywhere(field);
    field->setPlainText(text);
    field->setPlaceholderText(label);
    field->setTabChangesFocus(true);
    // Room for the lines and the field's own padding.
    field->setFixedHeight(QFontMetrics(field->font()).lineSpacing() * lines + 24);
    if (maxLength > 0) {
        QObject::connect(field, &QPlainTextEdit::textChanged, field, [field, maxLength]() {
            const QString current = field->toPlainText();
            if (current.size() <= maxLength) {
                return;
            }
            qsizetype cut = maxLength;
            // Cutting between the halves of a pair would leave a broken character. With a limit of
            // 5 and a high surrogate at index 4, the cut moves to 4 and drops the whole pair.
            if (current[cut - 1].isHighSurrogate()) {
                --cut;
            }
            // setPlainText() would send textChanged again and re-enter this handler.
            const QSignalBlocker blocker(field);
            field->setPlainText(current.left(cut));
            // setPlainText() puts the cursor at the start; moving it to the end lets typing go on
            // there.
            field->moveCursor(QTextCursor::End);
        });
    }
    column->addWidget(field);
    return field;
}

} // namespace kestrine
