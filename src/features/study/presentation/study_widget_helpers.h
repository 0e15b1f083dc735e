#pragma once

class QPlainTextEdit;
class QString;
class QWidget;

namespace kestrine {

// What the study screens set up alike.
namespace study_widgets {

// A full-screen page: its object name and the page's ground.
void setupPage(QWidget* page, const QString& name);
// A text field `lines` to `maxLines` lines high.
void setFieldLines(QPlainTextEdit* field, int lines, int maxLines);

} // namespace study_widgets

} // namespace kestrine
