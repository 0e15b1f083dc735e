/*
 * Turns the design tokens into what Qt needs to draw the interface: a palette, a style sheet and
 * translators for the toolkit's own texts. Each theme is one shared object that points at its
 * colour scheme, and the palette and sheet are built afresh from that scheme on every call.
 * apply() puts the pieces on the application in order: locale, translators, style, then palette,
 * font and sheet over the style. Several colours, such as the input fill, tooltip and disabled
 * text, are chosen in both palette() and styleSheet(), so a change to one usually needs the same
 * change in the other.
 */
#include "app/app_theme.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_radii.h"
#include "core/design_system/tokens/app_typography.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QStyleFactory>
#include <QTranslator>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcTheme, "kestrine.theme")

// The interface's language, for Qt's own texts, numbers and dates alike.
QLocale interfaceLocale()
{
    // Both the default locale and the catalogue lookup take their value from here, so number and
    // date formats cannot drift from the language of the texts.
    return QLocale(QLocale::Chinese, QLocale::China);
}

// Qt's texts that its Chinese catalogue lacks: the file dialog's type column names folders and
// drives in a context the catalogue predates.
class ToolkitTextsSupplement final : public QTranslator {
public:
    using QTranslator::QTranslator;

    // Matches on context and source text alone; the disambiguation and the plural count are
    // ignored. A null QString tells Qt that this translator has no text, so it asks the next one
    // and finally falls back to the source text.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // The context must match as well as the word, or an unrelated "Folder" or "Unknown"
        // elsewhere in the interface would be translated too.
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0) {
            return QString();
        }
        if (qstrcmp(sourceText, "Folder") == 0) {
            return QStringLiteral("文件夹");
        }
        if (qstrcmp(sourceText, "Drive") == 0) {
            return QStringLiteral("驱动器");
        }
        if (qstrcmp(sourceText, "Unknown") == 0) {
            return QStringLiteral("未知");
        }
        return QString();
    }
    // No catalogue file is ever loaded into this object, so the base class would report it as
    // empty, and installTranslator treats an empty translator as a failed install and announces no
    // language change.
    bool isEmpty() const override { return false; }
};

} // namespace

// The theme is made on the first call and shared afterwards. It stores only the scheme's address,
// so ColorScheme::light() has to return an object that lives as long as the program.
const AppTheme& AppTheme::light()
{
    static const AppTheme theme(ColorScheme::light(), false);
    return theme;
}

const AppTheme& AppTheme::dark()
{
    static const AppTheme theme(ColorScheme::dark(), true);
    return theme;
}

// The light page has a colour of its own, so changing the light scheme's surface does not change
// it; the dark page follows its scheme's surface.
QColor AppTheme::pageBackground() const
{
    return AppColors::color(_dark ? _scheme->surface : AppColors::kPageBackground);
}

QPalette AppTheme::palette() const
{
    const ColorScheme& s = *_scheme;
    QPalette p;
    p.setColor(QPalette::Window, pageBackground());
    p.setColor(QPalette::WindowText, AppColors::color(s.onSurface));
    // The same choice as the input background in styleSheet(), so editors keep one fill whether
    // the palette or the sheet paints them.
    p.setColor(QPalette::Base, AppColors::color(_dark ? s.surfaceContainerHighest : AppColors::kInputFill));
    p.setColor(QPalette::AlternateBase, AppColors::color(s.surfaceContainerLow));
    p.setColor(QPalette::Text, AppColors::color(s.onSurface));
    p.setColor(QPalette::PlaceholderText, AppColors::withOpacity(s.onSurfaceVariant, 0.7));
    p.setColor(QPalette::Button, AppColors::color(s.surfaceContainerLow));
    p.setColor(QPalette::ButtonText, AppColors::color(s.onSurface));
    p.setColor(QPalette::BrightText, AppColors::color(s.error));
    p.setColor(QPalette::Highlight, AppColors::color(s.primary));
    p.setColor(QPalette::HighlightedText, AppColors::color(s.onPrimary));
    p.setColor(QPalette::ToolTipBase, AppColors::color(s.inverseSurface));
    p.setColor(QPalette::ToolTipText, AppColors::color(s.onInverseSurface));
    p.setColor(QPalette::Link, AppColors::color(s.primary));
    p.setColor(QPalette::LinkVisited, AppColors::color(s.tertiary));
    p.setColor(QPalette::Light, AppColors::color(s.surfaceContainerLowest));
    p.setColor(QPalette::Midlight, AppColors::color(s.surfaceContainerHigh));
    p.setColor(QPalette::Mid, AppColors::color(s.outlineVariant));
    p.setColor(QPalette::Dark, AppColors::color(s.outline));
    p.setColor(QPalette::Shadow, AppColors::withOpacity(s.shadow, 0.3));
    // setColor without a group writes the active, inactive and disabled groups together, so this
    // loop has to come after the calls above or they would overwrite the faded text. The 0.38 is
    // also the opacity of disabledText in the sheet.
    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText }) {
        p.setColor(QPalette::Disabled, role, AppColors::withOpacity(s.onSurface, 0.38));
    }
    return p;
}

