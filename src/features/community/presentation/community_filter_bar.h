#pragma once

#include <QFrame>

#include <optional>

class QButtonGroup;
class QComboBox;
class QPushButton;

namespace kestrine {

// The feed's filters on a rounded panel: sort and time range on the first row, topic and price
// type on the second; the rows wrap when narrow. Topic and price type "all" are held as absent.
class CommunityFilterBar final : public QFrame {
    Q_OBJECT
public:
    explicit CommunityFilterBar(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(CommunityFilterBar)

    QString sort() const;
    QString timeRange() const;
    std::optional<QString> topic() const;
    std::optional<QString> priceType() const;

    QComboBox* sortBox() const { return _sort; }
    QComboBox* timeRangeBox() const { return _timeRange; }
    QComboBox* topicBox() const { return _topic; }
    // The "全部", "免费" and "付费" segments.
    QPushButton* priceSegment(int index) const;

Q_SIGNALS:
    // A value was chosen.
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* labelled(const QString& label, QWidget* control);
    QComboBox* dropdown(const char* name, std::initializer_list<std::pair<const char*, const char*>> choices);
    QWidget* setupPriceSegments();

    QComboBox* _sort = nullptr;
    QComboBox* _timeRange = nullptr;
    QComboBox* _topic = nullptr;
    QButtonGroup* _price = nullptr;
};

} // namespace kestrine
