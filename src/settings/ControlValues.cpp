/*
 * Merges two sets of control values by walking kControlFields, so a member without a row there
 * would keep its `base` value.
 */
#include "settings/ControlValues.h"

#include "settings/ControlField.h"

namespace veltrane {

ControlValues OverlayControlValues(const ControlValues& base, const ControlValues& over) {
  ControlValues out = base;
  for (const ControlField& field : kControlFields)
    std::visit(
        [&](const auto& kind) {
          // Tests presence, not truth: a given false or empty list still wins.
          if (over.*kind.member) out.*kind.member = over.*kind.member;
        },
        field.kind);
  return out;
}

}  // namespace veltrane