QFont AppTheme::font() const
{
    return AppTypography::defaultFont();
}

// Each arg call fills the lowest-numbered markers still open, so the chained calls must follow the
// numbering. For text inputs the first call fills %1 and %2, the radius takes %3, and the last
// call fills %4 and %5. Where two rules weigh the same the later one wins, so the order of the
// rules matters too.
QString AppTheme::styleSheet() const
{
    const ColorScheme& s = *_scheme;
    const QString disabledGround = AppColors::css(AppColors::withOpacity(s.onSurface, 0.12));
    const QString disabledText = AppColors::css(AppColors::withOpacity(s.onSurface, 0.38));
    QString sheet;
    // Text inputs: filled, rounded, without a border line.
    sheet += QStringLiteral("QLineEdit, QPlainTextEdit:!read-only, QTextEdit:!read-only, QAbstractSpinBox {"
                            " background: %1; color: %2; border: none; border-radius: %3px; padding: 8px 12px;"
                            " selection-background-color: %4; selection-color: %5; }")
                 .arg(AppColors::css(_dark ? s.surfaceContainerHighest : AppColors::kInputFill),
                     AppColors::css(s.onSurface))
                 .arg(AppRadii::kInput)
                 .arg(AppColors::css(s.primary), AppColors::css(s.onPrimary));
    // The rule above gives line edits one text colour for every state; this more specific one
    // brings the faded colour back when they are disabled.
    sheet += QStringLiteral("QLineEdit:disabled { color: %1; }").arg(disabledText);
    // Buttons by variant.
    sheet += QStringLiteral(
        "QPushButton[variant] { border-radius: 20px; min-height: 40px; padding: 0 24px; font-weight: 500; }"
        "QPushButton[variant]:disabled { color: %1; }")
                 .arg(disabledText);
    // Adds colours to the shared [variant] rule above, whose 20-pixel radius is half its 40-pixel
    // minimum height and so rounds the ends fully. The shared disabled text colour still beats the
    // colour given here, because its extra state makes that selector more specific. A variant
    // changed after a button has been styled shows only once the button is repolished.
    sheet += QStringLiteral("QPushButton[variant=\"filled\"] { background: %1; color: %2; border: none; }"
                            "QPushButton[variant=\"filled\"]:hover { background: %3; }"
                            "QPushButton[variant=\"filled\"]:disabled { background: %4; }")
                 .arg(AppColors::css(s.primary), AppColors::css(s.onPrimary),
                     AppColors::css(AppColors::color(s.primary).lighter(115)), disabledGround);
    // Hover darkens this ground where the filled one lightens. Both factors are percentages of the
    // HSV value: lighter(115) takes 200 to 230, and darker(105) takes 210 to 200.
    sheet += QStringLiteral("QPushButton[variant=\"tonal\"] { background: %1; color: %2; border: none; }"
                            "QPushButton[variant=\"tonal\"]:hover { background: %3; }"
                            "QPushButton[variant=\"tonal\"]:disabled { background: %4; }")
                 .arg(AppColors::css(s.secondaryContainer), AppColors::css(s.onSecondaryContainer),
                     AppColors::css(AppColors::color(s.secondaryContainer).darker(105)), disabledGround);
    // The ground is clear, so hover lays a faint tint of the primary colour over whatever is
    // behind, and the disabled state fades the border instead of filling the button.
    sheet += QStringLiteral(
        "QPushButton[variant=\"outlined\"] { background: transparent; color: %1; border: 1px solid %2; }"
        "QPushButton[variant=\"outlined\"]:hover { background: %3; }"
        "QPushButton[variant=\"outlined\"]:disabled { border-color: %4; }")
                 .arg(AppColors::css(s.primary), AppColors::css(s.outline),
                     AppColors::css(AppColors::withOpacity(s.primary, 0.08)), disabledGround);
    // The 12-pixel padding replaces the 24 of the shared rule, because this selector weighs the
    // same and comes later in the sheet.
    sheet += QStringLiteral(
        "QPushButton[variant=\"text\"] { background: transparent; color: %1; border: none; padding: 0 12px; }"
        "QPushButton[variant=\"text\"]:hover { background: %2; }")
                 .arg(AppColors::css(s.primary), AppColors::css(AppColors::withOpacity(s.primary, 0.08)));
    // Icon buttons: a soft round tint under the pointer, never the style's bevelled box (which it
    // also draws around the one that has the focus when a page opens).
    sheet += QStringLiteral(
        "QToolButton[autoRaise=\"true\"] { background: transparent; border: none; border-radius: %1px; }"
        "QToolButton[autoRaise=\"true\"]:hover { background: %2; }"
        "QToolButton[autoRaise=\"true\"]:pressed { background: %3; }")
                 .arg(AppRadii::kIconButton)
                 .arg(AppColors::css(AppColors::withOpacity(s.onSurface, 0.08)),
                     AppColors::css(AppColors::withOpacity(s.onSurface, 0.12)));
    // Scroll bars: a thin rounded handle on a clear track, without the style's arrow buttons.
    sheet += QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; border: none; }"
        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; border: none; }"
        "QScrollBar::handle { background: %1; border-radius: 3px; margin: 2px; }"
        "QScrollBar::handle:vertical { min-height: 32px; }"
        "QScrollBar::handle:horizontal { min-width: 32px; }"
        "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %2; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
                 .arg(AppColors::css(AppColors::withOpacity(s.onSurface, 0.22)),
                     AppColors::css(AppColors::withOpacity(s.onSurface, 0.4)));
    sheet += QStringLiteral(
        "QToolTip { background: %1; color: %2; border: none; border-radius: %3px; padding: 4px 8px; }")
                 .arg(AppColors::css(s.inverseSurface), AppColors::css(s.onInverseSurface))
                 .arg(AppRadii::kTooltip);
    return sheet;
}

