// Whole network games on loopback: two headless games through the server, each scripted with
// its own player's keys, and a watcher. Every end plays the same game, each record replays to
// it, and the faults end clearly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/net/net_support.h"
#include "tests/support/run_tool.h"
#include "wormpit/net/protocol.h"
#include "wormpit/netplay/link.h"

namespace {

namespace fs = std::filesystem;
using net_test::Process;
using net_test::ServerProcess;

const std::string kGame = std::string(WORMPIT_BINARY_DIR) + "/app/wormpit";
const std::string kData = std::string(WORMPIT_BINARY_DIR) + "/data";

// Blue drives the title menu (Space: two players, Enter: start) and turns up, then left; red
// turns down, then right, with its own W A S D; the game runs to the time limit.
const char kBlueKeys[] =
    "600 down 57\n650 up 57\n900 down 28\n950 up 28\n"
    "1400 down e0:72\n1500 up e0:72\n2300 down e0:75\n2400 up e0:75\n";
const char kRedKeys[] = "1600 down 31\n1700 up 31\n2500 down 32\n2600 up 32\n";
// The limit falls between a tick (at 5,012 ms) and the refresh that shows it (5,014 ms): an end
// that presents its pictures at other instants than its record's replay ends on another one.
constexpr int kTimeLimitMs = 5020;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class NetGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "wormpit-netgame-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    Write("blue.keys", kBlueKeys);
    Write("red.keys", kRedKeys);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // One end of the game, named by its player: its keys, trace and record in the folder.
  std::vector<std::string> End(const std::string& name, const std::string& role, const std::string& room,
                               const std::string& url, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{kGame, "--headless", "--data", kData, "--" + role, room, "--server", url,
                                  "--trace", Path(name + ".trace"), "--record", Path(name + ".rec"),
                                  "--screenshot", Path(name + ".png"), "--time-limit", std::to_string(kTimeLimitMs)};
    if (fs::exists(dir_ / (name + ".keys"))) {
      args.push_back("--keys");
      args.push_back(Path(name + ".keys"));
    }
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // The record of an end played back headless: its trace (and its last picture beside it).
  std::string Replay(const std::string& name) {
    const test_support::RunResult r = test_support::RunCommand(
        kGame, "--headless --data " + kData + " --keys " + Path(name + ".rec") + " --trace " + Path(name + ".replay") +
                   " --screenshot " + Path(name + ".replay.png"));
    EXPECT_EQ(r.status, 0) << r.output;
    return ReadAll(dir_ / (name + ".replay"));
  }

  // Waits for a line of `p` holding `text`; false when it ended or took over 10 s.
  static bool Await(Process& p, const std::string& text) {
    while (true) {
      const std::string line = p.line();
      if (line.empty()) return false;
      if (line.find(text) != std::string::npos) return true;
    }
  }

  fs::path dir_;
};

TEST_F(NetGameTest, BothPlayersAndAWatcherPlayTheSameGameAndEachRecordReplaysToIt) {
  ServerProcess server;
  ASSERT_FALSE(server.url().empty()) << server.process().output();
  Process blue(End("blue", "host", "DUEL", server.url()));
  ASSERT_TRUE(Await(blue, "waiting for red")) << blue.output();
  Process watcher(End("watcher", "watch", "DUEL", server.url()));
  ASSERT_TRUE(Await(watcher, "watching room DUEL")) << watcher.output();
  Process red(End("red", "join", "DUEL", server.url()));
  EXPECT_EQ(red.wait(), 0) << red.output();
  EXPECT_EQ(blue.wait(), 0) << blue.output();
  EXPECT_EQ(watcher.wait(), 0) << watcher.output();
  std::printf("%s", red.output().c_str());
  // The watcher names the delay the players play with.
  const auto delay = [](const std::string& output) {
    std::smatch m;
    return std::regex_search(output, m, std::regex("input delay [0-9]+ ms")) ? m.str() : output;
  };
  EXPECT_EQ(delay(blue.output()), delay(red.output()));
  EXPECT_EQ(delay(watcher.output()), delay(blue.output()));

  const std::string trace = ReadAll(dir_ / "blue.trace");
  // A game of both players: two worms, and each steered by its own end's keys.
  ASSERT_GT(trace.size(), 10000u);
  EXPECT_NE(trace.find("\"num\":2"), std::string::npos);
  EXPECT_NE(trace.find("\"keys\":[31]"), std::string::npos);  // red's down
  EXPECT_NE(trace.find("\"keys\":[72]"), std::string::npos);  // blue's up
  EXPECT_TRUE(ReadAll(dir_ / "red.trace") == trace);
  EXPECT_TRUE(ReadAll(dir_ / "watcher.trace") == trace);
  for (const std::string name : {"blue", "red", "watcher"}) {
    EXPECT_TRUE(Replay(name) == trace) << name;
    // Each end presented its pictures at the instants its replay does, waits at the other's
    // horizon and in the meeting before the game among them: both end on the same picture.
    EXPECT_TRUE(ReadAll(dir_ / (name + ".png")) == ReadAll(dir_ / (name + ".replay.png"))) << name;
  }
}

TEST_F(NetGameTest, APeerKilledMidGameEndsTheOtherWithItsRecordWhole) {
  ServerProcess server;
  ASSERT_FALSE(server.url().empty());
  Process blue(End("blue", "host", "K", server.url(), {"--time-limit", "600000"}));
  ASSERT_TRUE(Await(blue, "waiting for red")) << blue.output();
  Process red(End("red", "join", "K", server.url(), {"--time-limit", "600000"}));
  ASSERT_TRUE(Await(red, "the game begins")) << red.output();
  // Past the menu into play, then red is gone without a word.
  for (int i = 0; i < 100 && ReadAll(dir_ / "blue.trace").size() < 50000; ++i) blue.line(50);
  red.signal(SIGKILL);
  EXPECT_EQ(blue.wait(8000), 0) << blue.output();
  EXPECT_NE(blue.output().find("wormpit: red left"), std::string::npos) << blue.output();
  // The record ends with its end line and plays back to the trace blue saw.
  const std::string record = ReadAll(dir_ / "blue.rec");
  EXPECT_NE(record.find(" end\n"), std::string::npos) << record.substr(record.size() > 300 ? record.size() - 300 : 0);
  EXPECT_TRUE(Replay("blue") == ReadAll(dir_ / "blue.trace"));
}

// What cannot begin ends with one line naming the reason, and exit status 1.
TEST_F(NetGameTest, AGameThatCannotBeginSaysWhy) {
  ServerProcess server;
  ASSERT_FALSE(server.url().empty());
  const struct {
    std::string role, room, url, message;
  } cases[] = {
      {"join", "NONE", server.url(), "wormpit: there is no room NONE\n"},
      {"watch", "NONE", server.url(), "wormpit: there is no room NONE\n"},
      {"join", "R", "ws://127.0.0.1:1", "wormpit: cannot reach the server ws://127.0.0.1:1: Connection refused\n"},
      {"join", "R", "http://127.0.0.1:1", "wormpit: the server 'http://127.0.0.1:1' is not a ws:// or wss:// address\n"},
  };
  for (const auto& c : cases) {
    Process end(End("red", c.role, c.room, c.url));
    EXPECT_EQ(end.wait(), 1) << c.message;
    EXPECT_EQ(end.output(), c.message);
  }
  const test_support::RunResult no_server = test_support::RunCommand(kGame, "--headless --join R");
  EXPECT_EQ(no_server.status, 2) << no_server.output;
  EXPECT_NE(no_server.output.find("a network game needs --server URL"), std::string::npos) << no_server.output;
}

// A red that agrees to everything, then says its state after tick 2 differs from blue's: blue
// ends at that tick and tells red why. Blue's own digests come with its horizons.
TEST_F(NetGameTest, AStateThatDiffersEndsTheGameOutOfStepAtThatTick) {
  ServerProcess server;
  ASSERT_FALSE(server.url().empty());
  Process blue(End("blue", "host", "D", server.url()));
  ASSERT_TRUE(Await(blue, "waiting for red")) << blue.output();
  netplay::Link red;
  std::string error;
  ASSERT_TRUE(red.connect(server.url(), 5000, error)) << error;
  red.send("hello 2 join D");
  std::vector<net::Message> heard;
  // What blue says, until `type` comes (at most 10 s).
  auto await = [&](net::Type type) -> std::optional<net::Message> {
    for (int i = 0; i < 200; ++i) {
      for (const std::string& text : red.poll(50)) {
        if (const auto m = net::parse_server_message(text, error)) heard.push_back(*m);
        if (!heard.empty() && heard.back().type == type) return heard.back();
      }
    }
    return std::nullopt;
  };
  const std::optional<net::Message> agree = await(net::Type::Agree);
  ASSERT_TRUE(agree);
  net::Message ours = *agree;
  ours.sender.reset();
  red.send(net::format_message(ours));
  ASSERT_TRUE(await(net::Type::Start));
  red.send("horizon 100000 2 0000000000000000");
  const std::optional<net::Message> end = await(net::Type::End);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->text, "out of step at tick 2");
  EXPECT_EQ(blue.wait(), 1);
  EXPECT_NE(blue.output().find("wormpit: out of step at tick 2"), std::string::npos) << blue.output();
  EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](const net::Message& m) {
    return m.type == net::Type::Horizon && m.tick == 1;
  }));
}

