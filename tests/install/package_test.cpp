// The Debian packages, built once by scripts/package as a packager builds them (without the
// unit tests, which the suite runs itself): the files made, lintian, what each package holds
// and depends on, the debug symbols, and the autopkgtest checks run against the packages
// installed in a throw-away root that the purge leaves as it was.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "install_fixture.h"

namespace install_test {
namespace {

// The version each file name here is built from. It is a std::string, not the bare macro, so that
// it can be joined to literals with +.
const std::string kVersion = WORMPIT_VERSION;

// Drops the newline that ends a command's output, so the value can go into a file name or path.
// Text without a newline comes back whole, and empty text stays empty.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// A final newline adds no empty entry, but a blank line in the middle is kept as an empty string,
// so callers must check the length before they index into a line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One build serves all the tests: the static built_ and made_ are filled before the first test and
// only read afterwards, so the tests do not depend on their order.
class PackageTest : public ::testing::Test {
 protected:
  // Nothing is asserted here. A failed build is kept in built_, and SetUp then reports it for each
  // test.
  static void SetUpTestSuite() {
    // The folder is the test's own: packages an older build left there would be installed too.
    fs::remove_all(kDir);
    // The assignment stands before the command, so it holds for this one run of the script only.
    built_ = test_support::RunCommand("DEB_BUILD_OPTIONS=nocheck " + Quote(kSource / "scripts" / "package"),
                                      Quote(kDir));
    // The paths the script prints last, one a line, after its own messages.
    const fs::path dir = fs::weakly_canonical(kDir);
    // Every line of output is tried as a path. Messages drop out because their parent is not the
    // folder or no such file exists. The parent is compared as text, which is why the folder is
    // made canonical first. A path printed twice gives one entry.
    for (const std::string& line : Lines(built_.output)) {
      const fs::path path = line;
      if (path.parent_path() == dir && fs::is_regular_file(path)) made_[path.filename().string()] = path;
    }
  }
  // A fatal failure in SetUp keeps the test's body from running, so the tests may take a finished
  // build for granted.
  void SetUp() override { ASSERT_EQ(built_.status, 0) << built_.output; }

  static fs::path Made(const std::string& name) { return kDir / name; }
  // Follows the Debian naming package_version_arch.deb. A package that is independent of the
  // architecture must be asked for with "all", since the default is the host's. Whether the file
  // exists is not checked here.
  static fs::path Deb(const std::string& package, const std::string& arch = HostArch()) {
    return Made(package + "_" + kVersion + "_" + arch + ".deb");
  }
  // The command runs on the first call only; later calls reuse the stored answer.
  static std::string HostArch() {
    static const std::string arch = FirstLine(test_support::RunCommand("dpkg-architecture", "-q DEB_HOST_ARCH").output);
    return arch;
  }
  // The newline that dpkg-deb prints after the value is kept, so callers compare with "\n"
  // appended or pass the result through FirstLine.
  static std::string Field(const fs::path& deb, const std::string& field) {
    return test_support::RunCommand("dpkg-deb", "-f " + Quote(deb) + " " + field).output;
  }
  // The regular files of a package, relative to /, each checked to belong to root.
  static std::set<std::string> Files(const fs::path& deb) {
    const test_support::RunResult listing = test_support::RunCommand("dpkg-deb", "-c " + Quote(deb));
    EXPECT_EQ(listing.status, 0) << listing.output;
    std::set<std::string> files;
    for (const std::string& line : Lines(listing.output)) {
      // "-rw-r--r-- root/root 768 2026-12-20 16:00 ./usr/share/games/wormpit/ru.pal"
      if (line.empty() || line[0] != '-') continue;
      // The mode takes ten characters and a space follows, so the owner and group start at index
      // 11; "root/root" is nine characters long.
      EXPECT_EQ(line.compare(11, 9, "root/root"), 0) << line;
      // Skips the three characters " ./", so the line above yields usr/share/games/wormpit/ru.pal,
      // without a leading slash.
      files.insert(line.substr(line.find(" ./") + 3));
    }
    return files;
  }

