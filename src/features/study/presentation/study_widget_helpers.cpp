/*
 * Gives pages their name and ground, and turns line counts into height limits for text fields.
 */
#include "features/study/presentation/study_widget_helpers.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/fill_background.h"

#include <QPlainTextEdit>
#include <QTextDocument>

namespace kestrine::study_widgets {

void setupPage(QWidget* page, const QString& name)
{
    page->setObjectName(name);
    fillBackground(page, AppColors::color(AppColors::kPageBackground));
}

void setFieldLines(QPlainTextEdit* field, int lines, int maxLines)
{
    const int line = field->fontMetrics().lineSpacing();
    const int frame = 2 * field->frameWidth() + int(field->document()->documentMargin() * 2);
    field->setMinimumHeight(line * lines + frame);
    field->setMaximumHeight(line * maxLines + frame);
}

} // namespace kestrine::study_widgets
