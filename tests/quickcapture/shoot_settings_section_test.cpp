/*
 * Ties the section's switch and style box to the learner's capture settings and checks both
 * directions: a change made in the controls reaches the provider, and a change made through the
 * notifier shows in the controls at once, with no waiting in between.
 */
#include "core/design_system/widgets/toggle_switch.h"
#include "features/quickcapture/quickcapture_providers.h"
#include "features/settings/presentation/shoot_settings_section.h"

#include "support/app_harness.h"
#include "support/test_environment.h"

#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

TEST(ShootSettingsSection, FollowsAndChangesTheCaptureSettingsAtOnce)
{
    test::TemporaryStorage storage;
    ProviderContainer container({ storage.override(), test::fixedSession(SessionSnapshot::local()) });
    ASSERT_TRUE(test::waitUntil([&] { return container.read(sessionControllerProvider).isData(); }));
    // From here on the name means the provider of this one learner. The namespace is needed
    // because the local variable already hides the function in its own initialiser.
    const auto shootSettingsProvider = kestrine::shootSettingsProvider(test::learnerKeyOf(container));
    ShootSettingsSection section(&container);
    section.show();
    EXPECT_FALSE(section.autoLocationSwitch()->isChecked());
    QStringList labels;
    for (int i = 0; i < section.styleBox()->count(); ++i) {
        labels << section.styleBox()->itemText(i);
    }
    EXPECT_EQ(labels, QStringList({ "纪实描述", "学习批注", "English" }));
    EXPECT_EQ(section.styleBox()->currentText(), "纪实描述");

    QTest::mouseClick(section.autoLocationSwitch(), Qt::LeftButton);
    EXPECT_TRUE(container.read(shootSettingsProvider).autoLocation);
    section.styleBox()->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it itself.
    Q_EMIT section.styleBox()->activated(2);
    EXPECT_EQ(container.read(shootSettingsProvider).style, ShootStyle::english);
    EXPECT_TRUE(container.read(shootSettingsProvider).autoLocation);

    container.notifier(shootSettingsProvider).setStyle(ShootStyle::study);
    container.notifier(shootSettingsProvider).setAutoLocation(false);
    EXPECT_EQ(section.styleBox()->currentText(), "学习批注");
    EXPECT_FALSE(section.autoLocationSwitch()->isChecked());
}

} // namespace
