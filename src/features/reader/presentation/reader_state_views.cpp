/*
 * Builds the screens shown in place of the text: a spinner, a message, and a retry button or a
 * message under an app bar. The two with a bar start from a centred box without a parent, which
 * `readerUnderBar` then adopts, so that the whole view hangs from the parent the caller gave.
 */
#include "features/reader/presentation/reader_state_views.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/button_variant.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/page_app_bar.h"
#include "shared/widgets/plain_label.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

QWidget* readerUnderBar(QWidget* content, Navigator* navigator, QWidget* parent)
{
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PageAppBar(QString(), navigator, view));
    content->setParent(view);
    // The stretch gives the content all the height that the bar does not take.
    column->addWidget(content, 1);
    return view;
}

} // namespace

QWidget* readerSpinnerView(QWidget* parent)
{
    return centeredBox(new BusySpinner(36, 4, AppColors::color(ColorScheme::light().primary)), parent);
}

QWidget* readerMessageView(const QString& message, QWidget* parent)
{
    QLabel* label = plainLabel(message, AppTypography::Role::BodyLarge, ColorScheme::light().onSurface, nullptr);
    label->setObjectName(QStringLiteral("readerMessage"));
    label->setAlignment(Qt::AlignCenter);
    return centeredBox(label, parent);
}

QWidget* readerRetryView(const QString& label, Navigator* navigator, std::function<void()> onPressed, QWidget* parent)
{
    auto* button = new QPushButton(label);
    button->setObjectName(QStringLiteral("readerRetry"));
    setButtonVariant(button, ButtonVariant::Text);
    // The button is also the context object, so the connection and the callback moved into it end
    // with the button. `onPressed` must hold a function: calling an empty one throws.
    QObject::connect(button, &QPushButton::clicked, button, [onPressed = std::move(onPressed)]() { onPressed(); });
    return readerUnderBar(centeredBox(button, nullptr), navigator, parent);
}

QWidget* readerNoticeView(const QString& message, Navigator* navigator, QWidget* parent)
{
    return readerUnderBar(readerMessageView(message, nullptr), navigator, parent);
}

} // namespace kestrine