void AppTheme::installToolkitTranslations(QApplication& application)
{
    const QString name = QStringLiteral("kestrineToolkitTranslations");
    // The supplement's object name marks the work as done. It is set even when the catalogue is
    // missing, so a later call neither tries again nor repeats the warning.
    if (application.findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly)) {
        return;
    }
    auto* supplement = new ToolkitTextsSupplement(&application);
    supplement->setObjectName(name);
    // Qt asks the translator installed last first. With the supplement installed before the
    // catalogue, the catalogue's own wording wins and the supplement answers only for what it
    // lacks.
    application.installTranslator(supplement);
    // The base module's catalogue alone: it holds every text of the widgets the interface uses.
    auto* translator = new QTranslator(&application);
    // Looks in Qt's translations directory for names such as qtbase_zh_CN.qm, then for less
    // specific ones.
    if (!translator->load(interfaceLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qCWarning(lcTheme) << "Qt's Chinese translations are not installed; its own dialogs stay English";
        delete translator;
        return;
    }
    application.installTranslator(translator);
}

void AppTheme::apply(QApplication& application) const
{
    // The interface is Chinese whatever the process's locale (often C.UTF-8): Qt's own dialogs
    // write their dates and file types in it too. The screens' own numbers and dates are formatted
    // by fixed patterns of their own and do not follow it.
    QLocale::setDefault(interfaceLocale());
    installToolkitTranslations(application);
    // The style comes before the palette, font and sheet so that they are laid over it.
    // QApplication takes ownership of the created style.
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    application.setPalette(palette());
    application.setFont(font());
    application.setStyleSheet(styleSheet());
    MaterialIcons::ensureFontsLoaded();
}

} // namespace kestrine
