// The Debian package, built by scripts/package as a packager builds it: its files, its
// dependencies, lintian without errors, and the game unpacked from it playing from another
// directory as the build tree's does.
#include <gtest/gtest.h>

#include <sstream>

#include "install_fixture.h"

namespace install_test {
namespace {

// Building the package is slow, so it happens once for the suite and the tests share the result in
// built_. Each test first asserts that the build succeeded, because Package() has a meaning only
// then.
class PackageTest : public ScratchTest {
 protected:
  // Runs before the first test, when no test's scratch directory exists yet, so the package goes
  // into the build tree.
  static void SetUpTestSuite() {
    built_ = test_support::RunCommand(Quote(kSource / "scripts" / "package"), Quote(kBuild / "package-test"));
  }
  // Relies on the script printing the package's path as its last line. With no output at all the
  // path is empty.
  static fs::path Package() {
    std::istringstream lines(built_.output);
    std::string line, last;
    while (std::getline(lines, line)) last = line;
    return last;
  }
  static test_support::RunResult built_;
};

test_support::RunResult PackageTest::built_;

TEST_F(PackageTest, BuildsAndPassesLintian) {
  ASSERT_EQ(built_.status, 0) << built_.output;
  // Lintian marks errors with "E: "; the newline ties the match to the start of a line.
  EXPECT_EQ(built_.output.find("\nE: "), std::string::npos) << built_.output;
  EXPECT_TRUE(fs::is_regular_file(Package())) << built_.output;
}

TEST_F(PackageTest, HoldsTheGameWhereDebianKeepsGamesAndItsDocuments) {
  ASSERT_EQ(built_.status, 0) << built_.output;
  const test_support::RunResult listing = test_support::RunCommand("dpkg-deb", "-c " + Quote(Package()));
  ASSERT_EQ(listing.status, 0) << listing.output;
  std::set<std::string> files;
  std::istringstream lines(listing.output);
  std::string line;
  // Only regular files begin with '-'; directories begin with 'd' and are passed over, as
  // FilesUnder does for an install.
  while (std::getline(lines, line)) {
    // "-rw-r--r-- root/root 768 2026-12-20 16:00 ./usr/share/games/wormpit/ru.pal"
    if (line.empty() || line[0] != '-') continue;
    // The mode takes ten characters and a space, so the owner starts at column 11.
    EXPECT_EQ(line.compare(11, 9, "root/root"), 0) << line;
    // Dropping the six characters of "./usr/" makes the path relative to the prefix, as in
    // GameFiles: the line above gives "share/games/wormpit/ru.pal".
    files.insert(line.substr(line.find("./usr/") + 6));
  }
  std::set<std::string> expected = GameFiles("games", "share/games/wormpit");
  expected.insert("share/doc/wormpit/copyright");
  expected.insert("share/doc/wormpit/changelog.Debian.gz");
  EXPECT_EQ(files, expected);
}

TEST_F(PackageTest, DependsOnTheLibrariesTheProgramsLinkAndNoDevelopmentPackage) {
  ASSERT_EQ(built_.status, 0) << built_.output;
  const test_support::RunResult depends = test_support::RunCommand("dpkg-deb", "-f " + Quote(Package()) + " Depends");
  ASSERT_EQ(depends.status, 0) << depends.output;
  // The trailing space marks the end of a package name, as a version condition follows it;
  // "libadplug-" is left open because the library's version is part of its package name.
  for (const char* library : {"libsdl2-2.0-0 ", "libadplug-", "libpng16-16 ", "libc6 ", "libstdc++6 "}) {
    EXPECT_NE(depends.output.find(library), std::string::npos) << library << " in " << depends.output;
  }
  EXPECT_EQ(depends.output.find("-dev"), std::string::npos) << depends.output;
  const test_support::RunResult section = test_support::RunCommand("dpkg-deb", "-f " + Quote(Package()) + " Section");
  EXPECT_EQ(section.output, "games\n");
}

TEST_F(PackageTest, TheUnpackedGamePlaysFromAnotherDirectoryAsTheBuildTreesDoes) {
  ASSERT_EQ(built_.status, 0) << built_.output;
  // Extracts the files without installing the package, so neither root rights nor the package
  // database are involved.
  ASSERT_EQ(test_support::RunCommand("dpkg-deb", "-x " + Quote(Package()) + " " + Quote(dir_ / "root")).status, 0);
  fs::create_directories(dir_ / "home");
  const test_support::RunResult r = PlayScripted(dir_ / "root/usr/games/wormpit", dir_ / "home", dir_ / "package.png");
  ASSERT_EQ(r.status, 0) << r.output;
  // The build tree's game gets its data explicitly, so the comparison shows whether the unpacked
  // game found its own.
  ASSERT_EQ(PlayScripted(kGame, dir_, dir_ / "tree.png", "--data " + Quote(kBuildData)).status, 0);
  EXPECT_EQ(ReadFile(dir_ / "package.png"), ReadFile(dir_ / "tree.png"));
}

}  // namespace
}  // namespace install_test
