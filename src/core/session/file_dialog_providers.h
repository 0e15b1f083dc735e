#pragma once

// The platform's file dialogs as providers for whoever uses the application: each learner's
// dialogs open where that learner's last one of their purpose ended (the platform plug-ins
// themselves are in core/platform/platform_providers.h).

#include "core/platform/image_picker.h"
#include "core/platform/platform_providers.h"
#include "core/platform/remembering_file_selector.h"
#include "core/session/account_guard.h"
#include "core/storage/storage_providers.h"

#include <memory>

namespace kestrine {

// The open and save dialogs for files of whoever uses the application (null when the runner
// registered none), each opened where that learner's last one of its purpose ended, else in the
// documents folder; made again for each learner.
inline const Provider<std::shared_ptr<platform::FileSelector>> fileSelectorProvider(
    [](Ref& ref) -> std::shared_ptr<platform::FileSelector> {
        std::shared_ptr<platform::FileSelector> dialogs = ref.watch(platformServicesProvider).fileSelector;
        if (!dialogs) {
            return nullptr;
        }
        return std::make_shared<RememberingFileSelector>(std::move(dialogs), ref.watch(platformFoldersProvider),
            ref.watch(preferencesProvider), ref.watch(learnerGuardProvider).ownerId());
    });

// Pictures from the camera or the gallery (the open-file dialog).
inline const Provider<std::shared_ptr<ImagePicker>> imagePickerProvider(
    [](Ref& ref) { return std::make_shared<ImagePicker>(ref.watch(cameraProvider), ref.watch(fileSelectorProvider)); });

} // namespace kestrine
