// The veltrane program itself, run as a child process in headless mode.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "shopsim/ShopSimulator.h"
#include "testing/ChildProcess.h"

namespace veltrane {
namespace {

using testing::ChildProcess;
namespace fs = std::filesystem;

// A folder with a stand-in browser opener on PATH that records what it is
// asked to open, and an empty config home so no user settings are read.
class ProgramRun : public ::testing::Test {
 protected:
  ProgramRun() {
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "config");
    std::ofstream(dir_ / "bin" / "xdg-open")
        << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (dir_ / "opened.txt").string() << "'\n";
    fs::permissions(dir_ / "bin" / "xdg-open", fs::perms::owner_all);
  }
  ~ProgramRun() override { fs::remove_all(dir_); }

  std::vector<std::string> Env() const {
    return {"PATH=" + (dir_ / "bin").string() + ":" + std::getenv("PATH"),
            "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
            "XDG_STATE_HOME=" + (dir_ / "state").string()};
  }
  fs::path HistoryFile() const { return dir_ / "state" / "veltrane" / "history.sqlite3"; }
  // What the stand-in opener recorded. The program does not wait for the
  // opener, so it may still be writing when the program has ended.
  std::string Opened(std::chrono::milliseconds wait = std::chrono::seconds(5)) const {
    auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      std::ifstream in(dir_ / "opened.txt");
      std::string text(std::istreambuf_iterator<char>(in), {});
      if (!text.empty() || std::chrono::steady_clock::now() > until) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // A settings file with every shop and the push service at `base`.
  std::string WriteHostSettings(const std::string& base) const {
    std::string text;
    for (const char* key : {"JdItemHost", "JdChatHost", "JdStockHost", "TmallMobileItemHost",
                            "TmallItemHost", "PushServiceHost"})
      text += std::string(key) + " = \"" + base + "\"\n";
    return WriteSettings(text);
  }
  std::string WriteSettings(const std::string& text) const {
    std::ofstream(dir_ / "settings.toml") << text;
    return (dir_ / "settings.toml").string();
  }

  fs::path dir_ =
      fs::temp_directory_path() / ("veltrane-run-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A JD item the shop has in stock.
JdItemState InStock(const std::string& name) {
  JdItemState item;
  item.name = name;
  item.inStock = true;
  return item;
}

TEST_F(ProgramRun, DemoShowsEveryKindOfLineWithin60Seconds) {
  ChildProcess program({VELTRANE_BINARY, "--demo", "--headless", "--run-for", "90"}, Env());
  ASSERT_TRUE(program.Started());
  bool all = program.ReadUntil(
      [](const std::string& out) {
        return Has(out, "京东：商品名：演示：") && Has(out, "天猫：商品名：演示：天猫精灵") &&
               Has(out, "开售购买链接：");
      },
      std::chrono::seconds(60));
  EXPECT_TRUE(all) << program.Output();
  const std::string& out = program.Output();
  EXPECT_EQ(out.find("演示模式"), 11u) << "the first line says this is a demo:\n" << out;
  EXPECT_TRUE(Has(out, "无货"));
  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(std::chrono::seconds(30)), 0) << "SIGINT stops the run and ends cleanly";
  EXPECT_TRUE(Opened(std::chrono::milliseconds(0)).empty())
      << "the demo starts with the browser option off";
}

TEST_F(ProgramRun, BrowserAlertOpensTheItemAndEndsTheProgram) {
  ShopSimulator shop;
  shop.SetJdItem("42", InStock("测试商品"));
  ASSERT_TRUE(shop.Start());
  const std::string base = shop.BaseUrl();
  const std::string settings = WriteHostSettings(base);
  ChildProcess program({VELTRANE_BINARY, "--headless", "--settings", settings, "--jd", "41,42",
                        "--tmall", "", "--interval", "0", "--no-sound", "--run-for", "60"},
                       Env());
  ASSERT_TRUE(program.Started());
  EXPECT_EQ(program.Wait(std::chrono::seconds(30)), 0) << program.Output();
  EXPECT_TRUE(Has(program.Output(),
                  "京东：商品名：测试商品\n配送方式：京东\n购买链接：" + base + "/42.html"))
      << program.Output();
  EXPECT_EQ(Opened(), base + "/42.html\n");
}

// An alert in each log format: the window's lines, the same on one line
// (the default when standard output is the journal the service manager
// names), or one JSON object with the item's parts.
TEST_F(ProgramRun, EachLogFormatKeepsAnAlertWhole) {
  ShopSimulator shop;
  shop.SetJdItem("42", InStock("测试商品"));
  ASSERT_TRUE(shop.Start());
  const std::string base = shop.BaseUrl();
  const std::string settings = WriteHostSettings(base);
  const std::string alert = "京东：商品名：测试商品";
  const std::string link = "购买链接：" + base + "/42.html";
  // The shell's own standard output is the program's, so the variable
  // names the very pipe the test reads.
  const std::string matching =
      "JOURNAL_STREAM=$(stat -L -c %d:%i /proc/$$/fd/1) exec \"$0\" \"$@\"";
  const std::string other = "JOURNAL_STREAM=$(stat -L -c %d:%i /proc/$$/fd/0) exec \"$0\" \"$@\"";
  struct Case {
    const char* what;
    std::vector<std::string> front;
    const char* format;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"text", {}, "text", alert + "\n配送方式：京东\n" + link + "\n"},
      {"line", {}, "line", alert + " | 配送方式：京东 | " + link + " | "},
      {"the journal",
       {"/bin/sh", "-c", matching},
       nullptr,
       alert + " | 配送方式：京东 | " + link + " | "},
      {"another stream", {"/bin/sh", "-c", other}, nullptr, alert + "\n配送方式：京东\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.front;
    for (std::string arg :
         {std::string(VELTRANE_BINARY), std::string("--headless"), std::string("--settings"),
          settings, std::string("--jd"), std::string("42"), std::string("--tmall"), std::string(""),
          std::string("--no-sound"), std::string("--no-browser"), std::string("--interval"),
          std::string("0")})
      args.push_back(arg);
    if (c.format) {
      args.push_back("--log-format");
      args.push_back(c.format);
    }
    ChildProcess program(args, Env());
    ASSERT_TRUE(program.Started());
    // Ended once the alert shows, not after a fixed time: a loaded machine
    // may take longer than any guess to make its first check.
    EXPECT_TRUE(program.Read(c.expected, std::chrono::seconds(20))) << program.Output();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(std::chrono::seconds(30)), 0) << program.Output();
  }

  ChildProcess json({VELTRANE_BINARY, "--headless", "--settings", settings, "--jd", "42", "--tmall",
                     "", "--no-sound", "--log-format", "json", "--run-for", "30"},
                    Env());
  ASSERT_TRUE(json.Started());
  EXPECT_EQ(json.Wait(std::chrono::seconds(30)), 0) << json.Output();
  std::istringstream lines(json.Output());
  int alerts = 0;
  for (std::string line; std::getline(lines, line);) {
    const auto object = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(object.is_object()) << line;
    if (object["kind"] != "alert") continue;
    ++alerts;
    EXPECT_EQ(object["shop"], "jd");
    EXPECT_EQ(object["id"], "42");
    EXPECT_EQ(object["name"], "测试商品");
    EXPECT_EQ(object["link"], base + "/42.html");
    EXPECT_EQ(
        object["text"].get<std::string>().rfind(alert + "\n配送方式：京东\n" + link + "\n", 0), 0u)
        << line;
  }
  EXPECT_GE(alerts, 1) << json.Output();
}

// Under a service manager (NOTIFY_SOCKET): READY=1 once the run has
// started, then the board's summary as STATUS=; SIGUSR1 prints the board as
// an aligned table between the log lines.
TEST_F(ProgramRun, AServiceReportsReadyAndStatusAndSigusr1PrintsTheBoard) {
  ShopSimulator shop;
  JdItemState jd;
  jd.name = "板上商品";
  jd.inStock = false;
  shop.SetJdItem("45", jd);
  ASSERT_TRUE(shop.Start());
  const std::string base = shop.BaseUrl();
  const std::string settings = WriteHostSettings(base);
  // The service manager's socket: datagrams, one message each.
  const std::string socketPath = (dir_ / "notify").string();
  const int listener = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::vector<std::string> env = Env();
  env.push_back("NOTIFY_SOCKET=" + socketPath);
  ChildProcess program({VELTRANE_BINARY, "--headless", "--settings", settings, "--jd", "45,46",
                        "--tmall", "", "--interval", "100", "--threads", "1", "--run-for", "60"},
                       env);
  ASSERT_TRUE(program.Started());
  std::vector<std::string> messages;
  auto receive = [&](const std::string& prefix) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      pollfd ready{listener, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t got = recv(listener, buffer, sizeof buffer, 0);
      if (got <= 0) continue;
      messages.emplace_back(buffer, static_cast<std::size_t>(got));
      if (messages.back().rfind(prefix, 0) == 0) return true;
    }
    return false;
  };
  ASSERT_TRUE(receive("READY=1"));
  ASSERT_TRUE(receive("STATUS="));
  EXPECT_TRUE(Has(messages.back(), "无货") || Has(messages.back(), "未检查")) << messages.back();
  ASSERT_TRUE(program.ReadUntil([](const std::string& out) { return Has(out, "无货"); },
                                std::chrono::seconds(20)));
  program.Signal(SIGUSR1);
  ASSERT_TRUE(program.ReadUntil(
      [](const std::string& out) { return Has(out, "商店") && Has(out, "板上商品"); },
      std::chrono::seconds(20)))
      << program.Output();
  const std::string& out = program.Output();
  EXPECT_TRUE(Has(out, "京东  45")) << out;
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(std::chrono::seconds(30)), 0) << "SIGUSR1 did not end the program";
  close(listener);
}

