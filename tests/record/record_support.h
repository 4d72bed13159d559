// Runs of the game and the workshop for the record tests: files, processes, the display.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace record_test {

namespace fs = std::filesystem;

inline std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

inline std::string Game() { return std::string(WORMPIT_BINARY_DIR) + "/app/wormpit"; }
inline std::string Workshop() { return std::string(WORMPIT_BINARY_DIR) + "/app/wormpit-workshop"; }
inline std::string GameData() { return std::string(WORMPIT_BINARY_DIR) + "/data"; }

// The event lines of a record, without its comments.
inline std::string EventLines(const std::string& record) {
  std::istringstream in(record);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') out += line + "\n";
  }
  return out;
}

struct Result {
  int status = -1;
  std::string err;
};

// Runs a shell command (at most `seconds`), its standard error kept.
inline Result RunShell(const std::string& command, const fs::path& err_file, int seconds = 60) {
  const std::string full = "timeout " + std::to_string(seconds) + " " + command + " >/dev/null 2>'" +
                           err_file.string() + "'";
  const int raw = std::system(full.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Read(err_file)};
}

// A directory of its own for each test, under the build tree.
class RecordFixture : public ::testing::Test {
 protected:
  RecordFixture() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(WORMPIT_BINARY_DIR) / "test-records" / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  fs::path file(const std::string& name) const { return dir_ / name; }
  // The game headless; `args` as on its command line.
  Result Headless(const std::string& args) {
    return RunShell("'" + Game() + "' --headless --data '" + GameData() + "' " + args, file("stderr.txt"));
  }
  fs::path dir_;
};

}  // namespace record_test
