#pragma once

#include "core/providers/providers.h"

#include <memory>

namespace kestrine {

// Rises each time the local materials of this machine change where they are kept (a material
// lands, is changed or removed, whoever's it is, whenever the work that changed it ends): the
// lists of local materials watch it and are read again, so a book whose import ends after its
// dialog closed shows at once.
class LocalMaterialsChanges final : public Notifier<int> {
public:
    int build() override { return 0; }
    void landed() { setState(state() + 1); }
};
inline const NotifierProvider<LocalMaterialsChanges> localMaterialsChangesProvider(
    [] { return std::make_unique<LocalMaterialsChanges>(); });

} // namespace kestrine
