#pragma once

#include <Qt>

namespace lanternfold::test {

// Short names of the modifiers, for tables of key cases.
inline constexpr auto none = Qt::NoModifier;
inline constexpr auto shift = Qt::ShiftModifier;
inline constexpr auto ctrl = Qt::ControlModifier;
inline constexpr auto alt = Qt::AltModifier;
inline constexpr auto keypad = Qt::KeypadModifier;

}  // namespace lanternfold::test
