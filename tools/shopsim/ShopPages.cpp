/*
 * Builds the item pages and JSONP answers from an item's state, as strings with no other effect.
 * Text is put together in UTF-8 and brought into its final byte form as the last step: GBK for
 * item pages unless utf8Page is set, ASCII escapes for the stock answer, and unchanged UTF-8 for
 * the chat answer. Flags and optional fields in the state add, drop or replace single parts of the
 * output.
 */
#include "shopsim/ShopPages.h"

#include <algorithm>
#include <cstdio>

#include "text/Encoding.h"

namespace veltrane {
namespace {

// Quotes and backslashes get a backslash, and line breaks are dropped because a plain JavaScript
// string cannot span lines: it's becomes 'it\'s'.
std::string JsSingleQuoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    if (c == '\n' || c == '\r') continue;
    out += c;
  }
  return out + "'";
}

std::string JdTitle(const JdItemState& item) {
  return item.title.empty() ? item.name + "【行情 报价 价格 评测】-京东" : item.title;
}

// An explicit stockDesc wins over the inStock wording, so the text can be made to disagree with
// the StockState number sent beside it.
std::string JdStockDesc(const JdItemState& item) {
  if (!item.stockDesc.empty()) return item.stockDesc;
  return item.inStock ? "<strong>有货</strong>，下单后立即发货"
                      : "<strong>无货</strong>，此商品暂时售完";
}

// A number when the value is one, else a JSON string, as the shop writes ids.
std::string JsonNumberOrText(std::string_view value) {
  return IsDigits(value) ? std::string(value) : JsonQuoted(value);
}

// `json` inside `depth` arrays.
std::string Nested(const std::string& json, int depth) {
  // A negative depth counts as 0; cast directly to size_t it would become a huge length. Depth 2
  // turns "x" into [["x"]].
  const auto n = static_cast<std::size_t>(std::max(depth, 0));
  return std::string(n, '[') + json + std::string(n, ']');
}

}  // namespace

bool IsDigits(std::string_view text) {
  // Empty text is not a number, so JsonNumberOrText writes "" for an empty id instead of leaving a
  // gap after the colon.
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string JsonQuoted(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    // Where char is signed, bytes of multi-byte characters are negative and would pass the control
    // test below, so the comparison uses the unsigned value.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// ASCII, including quotes and backslashes, passes through untouched, so this can run over finished
// JSON. One character may give two escapes, since those above U+FFFF take two UTF-16 units.
std::string EscapeNonAscii(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      out += utf8[i++];
      continue;
    }
    // The whole character goes to the converter at once; its bytes converted one by one would not
    // form valid UTF-8.
    size_t length = Utf8CharLength(utf8.substr(i));
    if (length == 0) length = 1;  // a stray byte becomes U+FFFD below
    for (const char16_t unit : Utf16FromUtf8(utf8.substr(i, length))) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
      out += escape;
    }
    i += length;
  }
  return out;
}

std::string JdItemPage(std::string_view id, const JdItemState& item) {
  const std::string idText(id);
  std::string page;
  page += "<!DOCTYPE HTML>\n<html lang=\"zh-CN\">\n<head>\n";
  // The charset tag is written only when the bytes really become GBK at the end of this method.
  if (!item.utf8Page)
    page += "    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />\n";
  page += "    <title>" + JdTitle(item) + "</title>\n";
  page += "    <meta name=\"keywords\" content=\"" + item.name + "\" />\n";
  page += "    <script>\n        var pageConfig = {\n            compatible: true,\n";
  page += "            product: {\n";
  // An id of digits stands bare, while other text is written as a quoted string so that the script
  // still parses.
  page += "                skuid: " + JsonNumberOrText(idText) + ",\n";
  page += "                name: " + JsSingleQuoted(item.name) + ",\n";
  page += "                skuMarkJson: {\"pg\":false},\n";
  page += "                cat: [" + item.category + "],\n";
  page += "                venderId:" + JsonNumberOrText(item.venderId) + ",\n";
  page += "                shopId:'" + item.venderId + "',\n";
  page += "            }\n        };\n    </script>\n</head>\n<body>\n";
  page += "<div class=\"sku-name\">" + item.name + "</div>\n";
  if (item.offShelf) page += "<div class=\"itemover-tip\">该商品已下柜，欢迎挑选其他商品！</div>\n";
  page += "</body>\n</html>\n";
  // Conversion waits until the page is complete, so the fixed Chinese text and the item's own text
  // end up in the same encoding.
  return item.utf8Page ? page : GbkFromUtf8(page);
}

