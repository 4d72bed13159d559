// wormpit-server as a program on loopback: the rooms over real WebSockets (plain and TLS with
// a certificate the test makes), the page's files with --web and nothing outside them, and its
// command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/net/net_support.h"
#include "tests/support/run_tool.h"
#include "wormpit/netplay/link.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The next message within a few seconds, or "" when none came.
std::string Next(netplay::Link& link) {
  for (int i = 0; i < 50; ++i) {
    const std::vector<std::string> got = link.poll(100);
    if (!got.empty()) {
      EXPECT_EQ(got.size(), 1u) << got.back();
      return got[0];
    }
    if (!link.connected()) return "";
  }
  return "";
}

class Client {
 public:
  explicit Client(const std::string& url) {
    std::string error;
    EXPECT_TRUE(link_.connect(url, 5000, error)) << error;
  }
  std::string Say(const std::string& text) {
    link_.send(text);
    return Next(link_);
  }
  void Send(const std::string& text) { link_.send(text); }
  // Every message until none comes for a moment.
  Lines Drain(int quiet_ms = 300) {
    Lines all;
    while (true) {
      const std::vector<std::string> got = link_.poll(quiet_ms);
      if (got.empty()) return all;
      all.insert(all.end(), got.begin(), got.end());
    }
  }
  netplay::Link& link() { return link_; }

 private:
  netplay::Link link_;
};

class NetServerFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "wormpit-net-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  fs::path dir_;
};

TEST(NetServer, PlayersMeetByRoomCodeAndHearEachOtherStamped) {
  net_test::ServerProcess server;
  ASSERT_FALSE(server.url().empty()) << server.process().output();
  EXPECT_EQ(server.url().rfind("ws://127.0.0.1:", 0), 0u);
  Client blue(server.url()), red(server.url()), stranger(server.url());
  EXPECT_EQ(blue.Say("hello 2 host K7"), "welcome blue");
  EXPECT_EQ(stranger.Say("hello 2 join NOPE"), "refused there is no room NOPE");
  EXPECT_EQ(Next(stranger.link()), "");  // and then the server closes it
  EXPECT_FALSE(stranger.link().connected());
  EXPECT_EQ(red.Say("hello 2 join K7"), "welcome red");
  EXPECT_EQ(Next(blue.link()), "joined red");
  blue.Send("input 12 down 72");
  EXPECT_EQ(Next(red.link()), "blue input 12 down 72");
  // A message over the schema's limit, a malformed one and one out of order are left out;
  // what follows them still goes through.
  red.Send(std::string(1000, 'x'));
  red.Send("horizon 5 5");
  red.Send("horizon 50");
  red.Send("input 10 down 72");
  red.Send("horizon 60");
  EXPECT_EQ(blue.Drain(), (Lines{"red horizon 50", "red horizon 60"}));
  // One over what the transport reads at all ends that connection, and the room hears of it.
  red.Send(std::string(70000, 'x'));
  EXPECT_EQ(blue.Drain(), Lines{"left red"});
  server.process().signal(SIGTERM);
  EXPECT_EQ(server.process().wait(), 0);
  EXPECT_EQ(Next(blue.link()), "");
  EXPECT_FALSE(blue.link().connected());
}

TEST(NetServer, APeerThatStopsAnsweringPingsIsDroppedAndOneThatAnswersStays) {
  net_test::ServerProcess server;
  ASSERT_FALSE(server.url().empty()) << server.process().output();
  Client blue(server.url()), red(server.url());
  EXPECT_EQ(blue.Say("hello 2 host Q"), "welcome blue");
  EXPECT_EQ(red.Say("hello 2 join Q"), "welcome red");
  EXPECT_EQ(Next(blue.link()), "joined red");
  // Neither says anything more; blue's connection is served and answers the server's pings,
  // red's is never served again, like a machine that froze.
  const auto quiet = std::chrono::steady_clock::now();
  Lines heard;
  while (heard.empty() && std::chrono::steady_clock::now() - quiet < std::chrono::seconds(20)) heard = blue.Drain(500);
  EXPECT_EQ(heard, Lines{"left red"});
  EXPECT_GE(std::chrono::steady_clock::now() - quiet, std::chrono::seconds(9));
  EXPECT_TRUE(blue.link().connected());
}

