#pragma once

#include "shared/widgets/pending_result.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace kestrine {

// One dialog or bottom sheet of the overlay host: the barrier over the whole host and the surface
// that carries the content. Its result completes when it closes, with none when it goes away
// without one.
class ModalLayer final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Dialog, BottomSheet };

    // `cornerRadius` none keeps the theme's radius of the kind.
    ModalLayer(Kind kind, QWidget* content, bool dismissible, QWidget* parent, std::optional<int> cornerRadius = {});
    ~ModalLayer() override;
    Q_DISABLE_COPY_MOVE(ModalLayer)

    // The layer that holds `widget`, or null.
    static ModalLayer* containing(const QWidget* widget);

    Kind kind() const { return _kind; }
    QWidget* content() const { return _content; }
    QWidget* surface() const { return _surface; }
    const std::shared_ptr<PendingResult>& result() const { return _result; }

    // Completes the result and asks to be removed.
    void finish(std::optional<std::any> value);
    void placeSurface();
    // Gives keyboard focus to the content's first focusable widget, else to the layer itself.
    void focusFirst();

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Kind _kind;
    bool _dismissible;
    QWidget* _content;
    QWidget* _surface;
    std::shared_ptr<PendingResult> _result = PendingResult::create();
};

} // namespace kestrine
