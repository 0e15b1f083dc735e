#pragma once

#include "core/providers/providers.h"
#include "core/storage/app_paths.h"
#include "core/storage/platform_folders.h"
#include "core/storage/preferences.h"
#include "core/storage/volume_space.h"

#include <memory>

namespace kestrine {

// The user's folders for this run: the system's; tests hand in temporary ones.
inline const Provider<std::shared_ptr<PlatformFolders>> platformFoldersProvider(
    [](Ref&) { return PlatformFolders::system(); });

// The storage root and its sub-folders in those folders; its first resolution moves an older layout.
inline const Provider<std::shared_ptr<AppPaths>> appPathsProvider(
    [](Ref& ref) { return std::make_shared<AppPaths>(ref.watch(platformFoldersProvider)); });

// The preferences file in the support folder.
inline const Provider<std::shared_ptr<Preferences>> preferencesProvider([](Ref& ref) {
    return std::make_shared<Preferences>(Preferences::defaultFilePath(*ref.watch(platformFoldersProvider)));
});

// How much room a volume has: the system's answer; tests say how much.
inline const Provider<VolumeSpace> volumeSpaceProvider([](Ref&) { return VolumeSpace(systemVolumeFigures); });

} // namespace kestrine
