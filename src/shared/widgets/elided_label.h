#pragma once

#include <QColor>
#include <QWidget>

namespace kestrine {

// Plain text wrapped over at most a number of lines, the last one cut with an ellipsis when the
// text does not fit. Text from the service or the learner is never read as markup.
class ElidedLabel final : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(int maxLines = 1, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ElidedLabel)

    const QString& text() const { return _text; }
    void setText(const QString& text);
    void setColor(const QColor& color);
    int maxLines() const { return _maxLines; }
    // The lines as drawn at the current width, the last one with its ellipsis when cut.
    QStringList visibleLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList linesFor(int width) const;

    QString _text;
    QColor _color;
    int _maxLines;
};

} // namespace kestrine
