// Where the game finds its data: --data, else the current directory when it holds the data
// set, else the installed data directory beside the executable; a directory without the set is
// refused, naming what it lacks.
#include <gtest/gtest.h>

#include "install_fixture.h"
#include "wormpit/runtime/data_dir.h"

namespace install_test {
namespace {

void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

TEST(DataPlacesTest, ADirectoryCountsWhenItHoldsTheWholeSet) {
  const fs::path root = fs::temp_directory_path() / ("wormpit-data-places-" + std::to_string(::getpid()));
  const std::vector<std::string> set = {"ru.map", "ru.kol"};
  struct Case {
    const char* what;
    std::vector<std::string> current, installed;  // the files each holds ("ru.map/": a directory)
    bool installed_known;
    const char* chosen;  // "current", "installed" or ""
    const char* missing;  // describe_missing of the places looked in, when none was chosen
  };
  const Case cases[] = {
      // Looked up without regard to case, as the game opens its files.
      {"current first", {"RU.MAP", "Ru.Kol"}, {"ru.map", "ru.kol"}, true, "current", ""},
      {"one stray file", {"ru.kol"}, {"ru.map", "ru.kol"}, true, "installed", ""},
      {"a directory of a file's name", {"ru.map/", "ru.kol"}, {"ru.map", "ru.kol"}, true, "installed", ""},
      {"neither whole", {"ru.kol"}, {"ru.map"}, true, "", "C lacks ru.map; I lacks ru.kol"},
      {"nothing anywhere", {}, {}, true, "", "C lacks ru.map and ru.kol; I lacks ru.map and ru.kol"},
      {"no installed place", {"ru.map"}, {}, false, "", "C lacks ru.kol"},
  };
  for (const Case& c : cases) {
    fs::remove_all(root);
    const fs::path current = root / "C", installed = root / "I";
    fs::create_directories(current);
    fs::create_directories(installed);
    for (const auto& [dir, files] : {std::pair{current, c.current}, std::pair{installed, c.installed}}) {
      for (const std::string& f : files) {
        if (f.back() == '/') {
          fs::create_directories(dir / f);
        } else {
          Touch(dir / f);
        }
      }
    }
    const pc::DataPlaces places =
        pc::find_data_places(current.string(), c.installed_known ? installed.string() : "", set);
    const std::string chosen = std::string(c.chosen) == "current"     ? current.string()
                               : std::string(c.chosen) == "installed" ? installed.string()
                                                                      : "";
    EXPECT_EQ(places.chosen, chosen) << c.what;
    const std::vector<std::string> looked = places.chosen == current.string() ? std::vector{current.string()}
                                            : c.installed_known ? std::vector{current.string(), installed.string()}
                                                                : std::vector{current.string()};
    EXPECT_EQ(places.looked, looked) << c.what;
    if (places.chosen.empty()) {
      std::string missing = pc::describe_missing(places.looked, set);
      for (const auto& [dir, letter] : {std::pair{current.string(), "C"}, std::pair{installed.string(), "I"}}) {
        for (size_t at; (at = missing.find(dir)) != std::string::npos;) missing.replace(at, dir.size(), letter);
      }
      EXPECT_EQ(missing, c.missing) << c.what;
    }
  }
  EXPECT_EQ(pc::list_places({"a", "b", "c"}), "a, b and c");
  fs::remove_all(root);
}

// The game itself: a screenshot tells which palette it read.
class GameDataTest : public ScratchTest {
 protected:
  // The project's data with every colour of the palette made white.
  fs::path WhiteData() {
    const fs::path data = dir_ / "white";
    fs::create_directories(data);
    for (const auto& entry : fs::directory_iterator(kBuildData)) fs::copy_file(entry.path(), data / entry.path().filename());
    std::ofstream(data / "ru.pal", std::ios::binary | std::ios::trunc) << std::string(768, '\x3f');
    return data;
  }
};

TEST_F(GameDataTest, DataGivenBeatsTheCurrentDirectoryWhichBeatsTheInstalledData) {
  const fs::path white = WhiteData();
  // From a directory without data the build tree's game finds build/data beside it, as an
  // installed one finds share/wormpit.
  const fs::path empty = dir_ / "empty";
  fs::create_directories(empty);
  ASSERT_EQ(PlayScripted(kGame, empty, dir_ / "beside.png").status, 0);
  ASSERT_EQ(PlayScripted(kGame, white, dir_ / "current.png").status, 0);
  ASSERT_EQ(PlayScripted(kGame, white, dir_ / "given.png", "--data=" + Quote(kBuildData)).status, 0);
  // A stray palette alone does not make the current directory the data's.
  const fs::path stray = dir_ / "stray";
  fs::create_directories(stray);
  fs::copy_file(white / "ru.pal", stray / "ru.pal");
  ASSERT_EQ(PlayScripted(kGame, stray, dir_ / "stray.png").status, 0);
  const std::string beside = ReadFile(dir_ / "beside.png");
  EXPECT_FALSE(beside.empty());
  EXPECT_NE(ReadFile(dir_ / "current.png"), beside);
  EXPECT_EQ(ReadFile(dir_ / "given.png"), beside);
  EXPECT_EQ(ReadFile(dir_ / "stray.png"), beside);
}

TEST_F(GameDataTest, ADataDirectoryLackingAFileTheGameNeedsIsRefused) {
  const fs::path data = dir_ / "data";
  fs::create_directories(data);
  fs::copy_file(kBuildData / "ru.map", data / "ru.map");
  const test_support::RunResult partial = PlayScripted(kGame, dir_, dir_ / "partial.png", "--data " + Quote(data));
  EXPECT_EQ(partial.status, 1);
  EXPECT_EQ(partial.output, "wormpit: --data " + data.string() + ": not the data directory: it lacks ru.kol and rubase.kol\n");
  EXPECT_FALSE(fs::exists(dir_ / "partial.png"));
  // The samples, the music and the palette the game always did without: it plays, silent
  // where a sound is missing, in the display's first colours.
  for (const char* sprites : {"ru.kol", "rubase.kol"}) fs::copy_file(kBuildData / sprites, data / sprites);
  const test_support::RunResult sprites = PlayScripted(kGame, dir_, dir_ / "sprites.png", "--data " + Quote(data));
  EXPECT_EQ(sprites.status, 0) << sprites.output;
  EXPECT_TRUE(fs::exists(dir_ / "sprites.png"));
}

TEST_F(GameDataTest, WithTheDataNowhereEveryPlaceLookedInIsNamed) {
  // The game alone, with no data beside it.
  fs::create_directories(dir_ / "bin");
  fs::create_directories(dir_ / "work");
  Touch(dir_ / "work" / "ru.map");
  fs::copy_file(kGame, dir_ / "bin" / "wormpit");
  const test_support::RunResult r =
      test_support::RunCommand("cd " + Quote(dir_ / "work") + " && " + Quote(dir_ / "bin" / "wormpit"), "--headless");
  EXPECT_EQ(r.status, 1);
  const std::string installed = (dir_ / "bin" / WORMPIT_DATA_FROM_BIN).lexically_normal().string();
  EXPECT_EQ(r.output, "wormpit: no data directory: " + (dir_ / "work").string() + " lacks ru.kol and rubase.kol; " +
                          installed + " lacks ru.map, ru.kol and rubase.kol (--data DIR names one)\n");
}

}  // namespace
}  // namespace install_test
