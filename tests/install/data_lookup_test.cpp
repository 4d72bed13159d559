// Where the game finds its data: --data, else the current directory when it holds the data,
// else the installed data directory beside the executable; a missing map names the places.
#include <gtest/gtest.h>

#include "install_fixture.h"
#include "wormpit/runtime/data_dir.h"

namespace install_test {
namespace {

void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

class DataPlacesTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    current_ = (dir_ / "here").string();
    installed_ = (dir_ / "share" / "wormpit").string();
    fs::create_directories(current_);
    fs::create_directories(installed_);
  }
  pc::DataPlaces Find() const { return pc::find_data_places(current_, installed_, {"ru.map", "ru.pal"}); }

  std::string current_, installed_;
};

TEST_F(DataPlacesTest, TheCurrentDirectoryComesFirstWhenItHoldsAnyDataFile) {
  Touch(fs::path(installed_) / "ru.map");
  // Looked up without regard to case, as the game opens its files.
  Touch(fs::path(current_) / "RU.PAL");
  const pc::DataPlaces places = Find();
  EXPECT_EQ(places.chosen, current_);
  EXPECT_EQ(places.looked, std::vector<std::string>{current_});
}

TEST_F(DataPlacesTest, TheInstalledDirectoryServesWhenTheCurrentOneHoldsNone) {
  Touch(fs::path(installed_) / "ru.map");
  // A directory of the data file's name is not the data.
  fs::create_directories(fs::path(current_) / "ru.map");
  const pc::DataPlaces places = Find();
  EXPECT_EQ(places.chosen, installed_);
  EXPECT_EQ(places.looked, (std::vector<std::string>{current_, installed_}));
}

TEST_F(DataPlacesTest, WithTheDataNowhereTheCurrentDirectoryStaysAndBothPlacesAreNamed) {
  const pc::DataPlaces places = Find();
  EXPECT_EQ(places.chosen, current_);
  EXPECT_EQ(places.looked, (std::vector<std::string>{current_, installed_}));
  EXPECT_EQ(pc::list_places(places.looked), current_ + " and " + installed_);
  EXPECT_EQ(pc::list_places({"a", "b", "c"}), "a, b and c");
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
  const std::string beside = ReadFile(dir_ / "beside.png");
  EXPECT_FALSE(beside.empty());
  EXPECT_NE(ReadFile(dir_ / "current.png"), beside);
  EXPECT_EQ(ReadFile(dir_ / "given.png"), beside);
}

TEST_F(GameDataTest, AMissingMapNamesEveryPlaceLookedIn) {
  // The game alone, with no data beside it.
  fs::create_directories(dir_ / "bin");
  fs::create_directories(dir_ / "work");
  fs::copy_file(kGame, dir_ / "bin" / "wormpit");
  const test_support::RunResult r =
      test_support::RunCommand("cd " + Quote(dir_ / "work") + " && " + Quote(dir_ / "bin" / "wormpit"), "--headless");
  EXPECT_EQ(r.status, 1);
  const std::string installed = (dir_ / "bin" / WORMPIT_DATA_FROM_BIN).lexically_normal().string();
  const std::string places = (dir_ / "work").string() + " and " + installed;
  // On a line of its own after the library's messages of the sprites it did not find.
  EXPECT_NE(r.output.find("open error ...!!\nwormpit: cannot open ru.map (looked in " + places +
                          "): No such file or directory"),
            std::string::npos)
      << r.output;

  const test_support::RunResult given = test_support::RunCommand(Quote(dir_ / "bin" / "wormpit"),
                                                                 "--headless --data " + Quote(dir_ / "work"));
  EXPECT_EQ(given.status, 1);
  EXPECT_NE(given.output.find("(looked in " + (dir_ / "work").string() + "):"), std::string::npos) << given.output;
}

}  // namespace
}  // namespace install_test
