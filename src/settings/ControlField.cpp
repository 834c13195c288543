/*
 * Looks up rows of kControlFields by either of their two key names and words a number field's
 * expected range.
 */
#include "settings/ControlField.h"

namespace veltrane {
namespace {

// `name` picks the key column to search; rows with nullptr there are skipped, as a null pointer
// cannot be compared as text.
const ControlField* FieldWith(const char* ControlField::*name, std::string_view key) {
  for (const ControlField& field : kControlFields)
    if (field.*name != nullptr && key == field.*name) return &field;
  return nullptr;
}

}  // namespace

std::string NumberField::Expected() const {
  return std::string(meaning) + " (" + bounds.Text() + ")";
}

const ControlField* FieldWithStateKey(std::string_view key) {
  return FieldWith(&ControlField::stateKey, key);
}

const ControlField* FieldWithWatchKey(std::string_view key) {
  return FieldWith(&ControlField::watchKey, key);
}

}  // namespace veltrane
