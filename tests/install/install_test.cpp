// cmake --install: every file in its place, the installed game run from another directory
// (and after its install was moved) plays as the build tree's does, and the files an install
// adds for desktops and manuals pass their validators.
#include <gtest/gtest.h>

#include <cctype>
#include <regex>

#include "install_fixture.h"

namespace install_test {
namespace {

class InstallTest : public ScratchTest {
 protected:
  // Installs the game's component of the build tree under `prefix`.
  void Install(const fs::path& prefix) {
    const test_support::RunResult r =
        test_support::RunCommand("cmake", "--install " + Quote(kBuild) + " --component game --prefix " + Quote(prefix));
    ASSERT_EQ(r.status, 0) << r.output;
  }
};

TEST_F(InstallTest, TheInstalledGameMovedElsewherePlaysFromAnotherDirectoryAsTheBuildTreesDoes) {
  Install(dir_ / "first");
  EXPECT_EQ(FilesUnder(dir_ / "first"), GameFiles(WORMPIT_INSTALL_BINDIR, WORMPIT_INSTALL_DATADIR));
  for (const char* file : {"ru.map", "ru.kol", "gunis.ims"}) {
    EXPECT_EQ(ReadFile(dir_ / "first" / WORMPIT_INSTALL_DATADIR / file), ReadFile(kBuildData / file)) << file;
  }
  // Found relative to the executable: a moved install still finds its data.
  fs::rename(dir_ / "first", dir_ / "moved");
  fs::create_directories(dir_ / "elsewhere");
  const test_support::RunResult installed =
      PlayScripted(dir_ / "moved" / WORMPIT_INSTALL_BINDIR / "wormpit", dir_ / "elsewhere", dir_ / "installed.png");
  ASSERT_EQ(installed.status, 0) << installed.output;
  ASSERT_EQ(PlayScripted(kGame, dir_, dir_ / "tree.png", "--data " + Quote(kBuildData)).status, 0);
  const std::string picture = ReadFile(dir_ / "installed.png");
  EXPECT_GT(picture.size(), 1000u);
  EXPECT_EQ(picture, ReadFile(dir_ / "tree.png"));
}

// A validator of the desktop's files; the test fails, naming the Debian package, without it.
test_support::RunResult Validate(const std::string& program, const std::string& package, const std::string& args) {
  if (test_support::RunCommand("command -v", program).status != 0) {
    ADD_FAILURE() << program << " is missing: ./scripts/setup --test installs " << package;
    return {-1, {}};
  }
  return test_support::RunCommand(program, args);
}

TEST(DesktopFilesTest, DesktopEntriesAndMetainfoPassTheirValidators) {
  const fs::path dist = kSource / "dist";
  for (const char* entry : {"org.wormpit.wormpit.desktop", "org.wormpit.workshop.desktop"}) {
    const test_support::RunResult r = Validate("desktop-file-validate", "desktop-file-utils", Quote(dist / entry));
    EXPECT_EQ(r.status, 0) << entry << "\n" << r.output;
    EXPECT_EQ(r.output, "") << entry;
  }
  const test_support::RunResult r =
      Validate("appstreamcli", "appstream", "validate --no-net --pedantic " + Quote(dist / "org.wormpit.wormpit.metainfo.xml"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("W:"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("I:"), std::string::npos) << r.output;
}

TEST(DesktopFilesTest, EntriesStartTheProgramsWithTheirIcons) {
  for (const auto& [entry, program] : {std::pair{"org.wormpit.wormpit.desktop", "wormpit"},
                                       std::pair{"org.wormpit.workshop.desktop", "wormpit-workshop"}}) {
    const std::string text = ReadFile(kSource / "dist" / entry);
    EXPECT_NE(text.find(std::string("\nExec=") + program + "\n"), std::string::npos) << entry;
    EXPECT_NE(text.find(std::string("\nIcon=") + program + "\n"), std::string::npos) << entry;
  }
}

// Each program's man page: formatted without a warning, and naming every option its --help
// shows.
struct ManPage {
  const char* page;
  const char* command;
};

class ManPageTest : public ::testing::TestWithParam<ManPage> {};

TEST_P(ManPageTest, FormatsCleanlyAndNamesEveryOptionOfTheHelp) {
  const fs::path page = kSource / "docs" / "man" / GetParam().page;
  const test_support::RunResult formatted =
      test_support::RunCommand("{ LC_ALL=C.UTF-8 MANWIDTH=80 man", "--warnings -E UTF-8 -l -Tutf8 -Z " + Quote(page) + " >/dev/null; }");
  EXPECT_EQ(formatted.status, 0) << formatted.output;
  EXPECT_EQ(formatted.output, "") << formatted.output;

  const test_support::RunResult help = test_support::RunCommand((kBuild / "app").string() + "/" + GetParam().command, "--help");
  ASSERT_EQ(help.status, 0);
  // In the page's source a dash of an option is written "\-".
  const std::string source = std::regex_replace(ReadFile(page), std::regex(R"(\\-)"), "-");
  const std::regex option("--[a-z][a-z-]*");
  int options = 0;
  for (std::sregex_iterator it(help.output.begin(), help.output.end(), option), end; it != end; ++it, ++options) {
    EXPECT_NE(source.find(it->str()), std::string::npos) << GetParam().page << " lacks " << it->str();
  }
  EXPECT_GE(options, 3);
}

INSTANTIATE_TEST_SUITE_P(Programs, ManPageTest,
                         ::testing::Values(ManPage{"wormpit.6", "wormpit"},
                                           ManPage{"wormpit-workshop.1", "wormpit-workshop"},
                                           ManPage{"wormpit-tool.1", "wormpit-tool"},
                                           ManPage{"wormpit-tool.1", "wormpit-tool ims"},
                                           ManPage{"wormpit-tool.1", "wormpit-tool text"},
                                           ManPage{"wormpit-tool.1", "wormpit-tool demo"}),
                         [](const ::testing::TestParamInfo<ManPage>& info) {
                           std::string name = info.param.command;
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace install_test
