#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrine {

// A failure in the learner's words, in one look on every screen: the error icon, the sentence in
// the theme's error colour, and a text button to try again where the screen offers one. Centred
// in the room it is given; the sentence wraps and may be selected, so it can be copied.
class ErrorLine final : public QWidget {
    Q_OBJECT
public:
    explicit ErrorLine(const QString& text = QString(), QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ErrorLine)

    void setText(const QString& text);
    QString text() const;

    // Another icon than the error sign, where a screen's own failure has one (no network, say).
    void setIcon(char16_t glyph);
    // Shows the retry button under `label`; an empty label takes it away.
    void setRetryLabel(const QString& label);
    QPushButton* retryButton() const { return _retry; }
    QLabel* sentence() const { return _text; }

    // Its sentence wraps, so its height follows the width it is given; a column that centres its
    // children gives it the whole width (it centres itself).
    bool hasHeightForWidth() const override { return true; }

Q_SIGNALS:
    void retryClicked();

private:
    QLabel* _icon;
    QLabel* _text;
    QPushButton* _retry;
};

} // namespace kestrine