// Red with other data files, then a red of another version: refused at both ends before any
// play, naming the difference.
TEST_F(NetGameTest, AVersionOrDataMismatchIsRefusedByName) {
  ServerProcess server;
  ASSERT_FALSE(server.url().empty());
  fs::copy(kData, dir_ / "data", fs::copy_options::recursive);
  std::ofstream(dir_ / "data" / "ting.voc", std::ios::app) << "x";
  Process blue(End("blue", "host", "M", server.url()));
  ASSERT_TRUE(Await(blue, "waiting for red")) << blue.output();
  Process red(End("red", "join", "M", server.url(), {"--data", Path("data")}));
  EXPECT_EQ(red.wait(), 1);
  EXPECT_EQ(blue.wait(), 1);
  EXPECT_NE(red.output().find("wormpit: blue's data files differ from these"), std::string::npos) << red.output();
  EXPECT_NE(blue.output().find("wormpit: red's data files differ from these"), std::string::npos) << blue.output();
  EXPECT_FALSE(fs::exists(dir_ / "blue.trace") && ReadAll(dir_ / "blue.trace").size() > 0);

  Process host(End("blue", "host", "V", server.url()));
  ASSERT_TRUE(Await(host, "waiting for red")) << host.output();
  netplay::Link old;
  std::string error;
  ASSERT_TRUE(old.connect(server.url(), 5000, error)) << error;
  old.send("hello 2 join V");
  old.send("agree 0.9.0 0000000000000000 0");
  EXPECT_EQ(host.wait(), 1);
  EXPECT_NE(host.output().find("wormpit: red plays wormpit 0.9.0, this is wormpit " WORMPIT_VERSION),
            std::string::npos)
      << host.output();
}

}  // namespace
