// libFuzzer target: any bytes as a path (text and wide form) through the read
// and create walks and the editing operations on a small document.
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined \
//     -fno-sanitize-recover=all -Isrc fuzz/json/JsonPath_fuzz.cpp \
//     $(ls src/json/*.cpp | grep -v Script) src/text/Encoding.cpp \
//     src/text/IconvHandle.cpp -o /tmp/json_path_fuzz
//   /tmp/json_path_fuzz -max_total_time=60 -max_len=256
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/JsonDocument.h"

namespace {
constexpr const char* kDocument =
    R"({"stock":{"stockDesc":"有货","jdPrice":{"p":"59.90"}},"skuInfos":[{"unionUrl":"u"}],)"
    R"("a.b":[1,2.5,true,null,"s",{"k":[[]]}],"o":{"x":1,"y":{"z":"w"}}})";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t op = data[0];
  std::string_view path(reinterpret_cast<const char*>(data + 1), size - 1);
  using veltrane::JsonDocument;
  using veltrane::JsonNode;

  JsonDocument doc;
  if (!doc.Parse(kDocument)) __builtin_trap();
  int type = doc.GetType(path);
  if (type < -1 || type > 6) __builtin_trap();
  bool exists = doc.Exists(path);
  if (exists && type == -1) __builtin_trap();
  (void)doc.GetText(path);
  (void)doc.GetTextW(path);
  (void)doc.GetInt(path);
  (void)doc.GetDouble(path);
  (void)doc.ToJson(path, (op & 1) != 0, (op & 2) != 0);
  std::vector<std::string> keys;
  (void)doc.GetKeys(path, keys);
  (void)doc.SortMembers(path, (op & 4) != 0, (op & 8) != 0);

  switch (op % 8) {
    case 0:
      (void)doc.GetNode(path);
      break;
    case 1:
      (void)doc.SetText(path, "v");
      break;
    case 2:
      (void)doc.RemoveMember(path, "x");
      break;
    case 3:
      (void)doc.SetElementFrom(path, op % 5, doc.GetNode("o"));
      break;
    case 4:
      (void)doc.Merge(path, R"({"x":{"y":2},"n":[1]})", 1, true);
      break;
    case 5:
      (void)doc.AddMember(path, "k", op % 8);
      break;
    case 6:
      (void)doc.GetNodeW(path);
      break;
    default:
      (void)doc.Clone(path);
      break;
  }
  (void)doc.ToJson();
  return 0;
}
