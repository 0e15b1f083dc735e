#pragma once

#include <QtGlobal>

#include <array>

// The colours that only the notebook screens use.
namespace kestrine::notebooks_style {

// The cover colours a notebook can take (ARGB); the chosen one is stored with the notebook.
inline constexpr std::array<qint64, 4> kCoverColors { 0xFFCFE3D5, 0xFFF4E2A3, 0xFFC9DDF0, 0xFFDED3EC };

} // namespace kestrine::notebooks_style
