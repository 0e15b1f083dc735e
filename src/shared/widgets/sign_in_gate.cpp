/*
 * Shows one of four pages in a stacked layout: a spinner, an error line, a sign-in prompt or the
 * content given to setContent(). No separate state is stored: showState() picks the current page,
 * and state() works the answer out by comparing that page's pointer. The sign-in button only emits
 * a signal, so the owner must sign in and then choose the next state.
 */
#include "shared/widgets/sign_in_gate.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/button_variant.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/error_line.h"
#include "shared/widgets/styled_label.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>

namespace kestrine {

namespace {

constexpr char16_t kSignInGateLoginIcon = 0xea77;

} // namespace

SignInGate::SignInGate(const SignInPrompt& prompt, QWidget* parent)
    : QWidget(parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    _stack = new QStackedLayout(this);
    _loading = centeredColumn({ new BusySpinner(36, 4, AppColors::color(scheme.primary)) }, this);
    // The first widget added to a stacked layout becomes current, so a new gate starts in
    // SessionLoading.
    _stack->addWidget(_loading);
    _failureLine = new ErrorLine();
    _failureLine->setObjectName(QStringLiteral("sessionFailure"));
    _failure = centeredColumn({ _failureLine }, this);
    _stack->addWidget(_failure);

    _loginButton = new QPushButton(prompt.button);
    _loginButton->setObjectName(QStringLiteral("signInButton"));
    _loginButton->setIcon(
        MaterialIcons::icon({ kSignInGateLoginIcon, IconStyle::Filled }, AppColors::color(scheme.onPrimary)));
    _loginButton->setMinimumHeight(40);
    _loginButton->setCursor(Qt::PointingHandCursor);
    setButtonVariant(_loginButton, ButtonVariant::Filled);
    connect(_loginButton, &QPushButton::clicked, this, &SignInGate::signInRequested);
    _prompt = centeredColumn(
        { iconLabel(prompt.icon, prompt.iconSize, prompt.iconColor, nullptr),
            styledLabel(prompt.title, AppTypography::Role::TitleMedium, scheme.onSurface, nullptr),
            styledLabel(prompt.hint, AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, nullptr), _loginButton },
        this);
    _stack->addWidget(_prompt);
}

void SignInGate::setContent(QWidget* content)
{
    // Old content leaves the stack first and is deleted later, so events still being handled by it
    // can finish.
    if (_content) {
        _stack->removeWidget(_content);
        _content->deleteLater();
    }
    _content = content;
    // Adding a page does not bring it forward: showState(State::Content) has to follow before the
    // new content is seen.
    _stack->addWidget(_content);
}

void SignInGate::showState(State state)
{
    switch (state) {
    case State::SessionLoading:
        _stack->setCurrentWidget(_loading);
        break;
    case State::SessionFailed:
        _stack->setCurrentWidget(_failure);
        break;
    case State::LoginPrompt:
        _stack->setCurrentWidget(_prompt);
        break;
    case State::Content:
        // Before setContent() there is no page to show, so the request leaves the present page up
        // and state() keeps reporting that one.
        if (_content) {
            _stack->setCurrentWidget(_content);
        }
        break;
    }
}

void SignInGate::showFailure(const QString& text)
{
    // Set before the switch, so the page does not come up with an earlier message. Calling
    // showState(State::SessionFailed) directly shows whatever text was set last.
    _failureLine->setText(text);
    showState(State::SessionFailed);
}

SignInGate::State SignInGate::state() const
{
    QWidget* current = _stack->currentWidget();
    if (current == _loading) {
        return State::SessionLoading;
    }
    if (current == _failure) {
        return State::SessionFailed;
    }
    // Whatever is not one of the three built-in pages counts as content; the stack is never empty,
    // as the constructor adds those three.
    return current == _prompt ? State::LoginPrompt : State::Content;
}

QString SignInGate::stateName() const
{
    switch (state()) {
    case State::SessionLoading:
        return QStringLiteral("sessionLoading");
    case State::SessionFailed:
        return QStringLiteral("sessionFailed");
    case State::LoginPrompt:
        return QStringLiteral("loginPrompt");
    // Leaves the switch for the shared return below, which also gives the function a value on
    // every path.
    case State::Content:
        break;
    }
    return QStringLiteral("content");
}

QString SignInGate::failureText() const
{
    // Nothing here clears the text when another page comes up, so it can be that of an earlier
    // failure; state() tells whether it is on show.
    return _failureLine->text();
}

} // namespace kestrine
