#pragma once

#include <toml++/toml.h>

#include <optional>

#include "settings/NumberBounds.h"

namespace veltrane {

// What ParseBoundedNumber is to a box's text, for the TOML files: a TOML
// integer within `bounds`, or nullopt for any other node (a text, a
// fraction, a flag, a number out of bounds). Plain code, any thread.
[[nodiscard]] inline std::optional<int> BoundedTomlInteger(const toml::node& node,
                                                           NumberBounds bounds) {
  const auto* number = node.as_integer();
  if (number == nullptr || !bounds.Holds(number->get())) return std::nullopt;
  return static_cast<int>(number->get());
}

}  // namespace veltrane