// A service's run: everything it watches comes from the settings file,
// and an option still beats the file.
// A run keeps its history where `veltrane history` finds it, unless told
// not to; the demo's simulated items never reach it.
TEST_F(ProgramRun, ARunKeepsItsHistoryForTheHistoryCommand) {
  ShopSimulator shop;
  JdItemState item;
  item.name = "历史记录的商品";
  shop.SetJdItem("45", item);
  ASSERT_TRUE(shop.Start());
  const std::string settings = WriteHostSettings(shop.BaseUrl());
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    const char* settingsLine;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"--no-history", {"--no-history"}, "", false},
      {"History = false", {}, "History = false\n", false},
      {"the demo", {"--demo"}, "", false},
      {"a plain run", {}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    {
      std::ifstream in(settings);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string file = (dir_ / "case.toml").string();
    std::ofstream(file) << c.settingsLine << text;
    std::vector<std::string> args = {VELTRANE_BINARY, "--headless", "--settings", file,
                                     "--jd",          "45",         "--interval", "100"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ChildProcess program(args, Env());
    ASSERT_TRUE(program.Started());
    // "无货" closes a pass, so every item has been checked and seen by the
    // history once it shows.
    EXPECT_TRUE(program.Read("无货", std::chrono::seconds(20))) << program.Output();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(std::chrono::seconds(30)), 0) << program.Output();
    EXPECT_EQ(fs::exists(HistoryFile()), c.kept) << program.Output();
  }
  struct stat info {};
  ASSERT_EQ(::stat(HistoryFile().parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "what a user watches is private";
  ChildProcess history({VELTRANE_BINARY, "history", "45", "--csv"}, Env());
  ASSERT_TRUE(history.Started());
  EXPECT_EQ(history.Wait(std::chrono::seconds(30)), 0) << history.Output();
  EXPECT_TRUE(Has(history.Output(), "time,shop,item,state,price,stock,name")) << history.Output();
  EXPECT_TRUE(
      Has(history.Output(), ",jd,45,not-buyable,5999.00,无货，此商品暂时售完,历史记录的商品"))
      << history.Output();
}

TEST_F(ProgramRun, AWatchTableIsWatchedWithoutOptions) {
  ShopSimulator shop;
  JdItemState item;
  item.name = "服务监视";
  shop.SetJdItem("43", item);
  shop.SetJdItem("44", item);
  ASSERT_TRUE(shop.Start());
  const std::string base = shop.BaseUrl();
  const std::string settings = WriteSettings(
      "JdItemHost = \"" + base + "\"\nJdChatHost = \"" + base + "\"\nJdStockHost = \"" + base +
      "\"\nTmallMobileItemHost = \"" + base + "\"\nTmallItemHost = \"" + base +
      "\"\n\n[watch]\nJdItems = [\"43\", \"44\"]\nRegion = \"上海\"\nIntervalMs = 100\n"
      "Threads = 2\nPlaySound = false\n");
  ChildProcess program({VELTRANE_BINARY, "--headless", "--settings", settings, "--threads", "1"},
                       Env());
  ASSERT_TRUE(program.Started());
  std::size_t checks43 = 0, checks44 = 0, shanghai = 0;
  // Each item checked twice, however long a loaded machine takes for it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until && (checks43 < 2 || checks44 < 2)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    checks43 = checks44 = shanghai = 0;
    for (const RecordedRequest& r : shop.RequestsTo("/stock")) {
      checks43 += r.query.find("skuId=43&") != std::string::npos;
      checks44 += r.query.find("skuId=44&") != std::string::npos;
      shanghai += r.query.find("area=2_") != std::string::npos;
    }
  }
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(std::chrono::seconds(30)), 0) << program.Output();
  EXPECT_GE(checks43, 2u) << program.Output();
  EXPECT_GE(checks44, 2u);
  EXPECT_EQ(shanghai, checks43 + checks44) << "the region of the file";
}

