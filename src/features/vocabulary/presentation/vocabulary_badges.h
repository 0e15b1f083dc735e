#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace kestrine {

// A category or frequency badge: its label in the badge colour on a faint ground of it.
QLabel* vocabularyTagBadge(QWidget* parent);
void setVocabularyTag(QLabel* badge, const QString& label, const QColor& color);

} // namespace kestrine
