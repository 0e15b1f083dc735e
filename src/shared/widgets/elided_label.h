#pragma once

#include <QWidget>

namespace kestrine {

// Plain text wrapped onto at most a given number of lines; what does not fit ends the last line
// with an ellipsis. Its height follows its width.
class ElidedLabel final : public QWidget {
    Q_OBJECT
public:
    ElidedLabel(QString text, int maxLines, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ElidedLabel)

    const QString& text() const { return _text; }
    void setText(const QString& text);
    void setTextColor(const QColor& color);
    // The lines as drawn at the current width, the last one elided when the text is cut.
    QStringList visibleLines() const { return linesFor(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList linesFor(int width) const;

    QString _text;
    int _maxLines;
};

} // namespace kestrine
