/*
 * Makes the labels, inputs and notes of the settings forms, so that they share fonts, colours and
 * outline. Each function returns a new widget owned by the parent passed in; the secret field is
 * the plain text field with restrictions added on top.
 */
#include "features/settings/presentation/settings_fields.h"

#include "core/design_system/tokens/app_typography.h"
#include "features/settings/presentation/settings_style.h"

#include <QLabel>
#include <QLineEdit>

namespace kestrine {

QLabel* settingsFieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(AppTypography::font(AppTypography::Role::LabelLarge));
    return label;
}

QLineEdit* settingsTextField(const QString& hint, const QString& objectName, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setStyleSheet(settings_style::fieldStyleSheet());
    return field;
}

QLineEdit* settingsSecretField(const QString& hint, const QString& objectName, QWidget* parent)
{
    QLineEdit* field = settingsTextField(hint, objectName, parent);
    field->setEchoMode(QLineEdit::Password);
    // This call replaces the whole set of hints, so each one needed has to be named here.
    field->setInputMethodHints(
        Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    return field;
}

QLabel* settingsNote(const QString& text, QWidget* parent)
{
    auto* note = new QLabel(text, parent);
    note->setWordWrap(true);
    note->setFont(AppTypography::font(AppTypography::Role::BodySmall));
    // Changes one role in a copy of the palette, so the other colours stay as they were.
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, settings_style::muted());
    note->setPalette(palette);
    return note;
}

} // namespace kestrine
