#pragma once

#include <QWidget>

class QLabel;

namespace kestrine {

// One row of the profile tab's menu: the icon in a small tinted rounded square, the title over a
// smaller grey subtitle, and a chevron at the end. A click anywhere on the row counts.
class ProfileMenuItem final : public QWidget {
    Q_OBJECT
public:
    ProfileMenuItem(char16_t glyph, const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ProfileMenuItem)

    QString title() const;
    QString subtitle() const;

Q_SIGNALS:
    void clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
    bool _hovered = false;
};

} // namespace kestrine