TEST_F(ProgramRun, BadSettingsAndOptionsEndWithExitCode2) {
  const std::string settings =
      WriteSettings("JdItemHost = \"http://127.0.0.1:1\"\nJdStokHost = \"x\"\n");
  ChildProcess misspelt({VELTRANE_BINARY, "--headless", "--settings", settings}, Env());
  EXPECT_EQ(misspelt.Wait(std::chrono::seconds(10)), 2);
  EXPECT_TRUE(Has(misspelt.Output(), "line 2: unknown key \"JdStokHost\"")) << misspelt.Output();
  ChildProcess badThreads({VELTRANE_BINARY, "--headless", "--threads", "lots"}, Env());
  EXPECT_EQ(badThreads.Wait(std::chrono::seconds(10)), 2);
  const std::string badChannel =
      WriteSettings("[[push]]\nKind = \"webhook\"\nUrl = \"ftp://example.invalid/\"\n");
  ChildProcess channel({VELTRANE_BINARY, "--headless", "--settings", badChannel}, Env());
  EXPECT_EQ(channel.Wait(std::chrono::seconds(10)), 2);
  EXPECT_TRUE(Has(channel.Output(), "settings.toml, line 3: Url must start with http://"))
      << channel.Output();
  // A CA file that names a certificate but holds none that parses would fail
  // every TLS request; the start refuses it instead.
  std::ofstream(dir_ / "bad-ca.pem")
      << "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydA==\n-----END CERTIFICATE-----\n";
  const std::string badCa = WriteSettings("CaFile = \"" + (dir_ / "bad-ca.pem").string() + "\"\n");
  ChildProcess ca({VELTRANE_BINARY, "--headless", "--settings", badCa}, Env());
  EXPECT_EQ(ca.Wait(std::chrono::seconds(10)), 2);
  EXPECT_TRUE(Has(ca.Output(), "bad-ca.pem cannot be read or holds no certificate")) << ca.Output();
  // Nothing to watch would idle for ever; an entry that is no item would
  // never be found.
  ChildProcess nothing({VELTRANE_BINARY, "--headless", "--jd", "", "--tmall", ""}, Env());
  EXPECT_EQ(nothing.Wait(std::chrono::seconds(10)), 2);
  EXPECT_TRUE(Has(nothing.Output(), "nothing to watch")) << nothing.Output();
  const std::string badWatch = WriteSettings("[watch]\nJdItems = [\"100012043978\", \"abc\"]\n");
  ChildProcess letters({VELTRANE_BINARY, "--headless", "--settings", badWatch}, Env());
  EXPECT_EQ(letters.Wait(std::chrono::seconds(10)), 2);
  EXPECT_TRUE(Has(letters.Output(), "line 2")) << letters.Output();
  EXPECT_TRUE(Has(letters.Output(), "\"abc\": not an item id")) << letters.Output();
}

