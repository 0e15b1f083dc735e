#pragma once

#include <QWidget>

namespace kestrine {

// One reading level of the onboarding grid: a round badge with the label and its description. The
// selected card takes the primary-container colour.
class LevelCard final : public QWidget {
    Q_OBJECT
public:
    LevelCard(int level, const QString& description, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(LevelCard)

    int level() const { return _level; }
    QString label() const;
    QString description() const { return _description; }
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked(int level);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int _level;
    QString _description;
    bool _selected = false;
};

} // namespace kestrine
