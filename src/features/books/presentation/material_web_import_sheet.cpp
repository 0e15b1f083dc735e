/*
 * Builds the content of the import sheet: a title, an explanation, the address cut to two lines,
 * and two buttons. The buttons do no work of their own; each closes the sheet with a result code,
 * and the page that awaits the sheet does the copying or importing. Everything is laid out once in
 * the constructor, so nothing here changes while the sheet is open.
 */
#include "features/books/presentation/material_web_import_sheet.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_radii.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/styled_label.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kWebSheetTitle = QStringLiteral("导入到笔记库");
const QString kWebSheetText
    = QStringLiteral("将抓取当前网页内容（含图片）并导入为笔记，可在「全部笔记」中阅读和批注。");
const QString kWebSheetCopy = QStringLiteral("复制网址");
const QString kWebSheetImport = QStringLiteral("导入笔记");

// The address in at most two lines of `width`, the second cut with an ellipsis.
QString webSheetTwoLines(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString shown;
    for (int line = 0; line < 2; ++line) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid()) {
            break;
        }
        // The width decides where the line breaks, so it has to be set before the line's start and
        // length are read.
        textLine.setLineWidth(width);
        const QString part = text.mid(textLine.textStart(), textLine.textLength());
        if (line == 1) {
            // The second line takes all the text that is left, not only what fits: elidedText then
            // has something to cut, and the ellipsis shows that the address goes on.
            const QString rest = text.mid(textLine.textStart());
            shown += QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
        } else {
            // The line break is added before it is known whether a second line follows; trimmed()
            // takes it off again when none does.
            shown += part + QLatin1Char('\n');
        }
    }
    layout.endLayout();
    return shown.trimmed();
}

} // namespace

MaterialWebImportSheet::MaterialWebImportSheet(const QString& address, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("materialWebImportSheet"));
    const ColorScheme& scheme = ColorScheme::light();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(12);
    column->addWidget(styledLabel(kWebSheetTitle, AppTypography::Role::TitleMedium, scheme.onSurface, this));
    QLabel* text = styledLabel(kWebSheetText, AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, this);
    text->setWordWrap(true);
    column->addWidget(text);

    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("materialWebAddressBox"));
    // The selector by object name keeps the background and the radius on this frame; without it
    // the label inside would get them too.
    box->setStyleSheet(QStringLiteral("#materialWebAddressBox { background: %1; border-radius: %2px; }")
                           .arg(QColor::fromRgba(scheme.surfaceContainerHigh).name(QColor::HexArgb))
                           .arg(AppRadii::kInput));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 10, 12, 10);
    QLabel* shown = styledLabel(QString(), AppTypography::Role::BodySmall, scheme.onSurfaceVariant, box);
    shown->setObjectName(QStringLiteral("materialWebAddress"));
    // The label's own font is passed, so the text is measured as it will be drawn. The label has
    // no final size yet, so a fixed width of 480 stands in.
    shown->setText(webSheetTwoLines(address, shown->font(), 480));
    shown->setToolTip(address);
    boxLayout->addWidget(shown);
    column->addWidget(box);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    auto* copy = new QPushButton(kWebSheetCopy, this);
    copy->setObjectName(QStringLiteral("materialWebCopy"));
    setButtonVariant(copy, ButtonVariant::Outlined);
    auto* import = new QPushButton(kWebSheetImport, this);
    import->setObjectName(QStringLiteral("materialWebImport"));
    setButtonVariant(import, ButtonVariant::Filled);
    buttons->addWidget(copy, 1);
    buttons->addWidget(import, 1);
    column->addLayout(buttons);
    // The result reaches the awaiting page as an optional int. kCopyAddress is 0, so the page must
    // ask whether there is a value, not whether it is non-zero.
    connect(copy, &QPushButton::clicked, this, [this] { OverlayHost::close(this, kCopyAddress); });
    connect(import, &QPushButton::clicked, this, [this] { OverlayHost::close(this, kImport); });
}

} // namespace kestrine
