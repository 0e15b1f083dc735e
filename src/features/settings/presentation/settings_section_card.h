#pragma once

#include "core/design_system/widgets/app_card.h"

class QLabel;
class QVBoxLayout;

namespace kestrine {

// One section of the settings page: a rounded card with a title (and an icon before it when
// given) over the section's content.
class SettingsSectionCard : public AppCard {
    Q_OBJECT
public:
    explicit SettingsSectionCard(const QString& title, char16_t glyph = 0, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SettingsSectionCard)

    // Where the section puts its content, below the title.
    QVBoxLayout* body() const { return _body; }
    QLabel* titleLabel() const { return _title; }

private:
    QVBoxLayout* _body = nullptr;
    QLabel* _title = nullptr;
};

} // namespace kestrine
