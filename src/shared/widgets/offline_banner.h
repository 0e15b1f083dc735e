#pragma once

#include "core/providers/provider_container.h"

#include <QWidget>

class QLabel;

namespace kestrine {

// Stands around everything the router shows (every page and dialog) and puts a one-line notice
// above it while the machine has no network. While the answer is loading or failed, only the child
// shows.
class OfflineBanner final : public QWidget {
    Q_OBJECT
public:
    static const QString kMessage;

    // Takes `child`; with none, an empty box of zero size stands in for it.
    OfflineBanner(ProviderContainer& container, QWidget* child, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(OfflineBanner)

    bool isBannerShown() const;
    QWidget* strip() const { return _strip; }
    QWidget* child() const { return _child; }

private:
    void setupStrip();
    void apply(bool shown);

    QWidget* _strip = nullptr;
    QLabel* _text = nullptr;
    QWidget* _child = nullptr;
    ProviderSubscription _subscription;
};

} // namespace kestrine
