#pragma once

#include <QWidget>

namespace kestrine {

// "记住我": a small check box and its label; a tap anywhere on the row flips it.
class RememberMe final : public QWidget {
    Q_OBJECT
public:
    explicit RememberMe(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(RememberMe)

    bool isChecked() const { return _checked; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool _checked = false;
};

} // namespace kestrine
