#pragma once

#include <QWidget>

class QLabel;

namespace kestrine {

struct EnglishLevelOption;

// One level of the settings page's grid: "L" and the level over its name on one line. The chosen
// tile has a double accent border, a pale accent ground and accent texts.
class EnglishLevelTile final : public QWidget {
    Q_OBJECT
public:
    EnglishLevelTile(const EnglishLevelOption& option, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(EnglishLevelTile)

    int level() const { return _level; }
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    QString nameText() const;

Q_SIGNALS:
    void clicked(int level);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyColors();
    void elideName();

    int _level;
    QString _name;
    bool _selected = false;
    QLabel* _code = nullptr;
    QLabel* _nameLabel = nullptr;
};

} // namespace kestrine
