// The tree keeps its layers: no include goes up or sideways, and the host's own facilities
// (SDL, files, the clock, threads) appear only where the tables allow them.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "tests/layers/layer_rules.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = WORMPIT_SOURCE_DIR;
// Built from kRoot, so it must stay below it: constants of one file are initialised in the order
// they are written.
const fs::path kLayers = kRoot / "tests/layers/layers.txt";
const fs::path kHostCalls = kRoot / "tests/layers/host_calls.txt";

// The shell's exit status is 0 when git was found and ran; its output is thrown away.
bool HaveGit() { return std::system("git --version >/dev/null 2>&1") == 0; }

// The rules read the files git knows: an unpacked source package has no git checkout to list
// (its tree was checked where it was made), a package build may have no git at all.
bool InGitCheckout(const fs::path& root) { return HaveGit() && fs::exists(root / ".git"); }

TEST(Layers, EveryIncludeOfTheTreeGoesDown) {
  // GTEST_SKIP returns from the test, so the check does not run on a tree git cannot list.
  if (!InGitCheckout(kRoot)) GTEST_SKIP() << kRoot << " is no git checkout";
  const auto violations = layers::check_includes(kRoot, kLayers);
  EXPECT_TRUE(violations.empty()) << layers::describe(violations);
}

TEST(Layers, HostFacilitiesOnlyWhereAllowed) {
  if (!InGitCheckout(kRoot)) GTEST_SKIP() << kRoot << " is no git checkout";
  const auto violations = layers::check_host_calls(kRoot, kHostCalls);
  EXPECT_TRUE(violations.empty()) << layers::describe(violations);
}

// The build passes the list as "folder=archive,folder=archive", so a path in it may not hold a
// comma, nor a folder an equals sign.
std::vector<layers::Library> TheTreesLibraries() {
  std::vector<layers::Library> libraries;
  std::istringstream in(WORMPIT_LAYER_LIBRARIES);
  for (std::string entry; std::getline(in, entry, ',');) {
    const auto equals = entry.find('=');
    libraries.push_back({entry.substr(0, equals), entry.substr(equals + 1)});
  }
  return libraries;
}

TEST(Layers, EveryLibraryCallsOnlyTheLayersBelowIt) {
  const auto libraries = TheTreesLibraries();
  // With an empty or cut-off list the check would pass without having looked at much.
  ASSERT_GT(libraries.size(), 10u);
  const auto violations = layers::check_links(kLayers, libraries);
  EXPECT_TRUE(violations.empty()) << layers::describe(violations);
}

// Libraries of a few lines each, built here: a call declared by hand, with no include to see.
TEST(Layers, ACallUpThroughADeclarationByHandIsCaught) {
  // The process number in the name keeps test runs at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("layers_links_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto library = [&](const std::string& name, const std::string& code) {
    // The temporary stream is closed at the end of this statement, so the compiler reads a
    // complete file.
    std::ofstream(dir / (name + ".cpp")) << code;
    const std::string object = (dir / (name + ".o")).string(), archive = (dir / ("lib" + name + ".a")).string();
    const std::string command = std::string(WORMPIT_CXX_COMPILER) + " -std=c++20 -c '" + (dir / (name + ".cpp")).string() +
                                "' -o '" + object + "' && " + WORMPIT_AR + " rcs '" + archive + "' '" + object + "'";
    // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to return
    // a path.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return fs::path(archive);
  };
  // Two calls here must pass: video's of pc::now(), which the table allows, and the runtime's of
  // the sdl registration, which check_links exempts. Video's call of poll_points(), defined in the
  // runtime, is the one left to report.
  const std::vector<layers::Library> libraries = {
      {"wormpit/pc", library("pc", "namespace pc { int now() { return 1; } }\n")},
      {"wormpit/runtime", library("runtime", "namespace pc { void register_sdl_backend();\n"
                                             "int poll_points() { register_sdl_backend(); return 3; } }\n")},
      {"wormpit/backends/sdl", library("sdl", "namespace pc { void register_sdl_backend() {} }\n")},
      {"wormpit/video", library("video", "namespace pc { int now(); int poll_points(); }\n"
                                         "int frame() { return pc::now() + pc::poll_points(); }\n")}};
  const auto violations = layers::check_links(kLayers, libraries);
  // Removed before the assertions, since a failing ASSERT leaves the test at once.
  fs::remove_all(dir);
  ASSERT_EQ(violations.size(), 1u) << layers::describe(violations);
  EXPECT_EQ(violations[0].file, "libvideo.a");
  EXPECT_EQ(violations[0].what, "wormpit/video calls pc::poll_points() of wormpit/runtime");
  // The folder is gone by now, so nm fails on the archive and that failure is the single
  // violation.
  EXPECT_EQ(layers::check_links(kLayers, {{"wormpit/pc", dir / "libnone.a"}}).size(), 1u);
}