// Every shop answer and the promotion lookup trickle in, one byte a second.
// The lookup holds neither the run (items are checked) nor the end, and
// SIGTERM ends the program at once, not 45 s later.
TEST_F(ProgramRun, TricklingShopsHoldNeitherTheRunNorTheEnd) {
  ShopSimulator shop;
  ASSERT_TRUE(shop.Start());
  ShopFault trickle;
  trickle.kind = ShopFaultKind::kTrickle;
  trickle.every = std::chrono::milliseconds(1000);
  shop.SetFault({"/promo", ""}, trickle);
  shop.SetFault({"/stock", ""}, trickle);
  const std::string base = shop.BaseUrl();
  const std::string settings = WriteSettings(
      "JdItemHost = \"" + base + "\"\nJdChatHost = \"" + base + "\"\nJdStockHost = \"" + base +
      "\"\nTmallMobileItemHost = \"" + base + "\"\nPushServiceHost = \"" + base +
      "\"\nPromoLookupAddress = \"" + base + "/promo\"\n");
  ChildProcess program({VELTRANE_BINARY, "--headless", "--settings", settings, "--jd", "1,2",
                        "--tmall", "", "--threads", "2"},
                       Env());
  ASSERT_TRUE(program.Started());
  // The lookup runs beside the run: either may reach the shop first.
  for (int i = 0;
       i < 500 && (shop.RequestsTo("/stock").size() < 2 || shop.RequestsTo("/promo").empty()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(shop.RequestsTo("/stock").size(), 2u)
      << "both items are checked while the lookup trickles";
  ASSERT_EQ(shop.RequestsTo("/promo").size(), 1u);
  const auto start = std::chrono::steady_clock::now();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(std::chrono::seconds(10)), 0) << program.Output();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(ProgramRun, ASecondStopSignalEndsTheProgramAtOnce) {
  ShopSimulator shop;
  ASSERT_TRUE(shop.Start());
  const std::string base = shop.BaseUrl();
  const std::string settings = WriteSettings("JdItemHost = \"" + base + "\"\nJdChatHost = \"" +
                                             base + "\"\nJdStockHost = \"" + base + "\"\n");
  ChildProcess program({VELTRANE_BINARY, "--headless", "--settings", settings, "--jd", "1",
                        "--tmall", "", "--interval", "0"},
                       Env());
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.ReadUntil([](const std::string& out) { return Has(out, "无货"); },
                                std::chrono::seconds(10)));
  program.Signal(SIGTERM);
  program.Signal(SIGTERM);
  const int code = program.Wait(std::chrono::seconds(5));
  EXPECT_TRUE(code == 0 || code == 128 + SIGTERM) << code;
}

// SIGTERM while a push is on its way: the checks end at once, the outbox
// gets its grace (PushGraceSeconds) to deliver the find made before the
// signal, what the grace cuts off is named in one line, and a second signal
// ends the program at once.
TEST_F(ProgramRun, SigtermLetsThePushOfAFindGoWithinTheGrace) {
  struct Case {
    const char* name;
    ShopFault fault;   // of the channel
    int graceSeconds;  // PushGraceSeconds
    bool secondSignal;
    int exitCode;
    const char* line;                       // expected in the output, or empty
    std::chrono::milliseconds least, most;  // from the first signal to the end
  };
  ShopFault late;
  late.delay = std::chrono::milliseconds(2000);
  ShopFault hang;
  hang.kind = ShopFaultKind::kHang;
  const std::vector<Case> cases = {
      {"a push in flight is carried to its end", late, 10, false, 0, "",
       std::chrono::milliseconds(1000), std::chrono::milliseconds(8000)},
      {"the grace cuts off a silent channel", hang, 1, false, 0,
       "停止后的宽限时间已到，未送出的推送：Webhook 1 条", std::chrono::milliseconds(500),
       std::chrono::milliseconds(5000)},
      {"a second signal ends the program at once", hang, 30, true, 128 + SIGTERM, "",
       std::chrono::milliseconds(0), std::chrono::milliseconds(3000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShopSimulator shop;
    JdItemState item;
    item.name = "信号推送";
    item.inStock = true;
    shop.SetJdItem("61", item);
    shop.SetFault({"/hook/channel", ""}, c.fault);
    ASSERT_TRUE(shop.Start());
    const std::string base = shop.BaseUrl();
    const std::string settings = WriteSettings(
        "JdItemHost = \"" + base + "\"\nJdChatHost = \"" + base + "\"\nJdStockHost = \"" + base +
        "\"\nPushGraceSeconds = " + std::to_string(c.graceSeconds) +
        "\n[[push]]\nKind = \"webhook\"\nUrl = \"" + base + "/hook/channel\"\n");
    ChildProcess program(
        {VELTRANE_BINARY, "--headless", "--settings", settings, "--jd", "61", "--tmall", "",
         "--interval", "60000", "--threads", "1", "--push", "--no-browser", "--no-sound"},
        Env());
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.Read("京东：商品名：信号推送", std::chrono::seconds(20)))
        << program.Output();
    for (int i = 0; i < 500 && shop.RequestsTo("/hook/channel").empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(shop.RequestsTo("/hook/channel").size(), 1u) << "the push is on its way";
    const auto start = std::chrono::steady_clock::now();
    program.Signal(SIGTERM);
    if (c.secondSignal) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      program.Signal(SIGTERM);
    }
    EXPECT_EQ(program.Wait(std::chrono::seconds(40)), c.exitCode) << program.Output();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, c.least) << program.Output();
    EXPECT_LE(took, c.most) << program.Output();
    const std::string& out = program.Output();
    EXPECT_FALSE(Has(out, "推送失败")) << out;
    if (*c.line != '\0') {
      EXPECT_TRUE(Has(out, c.line)) << out;
    } else {
      EXPECT_FALSE(Has(out, "未送出的推送")) << out;
    }
  }
}

TEST_F(ProgramRun, StartUpNeverWaitsOnAFileThatIsNoFile) {
  const std::string fifo = (dir_ / "settings.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ChildProcess program({VELTRANE_BINARY, "--headless", "--settings", fifo}, Env());
  EXPECT_EQ(program.Wait(std::chrono::seconds(5)), 2) << "a pipe with no writer blocked the start";
  EXPECT_TRUE(Has(program.Output(), "not a regular file")) << program.Output();
}

TEST_F(ProgramRun, WindowWithoutDisplayPointsToHeadless) {
  struct Case {
    const char* name;
    const char* display;
  };
  // No X server listens on display 4711 here: Qt finds DISPLAY set and then
  // fails to connect, which it answers with abort().
  for (const Case& c : {Case{"not set", ""}, Case{"cannot be opened", ":4711"}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> env = Env();
    env.push_back(std::string("DISPLAY=") + c.display);
    env.push_back("WAYLAND_DISPLAY=");
    env.push_back("QT_QPA_PLATFORM=");
    ChildProcess program({VELTRANE_BINARY}, env);
    EXPECT_EQ(program.Wait(std::chrono::seconds(10)), 2) << program.Output();
    EXPECT_TRUE(Has(program.Output(), "veltrane: ")) << program.Output();
    EXPECT_TRUE(Has(program.Output(), "--headless")) << program.Output();
  }
}

// The window lives in a module the program loads only to show it; a
// headless run never needs it.
TEST_F(ProgramRun, TheWindowComesFromItsModule) {
  std::vector<std::string> env = Env();
  env.push_back("QT_QPA_PLATFORM=offscreen");
  env.push_back("XDG_STATE_HOME=" + (dir_ / "state").string());
  ChildProcess window({VELTRANE_BINARY, "--demo"}, env);
  EXPECT_EQ(window.Wait(std::chrono::seconds(3)), -1) << "the window should still be open:\n"
                                                      << window.Output();
  EXPECT_FALSE(Has(window.Output(), "cannot be shown")) << window.Output();
  window.End(SIGKILL);

  // A copy of the program with no module beside it, then with one that is
  // no library: the window fails with a reason, the headless run goes on.
  fs::create_directories(dir_ / "copy");
  const fs::path copy = dir_ / "copy" / "veltrane";
  fs::copy_file(VELTRANE_BINARY, copy);
  fs::permissions(copy, fs::perms::owner_all);
  for (const char* module : {"", "not an ELF file"}) {
    SCOPED_TRACE(module);
    if (*module != '\0') std::ofstream(dir_ / "copy" / "veltrane-window.so") << module;
    ChildProcess broken({copy.string(), "--demo"}, env);
    EXPECT_EQ(broken.Wait(std::chrono::seconds(10)), 1) << broken.Output();
    EXPECT_TRUE(Has(broken.Output(), "veltrane: the window cannot be shown (")) << broken.Output();
    EXPECT_TRUE(Has(broken.Output(), *module != '\0' ? "veltrane-window.so" : "is neither in"))
        << broken.Output();
    EXPECT_TRUE(Has(broken.Output(), "--headless")) << broken.Output();
    ChildProcess headless({copy.string(), "--demo", "--headless", "--run-for", "1"}, env);
    EXPECT_EQ(headless.Wait(std::chrono::seconds(20)), 0) << headless.Output();
    EXPECT_TRUE(Has(headless.Output(), "演示模式")) << headless.Output();
  }
}

// A module cut short (a full disk, an interrupted copy) was mapped as it
// was and killed the program with SIGBUS; a FIFO in its place held the
// start for ever. Either way the window now fails with a reason.
TEST_F(ProgramRun, ADamagedWindowModuleEndsWithAReasonNotACrash) {
  std::ifstream in(VELTRANE_WINDOW_MODULE, std::ios::binary);
  const std::string module(std::istreambuf_iterator<char>(in), {});
  ASSERT_GT(module.size(), 100000u);
  std::vector<std::string> env = Env();
  env.push_back("QT_QPA_PLATFORM=offscreen");
  env.push_back("XDG_STATE_HOME=" + (dir_ / "state").string());

  struct Layout {
    const char* name;
    fs::path program;
    const char* module;  // where the program looks, from its folder
  };
  struct Damage {
    const char* name;
    std::size_t keep;  // bytes of the module kept; 0: a FIFO in its place
    const char* reason;
  };
  // As /proc/self/exe names it, which the program's messages start from.
  const fs::path root = fs::canonical(dir_);
  for (const Layout& layout :
       {Layout{"installed", root / "usr" / "bin" / "veltrane",
               "../lib/veltrane/modules/veltrane-window.so"},
        Layout{"built", root / "build" / "veltrane", "veltrane-window.so"}}) {
    const fs::path damaged = layout.program.parent_path() / layout.module;
    fs::create_directories(layout.program.parent_path());
    fs::create_directories(damaged.parent_path());
    fs::copy_file(VELTRANE_BINARY, layout.program);
    fs::permissions(layout.program, fs::perms::owner_all);
    for (const Damage& damage : {Damage{"1000 bytes", 1000, "cut short: loadable segment"},
                                 Damage{"4096 bytes", 4096, "cut short: loadable segment"},
                                 Damage{"100000 bytes", 100000, "cut short: loadable segment"},
                                 Damage{"a FIFO", 0, "not a regular file"}}) {
      SCOPED_TRACE(std::string(layout.name) + ", " + damage.name);
      fs::remove(damaged);
      if (damage.keep == 0) {
        ASSERT_EQ(mkfifo(damaged.c_str(), 0600), 0);
      } else {
        std::ofstream(damaged, std::ios::binary) << module.substr(0, damage.keep);
      }
      ChildProcess program({layout.program.string(), "--demo"}, env);
      ASSERT_TRUE(program.Started());
      EXPECT_EQ(program.Wait(std::chrono::seconds(10)), 1)
          << "-1: killed by a signal or still waiting\n"
          << program.Output();
      EXPECT_TRUE(Has(program.Output(), "veltrane: the window cannot be shown (" +
                                            damaged.string() + ": " + damage.reason))
          << program.Output();
      EXPECT_TRUE(Has(program.Output(), "`veltrane --headless` watches without it"))
          << program.Output();
    }
  }
}

}  // namespace
}  // namespace veltrane
