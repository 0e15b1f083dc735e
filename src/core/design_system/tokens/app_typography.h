#pragma once

#include <QFont>
#include <QStringList>

namespace kestrine {

// The text styles of the interface. Sizes are logical pixels.
class AppTypography final {
public:
    AppTypography() = delete;

    enum class Role {
        HeadlineMedium,
        HeadlineSmall,
        TitleLarge,
        TitleMedium,
        TitleSmall,
        BodyLarge,
        BodyMedium,
        BodySmall,
        LabelLarge,
        LabelMedium,
        LabelSmall,
    };

    // The interface's faces, in order: a Latin face ("DejaVu Sans" on Linux, "Segoe UI" on
    // Windows), then the CJK chain for what it lacks ("Noto Sans SC" is installed on Linux under the
    // family name "Noto Sans CJK SC"; "Microsoft YaHei" is the Windows one).
    static const QStringList& fontFamilies();
    // Code: a monospaced face first, then the CJK chain for Chinese in comments and strings.
    static const QStringList& monospaceFamilies();

    static QFont font(Role role);
    // The application's default font (body medium).
    static QFont defaultFont() { return font(Role::BodyMedium); }
    static int pixelSize(Role role);
};

} // namespace kestrine