// A small tree of its own with the project's tables, and files planted in it.
class PlantedTree : public ::testing::Test {
 protected:
  PlantedTree() : root_(fs::temp_directory_path() / ("layers_test_" + std::to_string(::getpid()))) {}
  void SetUp() override {
    // Clears what an earlier run with the same process number may have left.
    fs::remove_all(root_);
    fs::create_directories(root_);
    // A skip in SetUp also keeps the test's body from running; the destructor still cleans up.
    if (!HaveGit()) GTEST_SKIP() << "no git";
    // Nothing is added to the index: the planted files are listed as new ones, which is enough for
    // the checks.
    ASSERT_EQ(std::system(("git init -q '" + root_.string() + "'").c_str()), 0);
    // These three files keep the rules, and they make "wormpit" a known top folder, without which
    // includes from the root would count as foreign.
    Write("wormpit/pc/pc.h", "#pragma once\n");
    Write("wormpit/video/screen.h", "#pragma once\n#include \"wormpit/pc/pc.h\"\n");
    Write("wormpit/music/ims_player.cpp", "#include \"wormpit/pc/pc.h\"\n");
  }
  ~PlantedTree() override { fs::remove_all(root_); }
  // Creates the missing folders and replaces a file that already exists; the stream closes before
  // the return, so git and the checks see the whole text.
  void Write(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << text;
  }
  fs::path root_;
};

// Shows that the base files add no violations, so the counts in the tests below come from what
// each one plants.
TEST_F(PlantedTree, CleanTreePasses) {
  EXPECT_TRUE(layers::check_includes(root_, kLayers).empty());
  EXPECT_TRUE(layers::check_host_calls(root_, kHostCalls).empty());
}

TEST_F(PlantedTree, UpwardAndSidewaysIncludesAreCaught) {
  Write("wormpit/pc/machine.cpp", "#include \"wormpit/pc/pc.h\"\n#include \"wormpit/video/screen.h\"\n");
  // ims_player.h does not exist in this tree; a path from the root under a known top folder is
  // judged all the same.
  Write("wormpit/voice/voice.cpp", "// plays samples\n#include \"wormpit/music/ims_player.h\"\n");
  Write("wormpit/dos/timer.cpp", "#include \"wormpit/runtime/session.h\"\n");
  const auto violations = layers::check_includes(root_, kLayers);
  ASSERT_EQ(violations.size(), 3u) << layers::describe(violations);
  // Violations follow the sorted paths: dos, then pc, then voice, whatever the order of writing.
  EXPECT_EQ(violations[0].file, "wormpit/dos/timer.cpp");
  EXPECT_EQ(violations[0].what, "wormpit/dos may not include wormpit/runtime/session.h");
  EXPECT_EQ(violations[1].file, "wormpit/pc/machine.cpp");
  EXPECT_EQ(violations[1].line, 2);
  EXPECT_EQ(violations[2].file, "wormpit/voice/voice.cpp");
  EXPECT_EQ(violations[2].line, 2);
}

TEST_F(PlantedTree, EveryIncludeFormIsFollowed) {
  // This file has to exist: "../runtime/session.h" is resolved beside the including file, and that
  // lookup accepts known files alone.
  Write("wormpit/runtime/session.h", "#pragma once\n");
  Write("wormpit/video/palette.cpp", "#include <wormpit/runtime/session.h>\n");
  // The second include goes down to pc and is allowed, so this file adds one violation, not two.
  Write("wormpit/music/music_clock.cpp", "#include \"../runtime/session.h\"\n#include \"../pc/pc.h\"\n");
  // Blanks around the '#' are accepted, and "video/.." is folded away before the layer is looked
  // up.
  Write("wormpit/sprite/sprite.cpp", "  #  include \"wormpit/video/../runtime/session.h\"\n#include <vector>\n");
  // Beside the file, and headers from outside the tree, are no layer's business.
  Write("wormpit/video/palette.h", "#include \"screen.h\"\n#include <wormpit_not_ours/x.h>\n");
  const auto violations = layers::check_includes(root_, kLayers);
  ASSERT_EQ(violations.size(), 3u) << layers::describe(violations);
  EXPECT_EQ(violations[0].file, "wormpit/music/music_clock.cpp");
  EXPECT_EQ(violations[0].what, "wormpit/music may not include wormpit/runtime/session.h");
  EXPECT_EQ(violations[1].file, "wormpit/sprite/sprite.cpp");
  EXPECT_EQ(violations[2].file, "wormpit/video/palette.cpp");
}

