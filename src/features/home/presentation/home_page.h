#pragma once

#include "core/navigation/page_context.h"

#include <QWidget>

namespace kestrine {

class MaterialCenterTab;

// The home tab ("/home"): the material centre on the warm page ground.
class HomePage final : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(PageContext context, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(HomePage)

    MaterialCenterTab* materialCenter() const { return _centre; }

private:
    MaterialCenterTab* _centre = nullptr;
};

} // namespace kestrine
