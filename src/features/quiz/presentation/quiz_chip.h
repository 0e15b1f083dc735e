#pragma once

#include <QAbstractButton>

namespace kestrine {

// A choice or filter chip: a rounded label that shows a tick and a tonal ground while selected.
// A click only reports itself (clicked()); the owner decides what is selected.
class QuizChip final : public QAbstractButton {
    Q_OBJECT
public:
    explicit QuizChip(const QString& text, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(QuizChip)

    static constexpr int kHeight = 32;

    bool isSelected() const { return _selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _selected = false;
};

} // namespace kestrine