  // Lies in the build tree and is not removed after the tests, so the packages can still be looked
  // at until the next run empties it.
  static inline const fs::path kDir = kBuild / "package-test";
  // The script's exit status and its whole output, which is searched again for lintian's tags.
  static test_support::RunResult built_;
  // From file name to full path, for the files the script named that do exist.
  static std::map<std::string, fs::path> made_;
};

test_support::RunResult PackageTest::built_;
std::map<std::string, fs::path> PackageTest::made_;

TEST_F(PackageTest, MakesTheSourcePackageAndEveryBinaryPackageWithoutALintianTag) {
  std::set<std::string> names;
  for (const auto& [name, path] : made_) names.insert(name);
  const std::string v = kVersion, arch = "_" + HostArch();
  // The sets are compared whole, so a file too many fails as surely as a missing one. The data
  // package has no -dbgsym beside it.
  EXPECT_EQ(names, (std::set<std::string>{"wormpit_" + v + ".dsc", "wormpit_" + v + ".tar.xz",
                                          "wormpit_" + v + arch + ".buildinfo", "wormpit_" + v + arch + ".changes",
                                          "wormpit_" + v + arch + ".deb", "wormpit-dbgsym_" + v + arch + ".deb",
                                          "wormpit-server_" + v + arch + ".deb",
                                          "wormpit-server-dbgsym_" + v + arch + ".deb",
                                          "wormpit-data_" + v + "_all.deb", "libwormpit-dev_" + v + arch + ".deb"}))
      << built_.output;
  // lintian prints a tag as "X: package: tag"; with --pedantic --info every kind counts.
  for (const std::string& line : Lines(built_.output)) {
    // The size is tested first, so that short and empty lines are not indexed. "W: wormpit:
    // some-tag" fails, while "dpkg-deb: building" passes because its second character is no colon.
    EXPECT_FALSE(line.size() > 2 && line[1] == ':' && std::string("EWIPX").find(line[0]) != std::string::npos)
        << line;
  }
}

TEST_F(PackageTest, TheSourcePackageIsTheTreeWithoutBuildOutputOrBuiltData) {
  const test_support::RunResult listing =
      test_support::RunCommand("tar", "-tf " + Quote(Made("wormpit_" + kVersion + ".tar.xz")));
  ASSERT_EQ(listing.status, 0) << listing.output;
  std::set<std::string> entries;
  const std::string top = "wormpit-" + kVersion + "/";
  for (const std::string& line : Lines(listing.output)) {
    // rfind with position 0 looks only at the start, so this means "begins with". It is fatal
    // because the next line cuts off that many characters unseen.
    ASSERT_EQ(line.rfind(top, 0), 0u) << line;
    entries.insert(line.substr(top.size()));
  }
  // tar lists a directory with a slash at its end, hence "assets/".
  for (const char* source : {"debian/control", "debian/rules", "debian/tests/control", "CMakeLists.txt",
                             "assets/", "tools/assetbuild/CMakeLists.txt"}) {
    EXPECT_TRUE(entries.count(source)) << source;
  }
  // Only the start of an entry counts for the first two checks: build/x is refused,
  // tools/assetbuild/ is not, and .gitignore passes because of the slash in ".git/". Data files
  // are refused at any depth by their bare name.
  for (const std::string& entry : entries) {
    EXPECT_NE(entry.rfind("build", 0), 0u) << entry;
    EXPECT_NE(entry.rfind(".git/", 0), 0u) << entry;
    EXPECT_FALSE(kDataFiles.count(fs::path(entry).filename().string())) << "a built data file in the source: " << entry;
  }
}

// The programs and their desktop files in wormpit, the data and icons in wormpit-data: both
// together hold what cmake --install puts in place for the game. The server and its unit are
// a package of their own.
TEST_F(PackageTest, TheGameAndItsDataSplitTheInstallOfTheGame) {
  std::set<std::string> game = Files(Deb("wormpit"));
  std::set<std::string> data = Files(Deb("wormpit-data", "all"));
  // erase returns how many entries it removed, so this both proves the file is there and takes it
  // out. It must come before the checks below, because cmake --install does not put these files in
  // place.
  for (const char* doc : {"copyright", "changelog.gz"}) {
    EXPECT_EQ(game.erase(std::string("usr/share/doc/wormpit/") + doc), 1u) << doc;
    EXPECT_EQ(data.erase(std::string("usr/share/doc/wormpit-data/") + doc), 1u) << doc;
  }
  for (const std::string& file : data) {
    EXPECT_TRUE(file.rfind("usr/share/games/wormpit/", 0) == 0 || file.rfind("usr/share/icons/", 0) == 0) << file;
  }
  std::set<std::string> both = game;
  both.insert(data.begin(), data.end());
  std::set<std::string> installed;
  // GameFiles names paths below the install prefix, which is /usr in a package: games/wormpit
  // becomes usr/games/wormpit.
  for (const std::string& file : GameFiles("games", "share/games/wormpit")) installed.insert("usr/" + file);
  EXPECT_EQ(both, installed);

  const fs::path server = Deb("wormpit-server");
  EXPECT_EQ(Files(server), (std::set<std::string>{"usr/games/wormpit-server", "usr/share/man/man6/wormpit-server.6.gz",
                                                  "usr/share/doc/wormpit-server/copyright",
                                                  "usr/share/doc/wormpit-server/changelog.gz",
                                                  "lib/systemd/system/wormpit-server.service"}));
  // Prints the unit straight from the package without unpacking to disk. The member has to be
  // named with the leading "./" it has in the archive.
  const test_support::RunResult unit = test_support::RunCommand("dpkg-deb", "--fsys-tarfile " + Quote(server) +
                                                                   " | tar -xOf - ./lib/systemd/system/wormpit-server.service");
  ASSERT_EQ(unit.status, 0) << unit.output;
  // The newlines on both sides demand a whole line, so a commented-out setting or an ExecStart
  // with further arguments does not match.
  for (const char* line : {"\nExecStart=/usr/games/wormpit-server\n", "\nDynamicUser=yes\n"}) {
    EXPECT_NE(unit.output.find(line), std::string::npos) << line;
  }
}

TEST_F(PackageTest, TheLibraryPackageHoldsWhatAnotherProgramBuildsWith) {
  const std::set<std::string> files = Files(Deb("libwormpit-dev"));
  // The library folder carries the multiarch name, for example usr/lib/x86_64-linux-gnu/.
  const std::string lib =
      "usr/lib/" + FirstLine(test_support::RunCommand("dpkg-architecture", "-q DEB_HOST_MULTIARCH").output) + "/";
  for (const std::string& file : std::vector<std::string>{
           "usr/include/wormpit/video/screen.h", "usr/include/wormpit/runtime/program.h", lib + "libwormpit_pc.a",
           lib + "libwormpit_runtime.a", lib + "cmake/wormpit/wormpitConfig.cmake", lib + "pkgconfig/wormpit.pc",
           "usr/share/doc/libwormpit-dev/examples/showcase/showcase.cpp"}) {
    EXPECT_TRUE(files.count(file)) << file;
  }
  // The list above says what must be there; this loop keeps anything outside the three folders
  // out.
  for (const std::string& file : files) {
    const bool expected = file.rfind("usr/include/wormpit/", 0) == 0 || file.rfind(lib, 0) == 0 ||
                          file.rfind("usr/share/doc/libwormpit-dev/", 0) == 0;
    EXPECT_TRUE(expected) << file;
  }
  // The network game's client is the game's own.
  EXPECT_FALSE(files.count("usr/include/wormpit/netplay/link.h"));
}

// One row of the table below: the package, the values expected in its control fields, and what its
// dependencies must mention.
struct Control {
  const char* package;
  std::string arch;
  const char* section;
  std::vector<std::string> depends;  // each a piece of the Depends field
};

TEST_F(PackageTest, EachPackageDependsOnWhatItsFilesNeedAndNoMore) {
  // Ties the game to the data package of exactly its own version.
  const std::string same = " (= " + kVersion + ")";
  for (const Control& c : std::vector<Control>{
           {"wormpit", HostArch(), "games",
            {"wormpit-data" + same, "libsdl2-2.0-0 ", "libadplug-", "libpng16-16 ", "libc6 ", "libstdc++6 "}},
           {"wormpit-server", HostArch(), "games", {"libssl3 ", "libc6 ", "libstdc++6 "}},
           {"wormpit-data", "all", "games", {}},
           {"libwormpit-dev", HostArch(), "libdevel", {"libadplug-dev", "libpng-dev", "libsdl2-dev"}}}) {
    const fs::path deb = Deb(c.package, c.arch);
    EXPECT_EQ(Field(deb, "Architecture"), c.arch + "\n") << c.package;
    EXPECT_EQ(Field(deb, "Section"), std::string(c.section) + "\n") << c.package;
    const std::string depends = Field(deb, "Depends");
    // The pieces are searched as plain text. The space after "libc6 " ends the name, so libc6-dev
    // would not do, while "libadplug-" leaves the rest of the name open.
    for (const std::string& piece : c.depends) EXPECT_NE(depends.find(piece), std::string::npos) << c.package << ": " << depends;
    // Only the library package may ask for development packages.
    if (std::string(c.package) != "libwormpit-dev") {
      EXPECT_EQ(depends.find("-dev"), std::string::npos) << depends;
    }
  }
  EXPECT_EQ(FirstLine(Field(Deb("wormpit-data", "all"), "Depends")), "");
}

// Every program has its debug symbols in its package's -dbgsym, found by its build id.
TEST_F(PackageTest, TheDebugSymbolsPackagesHoldEachProgramsSymbols) {
  // The process id keeps runs at the same time apart. Both packages are unpacked into this one
  // root.
  const fs::path root = fs::temp_directory_path() / ("wormpit-dbgsym-" + std::to_string(::getpid()));
  for (const auto& [package, programs] : std::map<std::string, std::vector<std::string>>{
           {"wormpit", {"wormpit", "wormpit-workshop", "wormpit-tool"}}, {"wormpit-server", {"wormpit-server"}}}) {
    ASSERT_EQ(test_support::RunCommand("dpkg-deb", "-x " + Quote(Deb(package)) + " " + Quote(root)).status, 0);
    const std::set<std::string> symbols = Files(Deb(package + "-dbgsym"));
    for (const std::string& program : programs) {
      const test_support::RunResult notes =
          test_support::RunCommand("readelf", "-n " + Quote(root / "usr/games" / program));
      const size_t at = notes.output.find("Build ID: ");
      ASSERT_NE(at, std::string::npos) << program << "\n" << notes.output;
      // "Build ID: " is ten characters long; the id runs from there to the end of the line.
      const std::string id = notes.output.substr(at + 10, notes.output.find('\n', at) - at - 10);
      // The first two digits of the id name the folder and the rest the file: abcdef would be
      // .build-id/ab/cdef.debug.
      EXPECT_TRUE(symbols.count("usr/lib/debug/.build-id/" + id.substr(0, 2) + "/" + id.substr(2) + ".debug")) << program;
    }
  }
  fs::remove_all(root);
}

TEST_F(PackageTest, AutopkgtestPassesOnTheInstalledPackagesAndThePurgeLeavesNothing) {
  const test_support::RunResult r =
      test_support::RunCommand(Quote(kSource / "tests" / "install" / "throwaway_root.sh"), Quote(kDir));
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* test : {"scripted-game", "library-user", "server"}) {
    std::string summary = test;
    // Pads the name with spaces to 21 columns, as the summary does: "server" gets 15. The newline
    // put before it ties the match to the start of a line.
    summary.resize(21, ' ');
    EXPECT_NE(r.output.find("\n" + summary + "PASS"), std::string::npos) << test << "\n" << r.output;
  }
  EXPECT_NE(r.output.find("the purge left nothing of"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace install_test