// The same vender value fills shopId and venderId. The seller name goes out as UTF-8, without the
// escaping that the stock answer applies.
std::string JdChatAnswer(std::string_view callback, const JdItemState& item) {
  const std::string vender = JsonNumberOrText(item.venderId);
  std::string json = "{\"code\":1,\"hasChat\":true,\"chatDomain\":\"chat.jd.com\",\"rank3\":0,";
  json += "\"seller\":\"京东自营\",\"shopId\":" + vender + ",\"venderId\":" + vender;
  json += ",\"entryId\":\"jd_sdk_item\"}";
  return std::string(callback) + "(" + json + ");";
}

std::string JdStockAnswer(std::string_view callback, std::string_view id, std::string_view area,
                          const JdItemState& item) {
  const std::string idJson = JsonNumberOrText(id);
  std::string json = "{\"stock\":{\"skuId\":" + idJson + ",\"realSkuId\":" + idJson;
  json += ",\"area\":" + JsonQuoted(area);
  // The number and the name change together with inStock, as does isPurchase further down.
  json += item.inStock ? ",\"StockState\":33,\"StockStateName\":\"现货\""
                       : ",\"StockState\":34,\"StockStateName\":\"无货\"";
  json += ",\"stockDesc\":" + JsonQuoted(JdStockDesc(item));
  // The shop sometimes sends a field whose value is a lone escaped quote;
  // the probe has to repair that before the text parses.
  if (item.brokenQuoteField) json += ",\"ext\":\"\\\"";
  json += ",\"jdPrice\":{\"id\":" + JsonQuoted(id) + ",\"p\":" + JsonQuoted(item.price);
  // A price of "-1" is still sent as "p", but "op" is left out.
  if (item.price != "-1") json += ",\"op\":" + JsonQuoted(item.price);
  json += "},\"serviceInfo\":" +
          JsonQuoted("由<span class='hl_red'>" + item.shipper + "</span>发货, 并提供售后服务. ");
  json += ",\"isPurchase\":" + std::string(item.inStock ? "true" : "false");
  json += "},\"choseSuit\":[]}";
  // Escaping comes last so that it covers every field, whatever its source. It also leaves the
  // lone escaped quote of brokenQuoteField as it is.
  return std::string(callback) + "(" + EscapeNonAscii(json) + ")";
}

std::string TmallItemPage(std::string_view id, const TmallItemState& item) {
  std::string data = "{\r\n  \"item\": {\r\n    \"itemId\": " + JsonQuoted(id) +
                     ",\r\n    \"title\": " + Nested(JsonQuoted(item.title), item.titleNesting) +
                     "\r\n  },\r\n\r\n";
  data += "  \"trade\": {\r\n    \"buyEnable\": \"true\"";
  // startTime and, further down, price are left out entirely when unset, rather than sent as null
  // or empty.
  if (item.startTimeMs) data += ",\r\n    \"startTime\": " + std::to_string(*item.startTimeMs);
  data += "\r\n  },\r\n\r\n  \r\n";
  data += "  \"skuCore\": {\r\n    \"sku2info\": {\r\n      \"0\": {\r\n";
  data += "        \"quantity\": " + std::to_string(item.quantity);
  if (!item.price.empty())
    data += ",\r\n        \"price\": {\"priceText\": " + JsonQuoted(item.price) + "}";
  data += "\r\n      }\r\n    }\r\n  }\r\n}";

  std::string page = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n";
  if (!item.utf8Page) page += "<meta charset=\"gbk\">\r\n";
  page += "<title>" + item.title + "-tmall.com天猫</title>\r\n</head>\r\n<body>\r\n";
  page += "<div id=\"s-title\">" + item.title + "</div>\r\n";
  if (item.offShelf) page += "<div class=\"sold-out\">此商品已下架</div>\r\n";
  page += "<script>\r\nvar _DATA_Mdskip =  " + data + "\r\n\r\n</script> \r\n";
  page += "</body>\r\n</html>\r\n";
  return item.utf8Page ? page : GbkFromUtf8(page);
}

}  // namespace veltrane
