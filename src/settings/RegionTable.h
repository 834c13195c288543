#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "settings/NumberBounds.h"

namespace veltrane {

// One delivery region: the short province name the region box shows, the JD
// stock service's area code and the Tmall area id (an administrative division
// code of a district of the province's capital). UTF-8 constants.
struct RegionRow {
  const char* provinceName;
  const char* jdAreaCode;
  const char* tmallAreaId;
};

inline constexpr std::size_t kRegionCount = 31;

// Row i (1-based, the region index) is item i - 1 of the region box.
inline constexpr std::array<RegionRow, kRegionCount> kRegionTable = {{
    {"北京", "1_72_2799_0", "110101"},         {"上海", "2_2815_51975_0", "310101"},
    {"重庆", "4_113_9786_0", "500101"},        {"天津", "3_51035_55896_0", "120101"},
    {"河北", "5_142_143_5008", "130102"},      {"山西", "6_303_304_36864", "140105"},
    {"吉林", "9_639_640_39035", "220102"},     {"黑龙", "10_727_728_10680", "230102"},
    {"河南", "7_412_415_47057", "410102"},     {"辽宁", "8_560_567_52113", "210102"},
    {"内蒙", "11_799_801_32705", "150102"},    {"江苏", "12_904_905_50596", "320102"},
    {"山东", "13_2900_2908_25810", "370102"},  {"安徽", "14_1151_1153_19348", "340102"},
    {"浙江", "15_1158_1224_46473", "330102"},  {"福建", "16_1303_1305_48922", "350102"},
    {"湖北", "17_1432_1435_45254", "420102"},  {"湖南", "18_1482_1485_49015", "430102"},
    {"广东", "19_1601_3633_0", "440103"},      {"广西", "20_3168_3169_12663", "450102"},
    {"江西", "21_1827_1828_40900", "360102"},  {"四川", "22_2103_2105_28036", "510104"},
    {"海南", "23_3690_3693_53695", "460105"},  {"贵州", "24_2144_2145_21158", "520102"},
    {"云南", "25_4108_6823_11403", "530102"},  {"西藏", "26_3970_3972_12233", "540102"},
    {"陕西", "27_2376_50230_53672", "610102"}, {"甘肃", "28_2487_59294_59295", "620102"},
    {"青海", "29_2580_21654_52769", "630102"}, {"宁夏", "30_2628_21651_51877", "640104"},
    {"新疆", "31_2652_36685_52685", "650102"},
}};

// The rows of the region box, 0-based.
inline constexpr NumberBounds kRegionRowBounds = {0, static_cast<int>(kRegionCount) - 1};

// The 0-based region row for a province (UTF-8): the short name the box
// shows (黑龙), the name in common use (黑龙江) or the official one
// (黑龙江省, 广西壮族自治区), or its row number 1 to 31 as the user counts
// them; nullopt for anything else.
[[nodiscard]] std::optional<int> RegionRowFromArgument(std::string_view text);

}  // namespace veltrane
