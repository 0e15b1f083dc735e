/*
 * Builds the scrolling form in one constructor pass: a row that centres a column, and in the
 * column the message cards, the sections and a slot layout, stacked in the order they are added.
 * Qt's parent chain owns all of these; the members are plain pointers for the accessors. The slot
 * is left empty for the owner of this widget to fill.
 */
#include "features/settings/presentation/settings_content.h"

#include "features/settings/presentation/english_level_section.h"
#include "features/settings/presentation/llm_settings_section.h"
#include "features/settings/presentation/password_section.h"
#include "features/settings/presentation/profile_settings_section.h"
#include "features/settings/presentation/settings_message_card.h"
#include "features/settings/presentation/settings_style.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kestrine {

SettingsContent::SettingsContent(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("settingsContent"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(this);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(16, 16, 16, 16);
    auto* column = new QWidget(inner);
    column->setMaximumWidth(settings_style::kContentMaxWidth);
    // The stretches 1, 100 and 1 divide the width until the column reaches its maximum: of 408
    // pixels it gets about 400 and each side 4. Beyond the maximum the sides share the surplus
    // evenly.
    row->addStretch(1);
    row->addWidget(column, 100);
    row->addStretch(1);

    auto* list = new QVBoxLayout(column);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(settings_style::kSectionGap);
    _success = new SettingsMessageCard(SettingsMessageCard::Kind::Success, column);
    list->addWidget(_success);
    _error = new SettingsMessageCard(SettingsMessageCard::Kind::Error, column);
    list->addWidget(_error);
    _profile = new ProfileSettingsSection(column);
    list->addWidget(_profile);
    _level = new EnglishLevelSection(column);
    list->addWidget(_level);
    _password = new PasswordSection(column);
    list->addWidget(_password);
    _llm = new LlmSettingsSection(column);
    list->addWidget(_llm);
    // The quick-capture settings section, last in the list; the page puts it here, since it follows
    // the capture settings of the page's container.
    _quickCaptureSlot = new QVBoxLayout();
    _quickCaptureSlot->setObjectName(QStringLiteral("quickCaptureSettingsSlot"));
    _quickCaptureSlot->setContentsMargins(0, 0, 0, 0);
    list->addLayout(_quickCaptureSlot);
    // Takes the spare height, so the sections stay at the top.
    list->addStretch(1);
    setWidget(inner);
}

} // namespace kestrine
