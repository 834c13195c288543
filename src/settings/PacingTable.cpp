#include <cmath>
#include <string_view>

#include "settings/NearestName.h"
#include "settings/OneLine.h"
#include "settings/PacingSettings.h"
#include "settings/SettingsTables.h"

namespace veltrane {
namespace {

bool ReadProxies(const std::string& where, const toml::node& node, std::vector<std::string>& out,
                 std::string& error) {
  const toml::array* list = node.as_array();
  if (list == nullptr) {
    error = where + ": Proxies must be a list of quoted addresses";
    return false;
  }
  if (list->size() > kMostProxies) {
    error = where + ": Proxies may name at most " + std::to_string(kMostProxies) + " proxies";
    return false;
  }
  out.clear();
  for (std::size_t i = 0; i < list->size(); ++i) {
    const std::optional<std::string> address = (*list)[i].value<std::string>();
    // The address is not quoted back: it may hold a password.
    if (!(*list)[i].is_string() || !address || !IsProxyAddress(*address)) {
      error = where + ": proxy " + std::to_string(i + 1) +
              " of Proxies must be an http://, https://, socks5:// or socks5h:// address with a "
              "host and no path";
      return false;
    }
    out.push_back(*address);
  }
  return true;
}

bool ReadShopPacing(const std::string& path, const std::string& shop, const toml::node& node,
                    ShopPacing& out, std::string& error) {
  const toml::table* table = node.as_table();
  if (table == nullptr) {
    error = SettingsWhere(path, node.source()) + ": pacing." + shop + " must be a table";
    return false;
  }
  for (const auto& [key, value] : *table) {
    const std::string name(key.str());
    const std::string where = SettingsWhere(path, key.source());
    if (name == "MaxRequestsPerSecond") {
      const std::optional<double> rate = value.value<double>();
      if (!(value.is_integer() || value.is_floating_point()) || !rate || !std::isfinite(*rate) ||
          *rate < 0 || *rate > kMostRequestsPerSecond) {
        error = where + ": MaxRequestsPerSecond must be a number from 0 (no limit) to " +
                std::to_string(static_cast<int>(kMostRequestsPerSecond));
        return false;
      }
      out.maxRequestsPerSecond = *rate;
    } else if (name == "Proxies") {
      if (!ReadProxies(where, value, out.proxies, error)) return false;
    } else {
      error = where + ": unknown key \"" + OneLine(name) + "\" in [pacing." + shop + "]" +
              DidYouMean(name, {"MaxRequestsPerSecond", "Proxies"});
      return false;
    }
  }
  return true;
}

}  // namespace

bool ReadPacingTable(const std::string& path, const toml::node& node, PacingSettings& out,
                     std::string& error) {
  const toml::table* table = node.as_table();
  if (table == nullptr) {
    error = SettingsWhere(path, node.source()) + ": pacing must be a table";
    return false;
  }
  for (const auto& [key, value] : *table) {
    const std::string name(key.str());
    const std::string where = SettingsWhere(path, key.source());
    if (name == "jd") {
      if (!ReadShopPacing(path, name, value, out.jd, error)) return false;
    } else if (name == "tmall") {
      if (!ReadShopPacing(path, name, value, out.tmall, error)) return false;
    } else if (name == "PauseJitterPercent") {
      const std::optional<std::int64_t> percent = value.value<std::int64_t>();
      if (!value.is_integer() || !percent || *percent < 0 || *percent > 100) {
        error = where + ": PauseJitterPercent must be a whole number from 0 to 100";
        return false;
      }
      out.pauseJitterPercent = *percent;
    } else {
      error = where + ": unknown key \"" + OneLine(name) + "\" in [pacing]" +
              DidYouMean(name, {"jd", "tmall", "PauseJitterPercent"});
      return false;
    }
  }
  return true;
}

}  // namespace veltrane
