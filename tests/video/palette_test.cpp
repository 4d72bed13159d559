#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/video/machine_fixture.h"
#include "wormpit/video/screen.h"

using namespace wormpit;

namespace {

using PaletteTest = MachineTest;

// A table unlike the default colours: entry i is (i % 64, (i * 3) % 64, 63 - i % 64).
std::vector<uint8_t> FileTable() {
  std::vector<uint8_t> table(768);
  for (int i = 0; i < 256; ++i) {
    table[i * 3] = static_cast<uint8_t>(i % 64);
    table[i * 3 + 1] = static_cast<uint8_t>((i * 3) % 64);
    table[i * 3 + 2] = static_cast<uint8_t>(63 - i % 64);
  }
  return table;
}

std::vector<uint8_t> Table() { return std::vector<uint8_t>(palette, palette + 768); }

std::vector<uint8_t> Entry(const std::vector<uint8_t>& table, int i) {
  return {table[i * 3], table[i * 3 + 1], table[i * 3 + 2]};
}

}  // namespace

TEST_F(PaletteTest, RegisterRangesAndSingleEntries) {
  const auto table = FileTable();
  Screen::SetPalette(table.data(), 10, 20);
  const auto dac = Dac();
  for (int i = 0; i < 256; ++i) {
    const bool written = i >= 10 && i < 30;
    EXPECT_EQ(Entry(dac, i), written ? Entry(table, i) : Entry(Table(), i)) << i;
  }
  std::vector<uint8_t> part(768, 0xEE);
  Screen::GetPalette(part.data(), 12, 3);
  EXPECT_EQ(Entry(part, 11), (std::vector<uint8_t>{0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(Entry(part, 12), Entry(table, 12));
  EXPECT_EQ(Entry(part, 14), Entry(table, 14));
  EXPECT_EQ(Entry(part, 15), (std::vector<uint8_t>{0xEE, 0xEE, 0xEE}));

  // A range running past the last entry stops at the end of the table.
  std::vector<uint8_t> exact(768, 0xEE);
  Screen::GetPalette(exact.data(), 250, 100);
  EXPECT_EQ(Entry(exact, 255), Entry(dac, 255));

  uint8_t r, g, b;
  Screen::GetRGB(20, &r, &g, &b);
  EXPECT_EQ((std::vector<uint8_t>{r, g, b}), Entry(table, 20));
}

TEST_F(PaletteTest, SetFlagsChooseDacAndTable) {
  const auto dacBefore = Dac();
  const auto tableBefore = Table();

  Screen::SetRGB(5, 63, 0, 0, 2);
  EXPECT_EQ(Entry(Table(), 5), (std::vector<uint8_t>{63, 0, 0}));
  EXPECT_EQ(Dac(), dacBefore);

  Screen::SetRGB(6, 1, 2, 3, 1);
  EXPECT_EQ(Entry(Dac(), 6), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(Entry(Table(), 6), Entry(tableBefore, 6));

  Screen::FillRGB(16, 16, 0, 0, 0, 1);
  const auto dac = Dac();
  for (int i = 0; i < 256; ++i) {
    const bool black = i >= 16 && i < 32;
    const std::vector<uint8_t> want = black ? std::vector<uint8_t>{0, 0, 0} : Entry(i == 6 ? Dac() : dacBefore, i);
    EXPECT_EQ(Entry(dac, i), want) << i;
  }
  EXPECT_EQ(Entry(Table(), 20), Entry(tableBefore, 20));

  const auto seven = Entry(Dac(), 7);
  Screen::FillColor(7, 0, 256, 3);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(Entry(Dac(), i), seven) << i;
    ASSERT_EQ(Entry(Table(), i), seven) << i;
  }
}

TEST_F(PaletteTest, ColorSearchFindsNearestLowestOnTies) {
  auto table = FileTable();
  Screen::SetPalette(table.data(), 0, 256);
  EXPECT_EQ(Screen::ColorSearch(table[17 * 3], table[17 * 3 + 1], table[17 * 3 + 2]), 17);
  // Entries 17 and 81 hold the same colour (i % 64 and i * 3 % 64 agree): the lower wins.
  EXPECT_EQ(Screen::ColorSearch(table[81 * 3], table[81 * 3 + 1], table[81 * 3 + 2]), 17);

  // Entries 5 and 9 equally near, everything else far.
  std::vector<uint8_t> far(768, 63);
  far[5 * 3] = 10;
  far[5 * 3 + 1] = 0;
  far[5 * 3 + 2] = 0;
  far[9 * 3] = 0;
  far[9 * 3 + 1] = 10;
  far[9 * 3 + 2] = 0;
  Screen::SetPalette(far.data(), 0, 256);
  EXPECT_EQ(Screen::ColorSearch(5, 5, 0), 5);
  // Full brightness 64 is just another value: the nearest to it is white.
  far[200 * 3] = far[200 * 3 + 1] = far[200 * 3 + 2] = 62;
  far[0] = far[1] = far[2] = 0;
  Screen::SetPalette(far.data(), 0, 256);
  EXPECT_EQ(Screen::ColorSearch(64, 64, 64), 1);  // (63, 63, 63) is nearer than 62s
  EXPECT_EQ(Screen::ColorSearch(0, 0, 0), 0);
}

TEST_F(PaletteTest, LoadPalFlags) {
  const auto file = FileTable();
  WriteFile("colours.pal", file);
  struct Case {
    uint8_t set;
    bool dacChanges, tableChanges;
  };
  const Case cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
  for (const Case& c : cases) {
    Screen another(0x13);  // back to the default colours in the DAC and in palette
    const auto dacBefore = Dac();
    const auto tableBefore = Table();
    EXPECT_EQ(Screen::LoadPal("colours", c.set, palette), 0);
    EXPECT_EQ(Dac(), c.dacChanges ? file : dacBefore) << int(c.set);
    EXPECT_EQ(Table(), c.tableChanges ? file : tableBefore) << int(c.set);
  }
}

TEST_F(PaletteTest, SavePalWritesTableOrDac) {
  const auto file = FileTable();
  Screen::SetPalette(file.data(), 0, 256);  // the DAC now differs from palette
  const auto table = Table();
  ASSERT_NE(table, file);
  EXPECT_EQ(Screen::SavePal("table.kol", 2), 0);
  EXPECT_EQ(ReadFile("table.PAL"), table);
  EXPECT_EQ(Screen::SavePal("dac", 1), 0);
  EXPECT_EQ(ReadFile("dac.PAL"), file);
  EXPECT_EQ(Screen::SavePal("dac0", 0), 0);
  EXPECT_EQ(ReadFile("dac0.PAL"), file);

  // Saving and loading with set 3 gives the same bytes in both places.
  Screen another(0x13);
  EXPECT_EQ(Screen::LoadPal("DAC.PAL", 3, palette), 0);
  EXPECT_EQ(Table(), file);
  EXPECT_EQ(Dac(), file);
}

TEST_F(PaletteTest, NamesGetTheExtensionPal) {
  WriteFile("ru.pal", FileTable());
  for (const char* name : {"ru", "ru.kol", "RU.PAL", "ru."}) {
    std::vector<uint8_t> pal(768, 0);
    EXPECT_EQ(Screen::LoadPal(name, 2, pal.data()), 0) << name;
    EXPECT_EQ(pal, FileTable()) << name;
  }
  // Saving over the existing file keeps its own name.
  EXPECT_EQ(Screen::SavePal("ru", 1), 0);
  EXPECT_TRUE(std::filesystem::exists("ru.pal"));
  EXPECT_FALSE(std::filesystem::exists("ru.PAL"));
}

TEST_F(PaletteTest, OpenAndReadFailures) {
  const auto dacBefore = Dac();
  std::vector<uint8_t> pal(768, 0x11);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Screen::LoadPal("missing", 3, pal.data()), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "<missing.PAL> open error ...!!");

  std::filesystem::create_directory("dir.pal");  // not a file: refused at the open, as on DOS
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Screen::LoadPal("dir", 1, pal.data()), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "<dir.PAL> open error ...!!");
  EXPECT_EQ(Dac(), dacBefore);
  EXPECT_EQ(pal, std::vector<uint8_t>(768, 0x11));

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Screen::SavePal("nodir/x", 1), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "<nodir/x.PAL> open error ..!!");

  // A directory in the way is refused before anything is written, and nothing is left behind.
  std::filesystem::create_directory("taken.PAL");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Screen::SavePal("taken", 1), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "<taken.PAL> open error ..!!");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(".")) ++entries;
  EXPECT_EQ(entries, 2);  // dir.pal and taken.PAL only
}

