#pragma once

#include <QWidget>

class QVBoxLayout;

namespace kestrine {

// Views of which one shows at a time, like a stacked layout, but sized by the view on show alone:
// a short view inside a scroll area does not take the height of the tallest one.
class ExclusiveColumn final : public QWidget {
    Q_OBJECT
public:
    explicit ExclusiveColumn(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ExclusiveColumn)

    // Takes `view` as a child; the first view added shows until another is chosen.
    void addView(QWidget* view);
    void setCurrentWidget(QWidget* view);
    QWidget* currentWidget() const { return _current; }

private:
    QVBoxLayout* _layout = nullptr;
    QWidget* _current = nullptr;
};

} // namespace kestrine
