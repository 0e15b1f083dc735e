#pragma once

class QString;
class QVBoxLayout;
class QWidget;

namespace kestrine {

class Navigator;

// Gives a full page its name and the page ground, and lays out its app bar (titled `title`, with a
// back button while `navigator` can go back) at the top of a column; the page adds its body below.
QVBoxLayout* setupPageFrame(QWidget* page, const QString& objectName, const QString& title, Navigator* navigator);

} // namespace kestrine