// A write that fails part-way leaves the palette that was saved before.
TEST_F(PaletteTest, FailedSaveKeepsTheOldFile) {
  const auto old = FileTable();
  WriteFile("keep.pal", old);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 500;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  ::testing::internal::CaptureStdout();
  const int16_t result = Screen::SavePal("keep", 1);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(printed, "Writing Error ..\n");
  EXPECT_EQ(ReadFile("keep.pal"), old);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(".")) ++entries;
  EXPECT_EQ(entries, 1);
}

// A short file fills the entries it holds; the rest keep their colours.
TEST_F(PaletteTest, ShortFileFillsWhatItHolds) {
  const auto file = FileTable();
  WriteFile("short.pal", std::vector<uint8_t>(file.begin(), file.begin() + 30));
  WriteFile("empty.pal", {});
  const auto dacBefore = Dac();
  std::vector<uint8_t> expected = dacBefore;
  std::copy(file.begin(), file.begin() + 30, expected.begin());
  EXPECT_EQ(Screen::LoadPal("short", 1, palette), 0);
  EXPECT_EQ(Dac(), expected);

  std::vector<uint8_t> pal(768, 9);
  EXPECT_EQ(Screen::LoadPal("empty", 3, pal.data()), 0);
  EXPECT_EQ(pal, std::vector<uint8_t>(768, 9));
  EXPECT_EQ(Dac(), std::vector<uint8_t>(768, 9));
}