// The files git knows, whatever their folder is called; what it ignores is no source.
TEST_F(PlantedTree, TheFilesGitKnowsAreCheckedAndTheIgnoredAreNot) {
  Write(".gitignore", "/out/\n");
  Write("wormpit/pc/build_helpers/clock.cpp", "#include \"wormpit/video/screen.h\"\n");
  // Its text breaks the same rule as the file above, so a count of one proves the ignored folder
  // was left out.
  Write("out/wormpit/pc/generated.cpp", "#include \"wormpit/video/screen.h\"\n");
  Write("out/stray.cpp", "int x;\n");
  const auto violations = layers::check_includes(root_, kLayers);
  ASSERT_EQ(violations.size(), 1u) << layers::describe(violations);
  EXPECT_EQ(violations[0].file, "wormpit/pc/build_helpers/clock.cpp");
}

TEST(Layers, ARootGitCannotListIsReported) {
  if (!HaveGit()) GTEST_SKIP() << "no git";
  // A plain folder without git init, so the listing fails and check_includes returns before it
  // reads a source.
  const fs::path root = fs::temp_directory_path() / ("layers_nogit_" + std::to_string(::getpid()));
  fs::create_directories(root);
  const auto violations = layers::check_includes(root, kLayers);
  fs::remove_all(root);
  ASSERT_EQ(violations.size(), 1u);
  EXPECT_NE(violations[0].what.find("cannot list the files git knows"), std::string::npos) << violations[0].what;
}

TEST_F(PlantedTree, AFileOfNoLayerIsCaught) {
  // One file is enough to make "newfolder" a top folder, so it is checked, and no row of the table
  // holds it.
  Write("newfolder/thing.cpp", "int x;\n");
  const auto violations = layers::check_includes(root_, kLayers);
  ASSERT_EQ(violations.size(), 1u);
  EXPECT_EQ(violations[0].file, "newfolder/thing.cpp");
}

TEST_F(PlantedTree, HostCallsOutsideTheirFilesAreCaught) {
  Write("wormpit/video/palette.cpp", "#include <SDL.h>\n");
  Write("wormpit/sprite/sprite.cpp", "void f() { std::FILE* f = std::fopen(\"x\", \"rb\"); }\n");
  // The include is a violation; the second line is not, as the text after "//" is cut off before
  // matching.
  Write("wormpit/music/music_clock.cpp", "#include <chrono>\n// std::thread in a comment is no call\n");
  Write("game/rules.cpp", "#include <thread>\n");
  // `work` is declared nowhere, which does no harm: planted sources are read as text and not
  // compiled.
  Write("game/options.cpp", "const char* home = std::getenv(\"HOME\");\nauto later = std::async(work);\n");
  // Allowed where the table says so.
  Write("wormpit/backends/sdl/sdl_host.cpp", "#include <SDL.h>\n#include <thread>\n");
  Write("wormpit/pc/files.cpp", "#include <dirent.h>\n");
  const auto violations = layers::check_host_calls(root_, kHostCalls);
  // Two from options.cpp, one for each of its lines, and one each from rules, music_clock, sprite
  // and palette; the two allowed files add none.
  ASSERT_EQ(violations.size(), 6u) << layers::describe(violations);
  EXPECT_EQ(violations[0].file, "game/options.cpp");
  EXPECT_NE(violations[0].what.find("environment"), std::string::npos);
  EXPECT_EQ(violations[1].line, 2);
  EXPECT_NE(violations[1].what.find("threads"), std::string::npos);
  EXPECT_EQ(violations[2].file, "game/rules.cpp");
  EXPECT_NE(violations[2].what.find("threads"), std::string::npos);
  EXPECT_EQ(violations[3].file, "wormpit/music/music_clock.cpp");
  EXPECT_NE(violations[3].what.find("clock"), std::string::npos);
  EXPECT_EQ(violations[4].file, "wormpit/sprite/sprite.cpp");
  EXPECT_EQ(violations[5].file, "wormpit/video/palette.cpp");
  EXPECT_NE(violations[5].what.find("SDL"), std::string::npos);
}

TEST(Layers, AMalformedTableIsReported) {
  const fs::path table = fs::temp_directory_path() / ("layers_bad_" + std::to_string(::getpid()) + ".txt");
  std::ofstream(table) << "# comment\nwormpit/pc\n";
  const auto violations = layers::check_includes(kRoot, table);
  fs::remove(table);
  ASSERT_EQ(violations.size(), 1u);
  EXPECT_EQ(violations[0].line, 2);
  // A table that cannot be opened gives one violation, and the sources are not checked against the
  // empty table.
  EXPECT_EQ(layers::check_includes(kRoot, "/nonexistent/layers.txt").size(), 1u);
}

}  // namespace
