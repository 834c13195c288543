#include "settings/RegionTable.h"

namespace veltrane {

namespace {

// What users type besides the box's short names: the name in common use
// (黑龙江, 内蒙古) and the official one (北京市, 广西壮族自治区), row by row.
constexpr std::array<std::array<std::string_view, 2>, kRegionCount> kOtherNames = {{
    {"北京", "北京市"},           {"上海", "上海市"},         {"重庆", "重庆市"},
    {"天津", "天津市"},           {"河北", "河北省"},         {"山西", "山西省"},
    {"吉林", "吉林省"},           {"黑龙江", "黑龙江省"},     {"河南", "河南省"},
    {"辽宁", "辽宁省"},           {"内蒙古", "内蒙古自治区"}, {"江苏", "江苏省"},
    {"山东", "山东省"},           {"安徽", "安徽省"},         {"浙江", "浙江省"},
    {"福建", "福建省"},           {"湖北", "湖北省"},         {"湖南", "湖南省"},
    {"广东", "广东省"},           {"广西", "广西壮族自治区"}, {"江西", "江西省"},
    {"四川", "四川省"},           {"海南", "海南省"},         {"贵州", "贵州省"},
    {"云南", "云南省"},           {"西藏", "西藏自治区"},     {"陕西", "陕西省"},
    {"甘肃", "甘肃省"},           {"青海", "青海省"},         {"宁夏", "宁夏回族自治区"},
    {"新疆", "新疆维吾尔自治区"},
}};

}  // namespace

std::optional<int> RegionRowFromArgument(std::string_view text) {
  for (std::size_t i = 0; i < kRegionTable.size(); ++i) {
    if (text == kRegionTable[i].provinceName || text == kOtherNames[i][0] ||
        text == kOtherNames[i][1])
      return static_cast<int>(i);
  }
  // Two digits at most: "031" is no row a user counts to.
  if (text.size() > 2) return std::nullopt;
  const std::optional<int> row =
      ParseBoundedNumber(text, {kRegionRowBounds.low + 1, kRegionRowBounds.high + 1});
  if (!row) return std::nullopt;
  return *row - 1;
}

}  // namespace veltrane
