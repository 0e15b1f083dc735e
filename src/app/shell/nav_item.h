#pragma once

#include "core/design_system/icons/material_icons.h"

#include <QString>

#include <vector>

namespace kestrine {

// One tab of the shell: its label, its icon and the icon it shows while selected.
struct NavItem {
    QString label;
    MaterialIcon icon;
    MaterialIcon selectedIcon;
};

// The five tabs, in branch order.
inline const std::vector<NavItem>& shellNavItems()
{
    static const std::vector<NavItem> items {
        { QStringLiteral("全部笔记"), { icons::kDescription, IconStyle::Outlined },
            { icons::kDescription, IconStyle::Rounded } },
        { QStringLiteral("生词本"), { icons::kSpellcheck, IconStyle::Outlined },
            { icons::kSpellcheck, IconStyle::Rounded } },
        { QStringLiteral("社区"), { icons::kForum, IconStyle::Outlined }, { icons::kForum, IconStyle::Rounded } },
        { QStringLiteral("素材中心"), { icons::kDashboard, IconStyle::Outlined },
            { icons::kDashboard, IconStyle::Rounded } },
        { QStringLiteral("我的"), { icons::kPerson, IconStyle::Outlined }, { icons::kPerson, IconStyle::Filled } },
    };
    return items;
}

} // namespace kestrine
