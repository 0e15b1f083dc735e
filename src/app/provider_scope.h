#pragma once

#include "core/providers/provider_container.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace kestrine {

// Owns the provider container of a run and the views inside it; the views go first, so nothing on
// screen outlives the state it reads.
class ProviderScope final : public QWidget {
    Q_OBJECT
public:
    explicit ProviderScope(std::vector<ProviderOverride> overrides = {}, QWidget* parent = nullptr);
    ~ProviderScope() override;
    Q_DISABLE_COPY_MOVE(ProviderScope)

    ProviderContainer& container() { return *_container; }

private:
    std::unique_ptr<ProviderContainer> _container;
};

} // namespace kestrine
