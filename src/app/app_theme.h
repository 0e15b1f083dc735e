#pragma once

#include "core/design_system/tokens/app_colors.h"

#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;

namespace kestrine {

// The look of the application, built from the design tokens: the Fusion style with a palette, the
// default font and one style sheet. Only the light theme is ever shown: the theme mode is fixed,
// whatever the system's dark-mode setting.
class AppTheme final {
public:
    static const AppTheme& light();
    static const AppTheme& dark();

    bool isDark() const { return _dark; }
    const ColorScheme& scheme() const { return *_scheme; }
    QColor pageBackground() const;
    QPalette palette() const;
    QFont font() const;
    QString styleSheet() const;

    // Applies the theme to the whole application: the interface's language, Chinese, as the default
    // locale and for the toolkit's own texts (file pickers, standard buttons, context menus).
    void apply(QApplication& application) const;
    // Loads Qt's Chinese catalogue, and the few texts it lacks, once per application; without the
    // catalogue installed the texts stay English.
    static void installToolkitTranslations(QApplication& application);

private:
    AppTheme(const ColorScheme& scheme, bool dark)
        : _scheme(&scheme)
        , _dark(dark)
    {
    }

    const ColorScheme* _scheme;
    bool _dark;
};

} // namespace kestrine
