#pragma once

#include <QWidget>

#include <optional>

namespace kestrine {

// The right panel on phones: a transparent layer over the whole view that closes when tapped, and
// at the bottom a white sheet with a grab bar, dragged between 30 % and 90 % of the height and
// starting at 60 %. The sheet removes itself when closed.
class NotesPanelSheet final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesPanelSheet)

public:
    static constexpr double kMinFraction = 0.3;
    static constexpr double kMaxFraction = 0.9;
    static constexpr double kStartFraction = 0.6;

    // Covers `parent` and takes `content` into the sheet.
    NotesPanelSheet(QWidget* content, QWidget* parent);
    ~NotesPanelSheet() override;

    QWidget* content() const { return _content; }
    double fraction() const { return _fraction; }
    QRect sheetRect() const;
    // Moves the sheet's top edge by `dy` (positive down), within the bounds.
    void dragBy(double dy);
    void close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QWidget* _content;
    double _fraction = kStartFraction;
    std::optional<double> _dragY;
};

} // namespace kestrine
