#pragma once

#include "core/providers/provider_container.h"
#include "core/session/learner_watcher.h"
#include "features/settings/presentation/settings_section_card.h"

class QComboBox;

namespace kestrine {

class ToggleSwitch;

// The settings page's quick-capture section: whether the photo preview records the place by
// default, and the caption style, of the learner its watcher told it of. Both follow that learner's
// capture settings and change them at once; there is nothing to save.
class ShootSettingsSection final : public SettingsSectionCard {
    Q_OBJECT
public:
    explicit ShootSettingsSection(ProviderContainer* container, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ShootSettingsSection)

    ToggleSwitch* autoLocationSwitch() const { return _autoLocation; }
    QComboBox* styleBox() const { return _style; }

private:
    void follow();
    void showSettings();

    ProviderContainer* _container;
    LearnerWatcher _learner;
    ProviderSubscription _subscription;
    ToggleSwitch* _autoLocation = nullptr;
    QComboBox* _style = nullptr;
};

} // namespace kestrine
