#include "settings/TomlSyntaxError.h"

namespace veltrane {

std::string TomlSyntaxError(const toml::source_position& at) {
  std::string where;
  if (at.line > 0) {
    where = "line " + std::to_string(at.line);
    if (at.column > 0) where += ", column " + std::to_string(at.column);
    where += ": ";
  }
  return where +
         "not valid TOML here (texts are quoted, lists and tables closed, one key = value a line)";
}

}  // namespace veltrane
