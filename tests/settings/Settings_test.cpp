#include "settings/Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "testing/ScopedVariable.h"

namespace veltrane {
namespace {

class SettingsFile : public ::testing::Test {
 protected:
  std::string Write(const std::string& text) {
    std::ofstream(path_) << text;
    return path_.string();
  }
  ~SettingsFile() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_ =
      std::filesystem::temp_directory_path() / ("veltrane-settings-" + std::to_string(::getpid()));
  std::filesystem::path path_ = (std::filesystem::create_directories(dir_), dir_ / "settings.toml");
};

TEST(Settings, DefaultsAreThePublicHosts) {
  Settings s;
  EXPECT_EQ(s.jdItemHost, "https://item.jd.com");
  EXPECT_EQ(s.jdChatHost, "https://chat1.jd.com");
  EXPECT_EQ(s.jdStockHost, "https://c0.3.cn");
  EXPECT_EQ(s.tmallMobileItemHost, "https://detail.m.tmall.com");
  EXPECT_EQ(s.tmallItemHost, "https://detail.tmall.com");
  EXPECT_EQ(s.pushServiceHost, "https://sctapi.ftqq.com");
  EXPECT_EQ(s.pushSignupAddress, "http://sc.ftqq.com/3.version");
  EXPECT_TRUE(s.promoLookupAddress.empty());
  EXPECT_TRUE(s.promoAccountPin.empty());
  EXPECT_EQ(s.maxBodyBytes, 32 << 20);
  EXPECT_EQ(s.pushGraceSeconds, 10);
}

TEST_F(SettingsFile, KnownKeysOverrideTheDefaults) {
  Settings s;
  std::string error;
  ASSERT_TRUE(LoadSettingsFile(Write("JdItemHost = \"http://127.0.0.1:8080\"\n"
                                     "PromoAccountPin = \"pin\"\n"
                                     "CaFile = \"/tmp/ca.pem\"\n"
                                     "MaxBodyBytes = 1024\n"
                                     "PushGraceSeconds = 0\n"),
                               s, error))
      << error;
  EXPECT_EQ(s.jdItemHost, "http://127.0.0.1:8080");
  EXPECT_EQ(s.promoAccountPin, "pin");
  EXPECT_EQ(s.caFile, "/tmp/ca.pem");
  EXPECT_EQ(s.maxBodyBytes, 1024);
  EXPECT_EQ(s.pushGraceSeconds, 0) << "no grace: pushes still held end with the session";
  EXPECT_EQ(s.jdStockHost, "https://c0.3.cn") << "keys not in the file keep their defaults";
}

TEST_F(SettingsFile, BadFilesAreErrorsNamingFileAndLine) {
  struct Case {
    const char* name;
    const char* text;
    const char* errorPart;
  };
  const std::vector<Case> cases = {
      {"misspelt host", "JdItemHost = \"http://a\"\nJdStokHost = \"http://127.0.0.1\"\n",
       "line 2: unknown key \"JdStokHost\" (did you mean `JdStockHost`?)"},
      {"not a text", "JdItemHost = 5\n", "line 1: JdItemHost must be a quoted text"},
      {"not an address", "PushServiceHost = \"file:///etc/passwd\"\n",
       "line 1: PushServiceHost must start with http:// or https://"},
      {"syntax error", "\n\nJdItemHost = \"unterminated\n", "line 3"},
      {"size not above 0", "MaxBodyBytes = 0\n", "line 1: MaxBodyBytes"},
      {"grace below 0", "PushGraceSeconds = -1\n",
       "line 1: PushGraceSeconds must be a whole number of seconds from 0 to 3600"},
      {"grace over an hour", "\nPushGraceSeconds = 3601\n", "line 2: PushGraceSeconds"},
      {"grace as a text", "PushGraceSeconds = \"10\"\n", "line 1: PushGraceSeconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s;
    s.jdItemHost = "kept";
    std::string error;
    EXPECT_FALSE(LoadSettingsFile(Write(c.text), s, error));
    EXPECT_NE(error.find(path_.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    EXPECT_EQ(s.jdItemHost, "kept") << "a failed load changes nothing";
  }
}

// Files written to hurt: each is refused with a message, none may crash the
// program (the deep key overflowed the parser's stack) or read without end.
TEST_F(SettingsFile, HostileFilesAreRefusedWithoutHarm) {
  std::string deepTable = "[";
  for (int i = 0; i < 100000; ++i) deepTable += i ? ".a" : "a";
  deepTable += "]\n";
  std::string deepKey;
  for (int i = 0; i < 100000; ++i) deepKey += i ? ".a" : "a";
  deepKey += " = 1\n";
  const std::string nestedArrays = "JdItemHost = " + std::string(100000, '[') + "\n";
  const std::string nestedTables = "JdItemHost = " + std::string(100000, '{') + "\n";
  struct Case {
    const char* name;
    std::string text;
    const char* errorPart;
  };
  const std::vector<Case> cases = {
      {"table name of 100000 parts", deepTable, "line 1: a key this long or deep is no setting"},
      {"dotted key of 100000 parts", "\n" + deepKey, "line 2: a key this long or deep"},
      {"key of 200 characters", std::string(200, 'k') + " = 1\n", "line 1: a key this long"},
      {"arrays nested 100000 deep", nestedArrays, "line 1"},
      {"tables nested 100000 deep", nestedTables, "line 1"},
      {"over a megabyte", "# " + std::string(kMaxSettingsFileBytes, 'x') + "\n",
       "larger than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s;
    std::string error;
    EXPECT_FALSE(LoadSettingsFile(Write(c.text), s, error));
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error.substr(0, 200);
  }
  // A key that only looks deep inside a multi-line text is no key.
  Settings s;
  std::string error;
  EXPECT_TRUE(
      LoadSettingsFile(Write("PromoAccountPin = \"\"\"\n[a.b.c.d.e.f.g]\n\"\"\"\n"), s, error))
      << error;
}

// A key of 100000 parts overflowed the TOML library's stack (update and
// destruction of the nested tables recurse, one level per part). Each file
// opens what only looks like a multi-line string, so a guard that tells
// strings by counting """ and ''' per line lets the deep key on the next line
// through; the loader has to follow strings, comments and escapes as TOML
// does to see it.
TEST_F(SettingsFile, DeepKeysAfterThingsThatLookLikeStringsAreRefused) {
  std::string parts = "a";
  for (int i = 1; i < 100000; ++i) parts += ".a";
  const std::string deepKey = parts + " = 1\n";
  const std::string deepTable = "[" + parts + "]\n";
  struct Case {
    const char* name;
    std::string text;
    const char* errorPart;
  };
  const std::vector<Case> cases = {
      {"\"\"\" in a comment after a value", "JdItemHost = \"x\"  # \"\"\"\n" + deepKey,
       ", line 2: a key this long or deep is no setting"},
      {"\"\"\" inside a one-line literal text", "PromoAccountPin = '''\"\"\"'''\n" + deepKey,
       ", line 2: a key this long or deep is no setting"},
      {"\"\"\" in a comment line, then a table", "# \"\"\"\n" + deepTable,
       ", line 2: a key this long or deep is no setting"},
      {"a multi-line text closed by four quotes",
       "PromoAccountPin = \"\"\"x\"\"\"\"  # \"\"\"\"\n" + deepKey,
       ", line 2: a key this long or deep is no setting"},
      {"an escaped backslash before the closing quote",
       "PromoAccountPin = \"x\\\\\"  # '''\r\n" + deepKey,
       ", line 2: a key this long or deep is no setting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s;
    s.jdItemHost = "kept";
    std::string error;
    EXPECT_FALSE(LoadSettingsFile(Write(c.text), s, error));
    EXPECT_NE(error.find("settings file " + path_.string() + c.errorPart), std::string::npos)
        << error.substr(0, 200);
    EXPECT_EQ(s.jdItemHost, "kept");
  }
}

// A value the TOML library cannot read is a secret as often as not (an
// unquoted Secret or Token): the error names the file, the line and the
// column, and quotes nothing of the line.
TEST_F(SettingsFile, ASyntaxErrorQuotesNothingOfTheLine) {
  const std::string secret = "trustno1";
  struct Case {
    const char* name;
    std::string text;
    const char* where;
  };
  const std::vector<Case> cases = {
      {"an unquoted secret",
       "[[push]]\nKind = \"dingtalk\"\nUrl = \"http://127.0.0.1/\"\nSecret = " + secret + "\n",
       ", line 4, column "},
      {"an unquoted token after a quote", "\nPromoLoginTicket = \"x\" " + secret + "\n",
       ", line 2, column "},
      {"an unterminated secret", "PromoAccountPin = \"" + secret + "\n", ", line 1, column "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s;
    std::string error;
    EXPECT_FALSE(LoadSettingsFile(Write(c.text), s, error));
    EXPECT_NE(error.find("settings file " + path_.string() + c.where), std::string::npos) << error;
    // Not even a piece of it: the library quoted the first few characters.
    for (std::size_t at = 0; at + 3 <= secret.size(); ++at) {
      std::string lower = error;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(lower.find(secret.substr(at, 3)), std::string::npos) << error;
    }
  }
}

TEST_F(SettingsFile, OnlyARegularFileIsRead) {
  for (const char* path : {"/dev/zero", "/dev/null", "/tmp"}) {
    SCOPED_TRACE(path);
    Settings s;
    std::string error;
    EXPECT_FALSE(LoadSettingsFile(path, s, error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  }
  // A pipe nobody writes to: refused at once rather than waited on.
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Settings s;
  std::string error;
  EXPECT_FALSE(LoadSettingsFile(fifo, s, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

TEST_F(SettingsFile, MissingFileIsAnError) {
  Settings s;
  std::string error;
  EXPECT_FALSE(LoadSettingsFile((dir_ / "none.toml").string(), s, error));
  EXPECT_NE(error.find("none.toml"), std::string::npos);
}

TEST_F(SettingsFile, DefaultPathFollowsXdgConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  EXPECT_FALSE(DefaultSettingsPath().has_value());
  std::filesystem::create_directories(dir_ / "veltrane");
  std::ofstream(dir_ / "veltrane" / "settings.toml") << "";
  EXPECT_EQ(DefaultSettingsPath(), (dir_ / "veltrane" / "settings.toml").string());
  if (old)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

// A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask and as the
// window state's XDG_STATE_HOME always was: the file under HOME is read.
TEST_F(SettingsFile, DefaultPathIgnoresARelativeXdgConfigHome) {
  std::filesystem::create_directories(dir_ / ".config" / "veltrane");
  std::ofstream(dir_ / ".config" / "veltrane" / "settings.toml") << "";
  testing::ScopedVariable home("HOME", dir_.c_str());
  testing::ScopedVariable xdg("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(DefaultSettingsPath(), (dir_ / ".config" / "veltrane" / "settings.toml").string());
}

}  // namespace
}  // namespace veltrane
