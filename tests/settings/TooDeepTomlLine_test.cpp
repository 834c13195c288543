#include "settings/TooDeepTomlLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrane {
namespace {

// "a.a. ... .a": a key of `parts` parts.
std::string DottedKey(int parts) {
  std::string key = "a";
  for (int i = 1; i < parts; ++i) key += ".a";
  return key;
}

std::string Repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct Case {
  const char* name;
  std::string text;
  std::size_t line;  // the line refused, or 0
};

// Each row that hides a deep key behind a string or comment puts the key on
// the line after it: refused there when the scanner reads the string as TOML
// does, let through (0, or a later line) when it does not.
TEST(TooDeepTomlLine, FollowsStringsAndCommentsAsTomlDoes) {
  const std::string deep = DottedKey(100000);
  const std::string deepKey = deep + " = 1\n";
  const std::vector<Case> cases = {
      // Files that talked a line-by-line guard around.
      {"\"\"\" in a comment after a value", "JdItemHost = \"x\"  # \"\"\"\n" + deepKey, 2},
      {"\"\"\" inside a one-line literal string", "PromoAccountPin = '''\"\"\"'''\n" + deepKey, 2},
      {"\"\"\" in a comment line, then a table", "# \"\"\"\n[" + deep + "]\n", 2},

      // Basic strings: escapes, and marks that are text.
      {"basic with escaped quotes", "x = \"a \\\"\\\"\\\" b\"\n" + deepKey, 2},
      {"basic holding ''' and #", "x = \"''' # [[[[[\"\n" + deepKey, 2},
      {"basic ending in an escaped backslash", "x = \"a\\\\\"  # '''\n" + deepKey, 2},
      {"basic with a \\u escape of a quote", "x = \"\\u0022\"  # \"\"\"\n" + deepKey, 2},
      {"empty basic", "x = \"\"\n" + deepKey, 2},
      {"empty basic at the end", "x = \"\"", 0},
      {"basic holding dots", "x = \"a.b.c.d.e.f.g\"\n", 0},

      // Literal strings: no escapes.
      {"literal ending in a backslash", "x = 'C:\\'  # \"\"\"\n" + deepKey, 2},
      {"literal holding \"\"\" and #", "x = '\"\"\" #'\n" + deepKey, 2},
      {"empty literal", "x = ''\n" + deepKey, 2},

      // Multi-line basic strings.
      {"multi-line basic holding the deep line", "x = \"\"\"\n" + deep + "\n\"\"\"\n", 0},
      {"multi-line basic kept open by an escaped quote",
       "x = \"\"\" \\\"\"\" ''' # \n" + deep + "\n\"\"\"\n", 0},
      {"multi-line basic holding two quotes", "x = \"\"\"a\"\"b\n" + deep + "\n\"\"\"\n", 0},
      {"multi-line basic closed by four quotes", "x = \"\"\"a\"\"\"\"  # \"\"\"\"\n" + deepKey, 2},
      {"multi-line basic closed by five quotes", "x = \"\"\"a\"\"\"\"\"  # \"\"\"\n" + deepKey, 2},
      {"multi-line basic closed after five of six quotes", "x = \"\"\"a\"\"\"\"\"\"\n" + deepKey,
       2},
      {"multi-line basic ending in an escaped backslash", "x = \"\"\"\\\\\"\"\"\n" + deepKey, 2},
      {"multi-line basic with a line-ending backslash", "x = \"\"\"a \\\n  b\"\"\"\n" + deepKey, 3},

      // Multi-line literal strings.
      {"multi-line literal holding the deep line", "x = '''\n" + deep + "\n'''\n", 0},
      {"multi-line literal holding quotes and #", "x = ''' \"\"\" '' # \n" + deep + "\n'''\n", 0},
      {"multi-line literal ending in a backslash", "x = '''a\\'''\n" + deepKey, 2},
      {"multi-line literal closed by four quotes", "x = '''a''''  # ''''\n" + deepKey, 2},
      {"multi-line literal closed by five quotes", "x = '''a'''''  # '''\n" + deepKey, 2},

      // Comments.
      {"comment holding a quote", "# \"\n" + deepKey, 2},
      {"comment holding brackets and dots", "x = 1 # [[[[[[ a.b.c.d.e.f\n", 0},

      // CRLF line ends.
      {"CRLF: deep key on line 2", "x = 1\r\n" + deep + " = 1\r\n", 2},
      {"CRLF: \"\"\" in a comment", "# \"\"\"\r\n" + deep + " = 1\r\n", 2},
      {"CRLF: multi-line basic holding the deep line", "x = \"\"\"\r\n" + deep + "\r\n\"\"\"\r\n",
       0},
      {"CRLF: line-ending backslash", "x = \"\"\"a \\\r\n  b\"\"\"\r\n" + deep + " = 1\r\n", 3},

      // Deep keys, tables, arrays and inline tables.
      {"dotted key of 100000 parts", deepKey, 1},
      {"table of 100000 parts", "[" + deep + "]\n", 1},
      {"array of tables of 100000 parts", "\n[[" + deep + "]]\n", 2},
      {"quoted key parts", "\"a\".'b'.\"c\".\"d\".\"e\".\"f\" = 1\n", 1},
      {"dots inside one quoted key", "\"a.b.c.d.e.f\" = 1\n", 0},
      {"arrays nested 100000 deep", "x = " + std::string(100000, '[') + "\n", 1},
      {"inline tables nested 100000 deep", "x = " + Repeated("{a = ", 100000) + "1\n", 1},
      {"arrays nested 100000 deep over many lines", "x = [\n" + Repeated("[\n", 100000), 5},

      // The limits themselves.
      {"four dots", "a.b.c.d.e = 1\n", 0},
      {"five dots", "a.b.c.d.e.f = 1\n", 1},
      {"four dots on each of two lines", "a.b.c.d.e = 1\nf.g.h.i.j = 1\n", 0},
      {"four brackets open", "x = [[[[1]]]]\ny = [[[{a = 1}]]]\n", 0},
      {"five brackets open", "x = [[[[[1]]]]]\n", 1},

      // Files as the program writes them, and nothing at all.
      {"settings file",
       "JdItemHost = \"https://item.jd.com\"  # a.b.c.d.e.f\n"
       "[watch]\nJdItems = [\"100012043978\", \"5089253\"]\nRegion = \"北京\"\n"
       "[[push]]\nKind = \"ntfy\"\nUrl = \"https://ntfy.sh/a.b.c.d.e.f\"\n",
       0},
      {"window state",
       "version = 1\njd_items = [\n  \"100012043978\",\n  \"a.b.c.d.e.f\",\n]\n"
       "region_row = 30  # 新疆\nthreads = 5\nopen_browser = true\n",
       0},
      {"empty", "", 0},
      {"a megabyte of quotes", std::string(1 << 20, '"'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TooDeepTomlLine(c.text), c.line);
  }
}

}  // namespace
}  // namespace veltrane