// A certificate for 127.0.0.1 made for the test, trusted by the client through SSL_CERT_FILE.
TEST_F(NetServerFiles, TlsServesWssWithItsCertificate) {
  const std::string cert = (dir_ / "cert.pem").string(), key = (dir_ / "key.pem").string();
  const test_support::RunResult made = test_support::RunCommand(
      "openssl", "req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                     key + " -out " + cert);
  ASSERT_EQ(made.status, 0) << made.output;
  net_test::ServerProcess server({"--tls-cert", cert, "--tls-key", key});
  ASSERT_EQ(server.url().rfind("wss://127.0.0.1:", 0), 0u) << server.process().output();

  // Unknown to the client, the certificate is refused.
  {
    netplay::Link untrusted;
    std::string error;
    ::unsetenv("SSL_CERT_FILE");
    EXPECT_FALSE(untrusted.connect(server.url(), 5000, error));
    EXPECT_NE(error.find("certificate verify failed"), std::string::npos) << error;
  }
  ::setenv("SSL_CERT_FILE", cert.c_str(), 1);
  Client blue(server.url()), red(server.url());
  EXPECT_EQ(blue.Say("hello 2 host T"), "welcome blue");
  EXPECT_EQ(red.Say("hello 2 join T"), "welcome red");
  red.Send("digest 3 00000000000000ff");
  EXPECT_EQ(blue.Drain(), (Lines{"joined red", "red digest 3 00000000000000ff"}));
  ::unsetenv("SSL_CERT_FILE");
}

// An HTTP GET through the server, as status and body ("" when the connection failed).
std::string Get(const std::string& port, const std::string& target) {
  return test_support::RunCommand("curl", "-s --path-as-is -m 5 -w ' %{http_code}' 'http://127.0.0.1:" + port + target + "'")
      .output;
}

TEST_F(NetServerFiles, WebServesThePagesFolderAndNothingOutsideIt) {
  Write(dir_ / "web/index.html", "<p>page</p>");
  Write(dir_ / "web/js/wormpit.js", "js");
  Write(dir_ / "secret.txt", "secret");
  fs::create_symlink(dir_ / "secret.txt", dir_ / "web/link.txt");
  fs::create_symlink(dir_, dir_ / "web/up");
  net_test::ServerProcess server({"--web", (dir_ / "web").string()});
  ASSERT_FALSE(server.url().empty()) << server.process().output();
  const struct {
    const char* target;
    const char* answer;
  } cases[] = {
      {"/", "<p>page</p> 200"},
      {"/index.html?join=K7", "<p>page</p> 200"},
      {"/js/wormpit.js", "js 200"},
      {"/js/", "not found\n 404"},
      {"/missing.js", "not found\n 404"},
      {"/../secret.txt", "not found\n 404"},
      {"/js/../../secret.txt", "not found\n 404"},
      {"/%2e%2e/secret.txt", "not found\n 404"},
      {"/js%2f..%2f..%2fsecret.txt", "not found\n 404"},
      {"/link.txt", "not found\n 404"},
      {"/up/secret.txt", "not found\n 404"},
      {"/index.html%00", "not found\n 404"},
  };
  for (const auto& c : cases) EXPECT_EQ(Get(server.port(), c.target), c.answer) << c.target;
  // The game's WebSocket shares the port with the page.
  Client blue(server.url());
  EXPECT_EQ(blue.Say("hello 2 host W"), "welcome blue");
}

TEST_F(NetServerFiles, BadCommandLinesAndUnusableFilesEndWithTheirReason) {
  Write(dir_ / "file", "x");
  net_test::ServerProcess taken;
  ASSERT_FALSE(taken.url().empty());
  const struct {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"--port 70000", 2, "--port takes a number from 0 to 65535, not '70000'"},
      {"--max-rooms 0", 2, "--max-rooms takes a number from 1"},
      {"--tls-cert a.pem", 2, "--tls-cert and --tls-key go together"},
      {"--frobnicate", 2, "unknown option '--frobnicate'"},
      {"--port", 2, "--port needs a value"},
      {"--bind localhost", 1, "--bind localhost: not an IP address"},
      {"--port " + taken.port(), 1, "cannot listen on 127.0.0.1 port " + taken.port()},
      {"--web " + (dir_ / "none").string(), 1, "--web " + (dir_ / "none").string() + ": No such file or directory"},
      {"--web " + (dir_ / "file").string(), 1, "--web " + (dir_ / "file").string() + ": not a folder"},
      {"--tls-cert " + (dir_ / "file").string() + " --tls-key " + (dir_ / "file").string(), 1,
       "--tls-cert " + (dir_ / "file").string() + ": "},
  };
  for (const auto& c : cases) {
    const test_support::RunResult r = test_support::RunCommand(net_test::kServer, c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find("wormpit-server: " + c.message), std::string::npos) << c.args << "\n" << r.output;
  }
}

}  // namespace
