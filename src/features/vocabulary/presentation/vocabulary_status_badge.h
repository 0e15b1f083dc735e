#pragma once

#include <QWidget>

class QLabel;

namespace kestrine {

struct VocabularyItem;

// A word's learning status in its colour; a tap asks for the next status. The full badge (cards)
// carries a small touch icon, the compact one (table) is smaller and has none.
class VocabularyStatusBadge final : public QWidget {
    Q_OBJECT
public:
    VocabularyStatusBadge(bool compact, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(VocabularyStatusBadge)

    static const QString kTooltipSuffix;

    void setStatus(const QString& status);
    QString text() const;

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool _compact;
    QLabel* _label = nullptr;
    QLabel* _icon = nullptr;
    // The status on show (by its entry's key).
    QString _shownKey;
};

} // namespace kestrine
