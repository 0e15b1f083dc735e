#pragma once

#include "core/providers/provider_container.h"

#include <QWidget>

class QLabel;

namespace kestrine {

// Stands around everything the router shows (every page and dialog) and puts a one-line notice
// above it while the machine has no network. While the answer is loading or failed, or before the
// banner watches the network at all, only the child shows.
class OfflineBanner final : public QWidget {
    Q_OBJECT
public:
    static const QString kMessage;

    // Asking the machine about its network loads a plug-in of its own: the root view has the banner
    // watch only once the first page is painted.
    enum class Watch { Now, Later };

    // Takes `child`; with none, an empty box of zero size stands in for it.
    OfflineBanner(ProviderContainer& container, QWidget* child, QWidget* parent = nullptr, Watch watch = Watch::Now);
    Q_DISABLE_COPY_MOVE(OfflineBanner)

    // Starts following the network (once; later calls do nothing).
    void startWatching();

    bool isBannerShown() const;
    QWidget* strip() const { return _strip; }
    QWidget* child() const { return _child; }

private:
    void setupStrip();
    void apply(bool shown);

    QWidget* _strip = nullptr;
    QLabel* _text = nullptr;
    QWidget* _child = nullptr;
    ProviderContainer& _container;
    ProviderSubscription _subscription;
    bool _watching = false;
};

} // namespace kestrine
