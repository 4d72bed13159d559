// What the tests of installing share: a scratch directory, the programs of the build tree,
// the files an install holds, and a scripted game whose last picture is compared.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/support/run_tool.h"

namespace install_test {

namespace fs = std::filesystem;

inline const fs::path kBuild = WORMPIT_BINARY_DIR;
inline const fs::path kSource = WORMPIT_SOURCE_DIR;
inline const fs::path kGame = kBuild / "app" / "wormpit";
inline const fs::path kBuildData = kBuild / "data";

// Appended piece by piece: GCC 12 at -O3 warns of an overlap in "'" + text + "'".
inline std::string Quote(const fs::path& path) {
  std::string quoted = "'";
  quoted += path.string();
  quoted += '\'';
  return quoted;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The game's data files, built from their sources in assets/.
inline const std::set<std::string> kDataFiles = {"rubase.kol", "ru.kol",   "ru.map",    "ru.pal",
                                                 "ting.voc",   "ouk.voc",  "yeah.voc",  "laugh.voc",
                                                 "coin.voc",   "gunis.ims", "standard.bnk"};

// The files an install of the game holds under its prefix, with the programs in `bin` and
// the data files in `data`.
inline std::set<std::string> GameFiles(const std::string& bin, const std::string& data) {
  std::set<std::string> files;
  for (const char* program : {"wormpit", "wormpit-workshop", "wormpit-tool"}) files.insert(bin + "/" + program);
  for (const std::string& file : kDataFiles) files.insert(data + "/" + file);
  files.insert("share/applications/org.wormpit.wormpit.desktop");
  files.insert("share/applications/org.wormpit.workshop.desktop");
  files.insert("share/metainfo/org.wormpit.wormpit.metainfo.xml");
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    const std::string side = std::to_string(size);
    for (const char* icon : {"wormpit", "wormpit-workshop"}) {
      files.insert("share/icons/hicolor/" + side + "x" + side + "/apps/" + icon + ".png");
    }
  }
  files.insert("share/locale/en/LC_MESSAGES/wormpit.mo");
  files.insert("share/man/man6/wormpit.6.gz");
  files.insert("share/man/man1/wormpit-workshop.1.gz");
  files.insert("share/man/man1/wormpit-tool.1.gz");
  return files;
}

// Every regular file under `root`, relative to it.
inline std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

// A game played from a key script, from `dir`, with `options`; its last picture in `png`.
inline test_support::RunResult PlayScripted(const fs::path& game, const fs::path& dir, const fs::path& png,
                                            const std::string& options = "") {
  const fs::path keys = kSource / "docs" / "screenshots" / "play.keys";
  return test_support::RunCommand("cd " + Quote(dir) + " && " + Quote(game),
                                  "--headless --seed 4 --keys " + Quote(keys) + " --time-limit 2900 --screenshot " +
                                      Quote(png) + " " + options);
}

class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = fs::temp_directory_path() / ("wormpit-install-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

}  // namespace install_test
