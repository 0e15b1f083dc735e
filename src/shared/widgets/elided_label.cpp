/*
 * Breaks one string into a limited number of lines for a given width and draws them from the top
 * down. The height calculation and the painting both go through linesFor, so the height reported
 * for a width matches the lines painted at that width. No line is cached: each call lays the text
 * out again from the current text and font.
 */
#include "shared/widgets/elided_label.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

namespace kestrine {

ElidedLabel::ElidedLabel(int maxLines, QWidget* parent)
    : QWidget(parent)
    , _maxLines(std::max(1, maxLines))
{
    // Ignored makes layouts disregard the hint's width, so a long text does not push its parent
    // wider.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == _text) {
        return;
    }
    _text = text;
    updateGeometry();
    update();
}

void ElidedLabel::setColor(const QColor& color)
{
    _color = color;
    update();
}

QStringList ElidedLabel::linesFor(int width) const
{
    QStringList lines;
    if (_text.isEmpty() || width <= 0) {
        return lines;
    }
    // Line feeds of the text wrap like blanks: the label holds one paragraph.
    QString paragraph = _text;
    paragraph.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QFontMetricsF metrics(font());
    QTextLayout layout(paragraph, font());
    layout.beginLayout();
    while (lines.size() < _maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        const int start = line.textStart();
        // On the last allowed line, text left over means everything from its start is elided as
        // one string. With two lines, 50 characters and a second line covering 20 to 38, the 30
        // characters from 20 on are cut to the width.
        if (lines.size() == _maxLines - 1 && start + line.textLength() < paragraph.size()) {
            lines << metrics.elidedText(paragraph.mid(start), Qt::ElideRight, width);
            break;
        }
        lines << paragraph.mid(start, line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QStringList ElidedLabel::visibleLines() const
{
    return linesFor(width());
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    return { metrics.horizontalAdvance(_text.left(40)), heightForWidth(std::max(width(), 1)) };
}

QSize ElidedLabel::minimumSizeHint() const
{
    return { 0, QFontMetrics(font()).height() };
}

int ElidedLabel::heightForWidth(int width) const
{
    // An empty text still counts as one line, so the label keeps its height.
    const qsizetype lines = std::max<qsizetype>(1, linesFor(width).size());
    return int(lines) * QFontMetrics(font()).lineSpacing();
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(_color.isValid() ? _color : palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    int y = metrics.ascent();
    for (const QString& line : visibleLines()) {
        painter.drawText(0, y, line);
        y += metrics.lineSpacing();
    }
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
}

} // namespace kestrine
