#pragma once

#include <QWidget>

#include <array>

namespace kestrine {

// The four tabs under the phone reader (annotations, vocabulary, sentences, attachments), each
// with its count as a badge from 1 on. A tap reports the tab's index.
class NotesPhoneTabBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesPhoneTabBar)

public:
    explicit NotesPhoneTabBar(QWidget* parent = nullptr);
    ~NotesPhoneTabBar() override;

    void setState(int active, std::array<int, 4> counts);
    int active() const { return _active; }
    QRect tabRect(int index) const;

signals:
    void tabPressed(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int _active = 0;
    std::array<int, 4> _counts {};
};

} // namespace kestrine
