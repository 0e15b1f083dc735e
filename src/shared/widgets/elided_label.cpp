#include "shared/widgets/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace kestrine {

ElidedLabel::ElidedLabel(QString text, int maxLines, QWidget* parent)
    : QWidget(parent)
    , _text(std::move(text))
    , _maxLines(std::max(1, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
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

void ElidedLabel::setTextColor(const QColor& color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}

QStringList ElidedLabel::linesFor(int width) const
{
    QStringList lines;
    if (width <= 0 || _text.isEmpty()) {
        return lines;
    }
    // Line breaks of the text count as spaces: the label is a short summary.
    QString flat = _text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font());
    layout.beginLayout();
    qsizetype lastStart = 0;
    for (int i = 0; i < _maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        lastStart = line.textStart();
        lines << flat.mid(line.textStart(), line.textLength());
    }
    const bool cut = layout.createLine().isValid();
    layout.endLayout();
    if (cut && !lines.isEmpty()) {
        lines.back() = QFontMetrics(font()).elidedText(flat.mid(lastStart), Qt::ElideRight, width);
    }
    return lines;
}

int ElidedLabel::heightForWidth(int width) const
{
    const qsizetype count = std::max<qsizetype>(1, linesFor(width).size());
    return int(count) * QFontMetrics(font()).lineSpacing();
}

QSize ElidedLabel::sizeHint() const
{
    const int width = QFontMetrics(font()).horizontalAdvance(_text) + 1;
    return QSize(std::min(width, 400), heightForWidth(std::min(width, 400)));
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(0, QFontMetrics(font()).lineSpacing());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    int y = metrics.ascent();
    for (const QString& line : linesFor(width())) {
        painter.drawText(0, y, line);
        y += metrics.lineSpacing();
    }
}

void ElidedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

} // namespace kestrine
