#include "features/study/presentation/study_widget_helpers.h"

#include "core/design_system/tokens/app_colors.h"

#include <QPlainTextEdit>
#include <QTextDocument>

namespace kestrine::study_widgets {

void setupPage(QWidget* page, const QString& name)
{
    page->setObjectName(name);
    page->setAutoFillBackground(true);
    QPalette background = page->palette();
    background.setColor(QPalette::Window, AppColors::color(AppColors::kPageBackground));
    page->setPalette(background);
}

void setFieldLines(QPlainTextEdit* field, int lines, int maxLines)
{
    const int line = field->fontMetrics().lineSpacing();
    const int frame = 2 * field->frameWidth() + int(field->document()->documentMargin() * 2);
    field->setMinimumHeight(line * lines + frame);
    field->setMaximumHeight(line * maxLines + frame);
}

} // namespace kestrine::study_widgets
