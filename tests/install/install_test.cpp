// cmake --install: every file in its place, the installed game run from another directory
// (and after its install was moved) plays as the build tree's does, and the files an install
// adds for desktops and manuals pass their validators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>

#include "install_fixture.h"
#include "wormpit/runtime/capture.h"

namespace install_test {
namespace {

class InstallTest : public ScratchTest {
 protected:
  // Installs the game's component of the build tree under `prefix`.
  void Install(const fs::path& prefix) {
    // The prefix given here overrides the configured one, which keeps the install inside the
    // scratch directory.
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
  // The English catalog is found the same way.
  const test_support::RunResult english = test_support::RunCommand(
      "cd " + Quote(dir_ / "elsewhere") + " && " + Quote(dir_ / "moved" / WORMPIT_INSTALL_BINDIR / "wormpit"),
      "--headless --language en --keys " + Quote(kSource / "docs/screenshots/title.keys") +
          " --time-limit 1500 --screenshot " + Quote(dir_ / "english.png"));
  ASSERT_EQ(english.status, 0) << english.output;
  EXPECT_EQ(english.output.find("wormpit:"), std::string::npos) << english.output;
  EXPECT_EQ(ReadFile(dir_ / "english.png"), ReadFile(kSource / "tests/golden/title.en.png"));
}

// The server is a component of its own, so it can be packaged apart from the game.
TEST_F(InstallTest, TheServerInstallsAsAComponentOfItsOwn) {
  const test_support::RunResult r = test_support::RunCommand(
      "cmake", "--install " + Quote(kBuild) + " --component server --prefix " + Quote(dir_ / "server"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(FilesUnder(dir_ / "server"), (std::set<std::string>{std::string(WORMPIT_INSTALL_BINDIR) + "/wormpit-server",
                                                                 "share/man/man6/wormpit-server.6.gz"}));
}

// A validator of the desktop's files; the test fails, naming the Debian package, without it.
test_support::RunResult Validate(const std::string& program, const std::string& package, const std::string& args) {
  // "command -v" is a shell builtin that looks a program up without running it.
  if (test_support::RunCommand("command -v", program).status != 0) {
    ADD_FAILURE() << program << " is missing: ./scripts/setup --test installs " << package;
    // A status of -1 makes the caller's check for 0 fail too, so a missing validator cannot pass
    // as a clean result.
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
  // The metainfo as the build fills it in.
  const test_support::RunResult r = Validate("appstreamcli", "appstream",
                                             "validate --no-net --pedantic " + Quote(kBuild / "dist" / "org.wormpit.wormpit.metainfo.xml"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("W:"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("I:"), std::string::npos) << r.output;
  // Each screenshot the metainfo shows is one of docs/screenshots, where they are made.
  const std::string metainfo = ReadFile(dist / "org.wormpit.wormpit.metainfo.xml.in");
  int shown = 0;
  for (size_t at = 0; (at = metainfo.find("/screenshots/", at)) != std::string::npos; ++shown) {
    at += 13;
    const std::string name = metainfo.substr(at, metainfo.find('<', at) - at);
    EXPECT_TRUE(fs::exists(kSource / "docs" / "screenshots" / name)) << name;
  }
  EXPECT_EQ(shown, 3);
}

TEST(DesktopFilesTest, EntriesStartTheProgramsWithTheirIcons) {
  for (const auto& [entry, program] : {std::pair{"org.wormpit.wormpit.desktop", "wormpit"},
                                       std::pair{"org.wormpit.workshop.desktop", "wormpit-workshop"}}) {
    const std::string text = ReadFile(kSource / "dist" / entry);
    // The newlines on both sides demand a whole line: "Exec=wormpit" is not satisfied by
    // "Exec=wormpit-workshop", nor by a line with further arguments.
    EXPECT_NE(text.find(std::string("\nExec=") + program + "\n"), std::string::npos) << entry;
    EXPECT_NE(text.find(std::string("\nIcon=") + program + "\n"), std::string::npos) << entry;
  }
}

// Takes the 16x16 icon as the master and checks that each larger one repeats every master pixel as
// a square block, with no smoothing between blocks.
TEST(IconsTest, EverySizeIsTheSmallestEnlargedPixelForPixel) {
  for (const char* name : {"wormpit", "wormpit-workshop"}) {
    const fs::path dir = kBuild / "icons" / "hicolor";
    std::vector<uint8_t> small;
    int small_side = 0, height = 0;
    std::string error;
    ASSERT_TRUE(pc::read_png((dir / "16x16/apps" / (std::string(name) + ".png")).string(), small, small_side, height,
                             error))
        << error;
    ASSERT_EQ(small_side, 16);
    // All of these are multiples of 16, so the scale below is a whole number.
    for (const int size : {32, 48, 64, 128, 256}) {
      const std::string side = std::to_string(size);
      std::vector<uint8_t> big;
      int width = 0;
      ASSERT_TRUE(pc::read_png((dir / (side + "x" + side) / "apps" / (std::string(name) + ".png")).string(), big, width,
                               height, error))
          << error;
      // Fatal, because the loops index the pixels by these dimensions and a smaller picture would
      // be read past its end.
      ASSERT_EQ(width, size);
      ASSERT_EQ(height, size);
      const int scale = size / 16;
      int differing = 0;
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          // Pixels are four bytes each, row by row. At size 48 the scale is 3, so the pixel x=47,
          // y=5 starts at (5*48+47)*4 = 1148 and is compared with the master's x=15, y=1 at
          // (1*16+15)*4 = 124.
          const size_t at = static_cast<size_t>((y * size + x) * 4);
          const size_t from = static_cast<size_t>(((y / scale) * 16 + x / scale) * 4);
          // Adds 1 for a pixel in which any of the four bytes differs. Counting gives one failure
          // per icon and size instead of one per pixel.
          differing += !std::equal(big.begin() + static_cast<long>(at), big.begin() + static_cast<long>(at) + 4,
                                   small.begin() + static_cast<long>(from));
        }
      }
      EXPECT_EQ(differing, 0) << name << " at " << size;
    }
  }
}

// The version the programs show is the one the man pages, the metainfo and the package's
// changelog name.
TEST(VersionTest, TheInstalledFilesNameTheProgramsVersion) {
  const std::string version = WORMPIT_VERSION;
  for (const char* page : {"wormpit.6", "wormpit-workshop.1", "wormpit-tool.1", "wormpit-server.6"}) {
    EXPECT_NE(ReadFile(kSource / "docs" / "man" / page).find("\"wormpit " + version + "\""), std::string::npos) << page;
  }
  EXPECT_NE(ReadFile(kSource / "dist" / "org.wormpit.wormpit.metainfo.xml.in").find("<release version=\"" + version + "\""),
            std::string::npos);
  EXPECT_EQ(ReadFile(kSource / "debian" / "changelog").rfind("wormpit (" + version + ") ", 0), 0u);
}

// The maintainer is named in debian/control; the metainfo takes the name from there, and every
// entry of the changelog is signed by the maintainer.
TEST(MaintainerTest, TheChangelogAndTheMetainfoNameTheMaintainerOfTheControlFile) {
  const std::string control = ReadFile(kSource / "debian" / "control");
  std::smatch maintainer;
  ASSERT_TRUE(std::regex_search(control, maintainer, std::regex("\nMaintainer: (([^<\n]*) <[^>\n]+>)\n")));
  EXPECT_NE(ReadFile(kBuild / "dist" / "org.wormpit.wormpit.metainfo.xml")
                .find("<developer_name>" + maintainer[2].str() + "</developer_name>"),
            std::string::npos);
  const std::string changelog = ReadFile(kSource / "debian" / "changelog");
  const std::regex trailer("\n -- ([^\n]*>)  ");
  int entries = 0;
  for (auto it = std::sregex_iterator(changelog.begin(), changelog.end(), trailer); it != std::sregex_iterator(); ++it) {
    EXPECT_EQ((*it)[1].str(), maintainer[1].str());
    ++entries;
  }
  EXPECT_GT(entries, 0);
}

// Each program's man page: formatted without a warning, and naming every option its --help
// shows.
struct ManPage {
  // A file name under docs/man. Several commands can share one page, as the tool's commands do.
  const char* page;
  // The program, followed by a tool command where there is one; it is run with --help as it
  // stands.
  const char* command;
};

class ManPageTest : public ::testing::TestWithParam<ManPage> {};

TEST_P(ManPageTest, FormatsCleanlyAndNamesEveryOptionOfTheHelp) {
  const fs::path page = kSource / "docs" / "man" / GetParam().page;
  // The formatted page goes to /dev/null inside the braces, so the captured output holds only what
  // man and its formatter complain about. Locale and width are set here to keep the result
  // independent of the caller's environment.
  const test_support::RunResult formatted =
      test_support::RunCommand("{ LC_ALL=C.UTF-8 MANWIDTH=80 man", "--warnings -E UTF-8 -l -Tutf8 -Z " + Quote(page) + " >/dev/null; }");
  EXPECT_EQ(formatted.status, 0) << formatted.output;
  EXPECT_EQ(formatted.output, "") << formatted.output;

  const test_support::RunResult help = test_support::RunCommand((kBuild / "app").string() + "/" + GetParam().command, "--help");
  ASSERT_EQ(help.status, 0);
  // In the page's source a dash of an option is written "\-".
  const std::string source = std::regex_replace(ReadFile(page), std::regex(R"(\\-)"), "-");
  // Matches stop at the first character that is neither a lower-case letter nor a dash, so
  // "--seed=7" in a help text yields "--seed".
  const std::regex option("--[a-z][a-z-]*");
  int options = 0;
  // An option that the help shows twice is checked and counted twice.
  for (std::sregex_iterator it(help.output.begin(), help.output.end(), option), end; it != end; ++it, ++options) {
    EXPECT_NE(source.find(it->str()), std::string::npos) << GetParam().page << " lacks " << it->str();
  }
  // Guards against a vacuous pass: if the help text held no match, the loop above would check
  // nothing.
  EXPECT_GE(options, 3);
}

INSTANTIATE_TEST_SUITE_P(Programs, ManPageTest,
                         ::testing::Values(ManPage{"wormpit.6", "wormpit"},
                                           ManPage{"wormpit-workshop.1", "wormpit-workshop"},
                                           ManPage{"wormpit-tool.1", "wormpit-tool"},
                                           ManPage{"wormpit-tool.1", "wormpit-tool ims"},
                                           ManPage{"wormpit-tool.1", "wormpit-tool fmcompare"},
                                           ManPage{"wormpit-tool.1", "wormpit-tool text"},
                                           ManPage{"wormpit-tool.1", "wormpit-tool demo"},
                                           ManPage{"wormpit-server.6", "wormpit-server"}),
                         [](const ::testing::TestParamInfo<ManPage>& info) {
                           std::string name = info.param.command;
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace install_test
