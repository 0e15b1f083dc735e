/*
 * Lays out the location switch and the style box, then keeps both in step with the shoot settings
 * stored under _learner.key(). A change by the user is written to that key's notifier, and
 * showSettings reads the result back. A change made elsewhere reaches showSettings through the
 * subscription, and a change of learner runs follow first, to move that subscription. With a null
 * container the controls show default settings and write nothing.
 */
#include "features/settings/presentation/shoot_settings_section.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/widgets/toggle_switch.h"
#include "features/quickcapture/quickcapture_providers.h"
#include "features/settings/presentation/settings_combo_box.h"
#include "features/settings/presentation/settings_fields.h"
#include "features/settings/presentation/settings_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kShootSettingsTitle = QStringLiteral("随手拍设置");
const QString kShootSettingsAutoLocation = QStringLiteral("默认记录位置");
const QString kShootSettingsAutoLocationNote
    = QStringLiteral("开启后随手拍默认采集位置（可单张临时关闭，位置仅绑定本条笔记）");
const QString kShootSettingsStyle = QStringLiteral("AI 文案风格");

} // namespace

ShootSettingsSection::ShootSettingsSection(ProviderContainer* container, QWidget* parent)
    : SettingsSectionCard(kShootSettingsTitle, icons::kPhotoCamera, parent)
    , _container(container)
{
    setObjectName(QStringLiteral("shootSettingsSection"));
    auto* row = new QHBoxLayout();
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = new QLabel(kShootSettingsAutoLocation, this);
    QFont font = title->font();
    font.setPixelSize(16);
    title->setFont(font);
    texts->addWidget(title);
    texts->addWidget(settingsNote(kShootSettingsAutoLocationNote, this));
    row->addLayout(texts, 1);
    _autoLocation = new ToggleSwitch(this);
    _autoLocation->setObjectName(QStringLiteral("shootAutoLocationSwitch"));
    row->addWidget(_autoLocation, 0, Qt::AlignVCenter);
    body()->addLayout(row);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(
        QStringLiteral("color: %1;").arg(AppColors::color(ColorScheme::light().outlineVariant).name()));
    body()->addWidget(divider);
    body()->addWidget(settingsFieldLabel(kShootSettingsStyle, this));
    _style = new SettingsComboBox(QStringLiteral("shootStyleBox"), this);
    for (ShootStyle style : kShootStyles) {
        // The item's data holds the enum value, so reordering kShootStyles breaks neither the
        // write in the activated handler nor the lookup in showSettings.
        _style->addItem(shootStyleLabel(style), int(style));
    }
    body()->addWidget(_style);

    if (_container) {
        // The settings shown and changed are the learner's the section was told of last.
        _learner = LearnerWatcher(*_container, this, [this] {
            follow();
            showSettings();
        });
        // _learner has to be assigned before this call, since follow picks its provider by the
        // watcher's key.
        follow();
    }
    showSettings();
    connect(_autoLocation, &ToggleSwitch::toggled, this, [this](bool on) {
        if (_container) {
            _container->notifier(shootSettingsProvider(_learner.key())).setAutoLocation(on);
            showSettings();
        }
    });
    // activated fires only for a choice by the user, so setCurrentIndex in showSettings does not
    // come back here as a write.
    connect(_style, &QComboBox::activated, this, [this](int index) {
        if (_container) {
            _container->notifier(shootSettingsProvider(_learner.key()))
                .setStyle(ShootStyle(_style->itemData(index).toInt()));
            showSettings();
        }
    });
}

void ShootSettingsSection::follow()
{
    // The assignment replaces the subscription held for the previous key, so follow must run again
    // whenever the learner changes.
    _subscription = _container->listen(
        shootSettingsProvider(_learner.key()), [this](const auto&, const auto&) { showSettings(); });
}

void ShootSettingsSection::showSettings()
{
    const ShootSettings settings
        = _container ? _container->read(shootSettingsProvider(_learner.key())) : ShootSettings {};
    // Keeps setChecked from reaching the toggled handler, which would write the value just read
    // back to the notifier and call showSettings again.
    const QSignalBlocker quietSwitch(_autoLocation);
    _autoLocation->setChecked(settings.autoLocation);
    _style->setCurrentIndex(_style->findData(int(settings.style)));
}

} // namespace kestrine
