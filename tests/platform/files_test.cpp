// Names looked up without regard to case, whole-or-nothing writes, sorted directory searches.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "wormpit/pc/files.h"

namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("wormpit-files-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static void write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }
  static std::string read(const std::string& name) {
    std::ifstream in(name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_, old_;
};

TEST_F(FilesTest, ExistingNameKeepsItsOwnCase) {
  write("ru.pal", "old");
  EXPECT_EQ(pc::resolve_name("ru.PAL"), "ru.pal");
  EXPECT_EQ(pc::resolve_name("RU.Pal"), "ru.pal");
  EXPECT_EQ(pc::resolve_name("NEW.KOL"), "NEW.KOL");
  fs::create_directory("Sub");
  write("Sub/Tile.kol", "x");
  EXPECT_EQ(pc::resolve_name("Sub/TILE.KOL"), "Sub/Tile.kol");
  std::FILE* f = pc::open_file("RU.PAL", "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST_F(FilesTest, ReplacingFileKeepsTheOldFileUntilCommitted) {
  write("ru.kol", "old contents");
  {
    pc::ReplacingFile out("ru.KOL");
    ASSERT_TRUE(out.is_open());
    out.write("new", 3);
    EXPECT_EQ(read("ru.kol"), "old contents");
  }  // not committed
  EXPECT_EQ(read("ru.kol"), "old contents");
  {
    pc::ReplacingFile out("ru.KOL");
    out.write("new", 3);
    EXPECT_TRUE(out.commit());
  }
  EXPECT_EQ(read("ru.kol"), "new");
  EXPECT_FALSE(fs::exists("ru.KOL") && !fs::equivalent("ru.KOL", "ru.kol"));
  int entries = 0;
  for (const auto& e : fs::directory_iterator(".")) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);  // no temporary left behind
  pc::ReplacingFile nowhere("no-such-dir/x.kol");
  EXPECT_FALSE(nowhere.is_open());
  EXPECT_FALSE(nowhere.commit());
}

TEST_F(FilesTest, MasksMatchAsOnDos) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  };
  for (const Case& c : {Case{"*.*", "README", true}, Case{"*.*", "a.b", true}, Case{"*.KOL", "ru.kol", true},
                        Case{"*.KOL", "ru.kolx", false}, Case{"*.KOL", "rukol", false}, Case{"R?.*", "ru.pal", true},
                        Case{"R?.*", "rub.pal", false}, Case{"*.PCX", "A Long Picture Name.pcx", true},
                        Case{"TI*.V?C", "ting.voc", true}, Case{"*", "anything.at.all", true}}) {
    EXPECT_EQ(pc::mask_matches(c.mask, c.name), c.match) << c.mask << " " << c.name;
  }
}

TEST_F(FilesTest, SearchGivesDotsFirstThenNamesSortedWithoutCase) {
  write("b.kol", "");
  write("A.KOL", "");
  write("c.pcx", "");
  write("A very long sprite name.kol", "");
  fs::create_directory("sub");
  std::vector<std::string> names;
  for (const auto& e : pc::find_files("", "*.*")) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A very long sprite name.kol", "A.KOL", "b.kol",
                                             "c.pcx", "sub"}));
  names.clear();
  for (const auto& e : pc::find_files("", "*.KOL")) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A very long sprite name.kol", "A.KOL", "b.kol"}));
}

}  // namespace
