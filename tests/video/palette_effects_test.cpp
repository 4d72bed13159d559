/*
 * Checks the fades, rotation, greying and colour remapping against both places a colour can live:
 * the DAC, read back through Screen::GetPalette, and the global table palette. Timed effects are
 * also followed step by step through a DacLog, which groups the colour writes by emulated time. A
 * test usually loads a known table, runs one effect, then compares the results with values worked
 * out independently. Since the log keeps growing, tests that loaded colours beforehand clear it
 * before they count an effect's steps or writes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "wormpit/pc/machine.h"
#include "wormpit/pc/pc.h"
#include "tests/video/dac_log.h"
#include "tests/video/machine_fixture.h"
#include "wormpit/video/screen.h"

using namespace wormpit;

namespace {

using Table = DacLog::Table;

class PaletteEffectsTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    // The machine exists only after MachineTest::SetUp, so the log is attached second and does not
    // hold the writes made while the mode was set.
    log_ = &DacLog::attach(pc::machine());
  }
  static Table DacTable() {
    Table t;
    Screen::GetPalette(t.data(), 0, 256);
    return t;
  }
  static Table PaletteTable() {
    Table t;
    std::copy(palette, palette + 768, t.begin());
    return t;
  }
  // Owned by the machine, so it must not be used once TearDown has ended the session.
  DacLog* log_ = nullptr;
};

// Components spread over the whole range 0 to 63, including both ends.
Table SpreadTable() {
  Table t;
  for (int i = 0; i < 256; ++i) {
    t[i * 3] = static_cast<uint8_t>(i % 64);
    t[i * 3 + 1] = static_cast<uint8_t>((i * 3) % 64);
    // This component runs against the first, so a fade that treated the components of an entry
    // alike would not pass.
    t[i * 3 + 2] = static_cast<uint8_t>(63 - i % 64);
  }
  return t;
}

template <typename F>
Table Mapped(const Table& t, F f) {
  Table out;
  for (int i = 0; i < 768; ++i) out[i] = static_cast<uint8_t>(f(t[i]));
  return out;
}

void LoadPalette(const Table& t) {
  // SetPalette writes only the DAC, so the table is copied separately. Both then start equal, and
  // a later difference comes from the effect under test.
  std::copy(t.begin(), t.end(), palette);
  Screen::SetPalette(t.data(), 0, 256);
}

std::array<uint8_t, 3> EntryOf(const Table& t, int i) { return {t[i * 3], t[i * 3 + 1], t[i * 3 + 2]}; }

}  // namespace

TEST_F(PaletteEffectsTest, ImmediateFadesBlackenAndRestoreAtOnce) {
  const Table pal = SpreadTable();
  const Table before = PaletteTable();
  const pc::Time start = pc::now();
  // A delay of 0 does the whole fade at once: emulated time stands still, and the global table
  // keeps its colours because the fade works from the table passed in.
  Screen::FadeOut(0, pal.data());
  EXPECT_EQ(DacTable(), Table{});
  Screen::FadeIn(0, pal.data());
  EXPECT_EQ(DacTable(), pal);
  EXPECT_EQ(pc::now(), start);
  EXPECT_EQ(PaletteTable(), before);
}

TEST_F(PaletteEffectsTest, FadeOutLowersEveryComponentByOnePerStep) {
  const Table pal = SpreadTable();
  const Table before = PaletteTable();
  Screen::FadeOut(10, pal.data());
  // The DAC is already black here, so an entry that step 1 left unwritten would show as 0 instead
  // of its lowered value.
  const auto steps = log_->Steps(DacTable());
  ASSERT_EQ(steps.size(), 64u);
  for (int k : {1, 2, 17, 40, 63, 64}) {
    // A component of 63 reaches 0 at step 63, so step 64 changes nothing; smaller ones stop at 0
    // earlier and must not wrap round.
    EXPECT_EQ(steps[k - 1], Mapped(pal, [k](int t) { return std::max(0, t - k); })) << "step " << k;
  }
  EXPECT_EQ(DacTable(), Table{});
  EXPECT_EQ(PaletteTable(), before);

  // Each step is followed by its Delay of 10 ms.
  const auto times = log_->StepTimes();
  // Integer division truncates as Delay does: 327.68 becomes 327 edges.
  const pc::Time delay10 = pc::kRefreshEdge * (10 * 32768 / 1000);
  for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], delay10) << i;
}

TEST_F(PaletteEffectsTest, FadeInRaisesEachComponentOnlyInItsLastSteps) {
  const Table pal = SpreadTable();
  Screen::FadeOut(0, pal.data());
  // Drops the writes of the fade-out, so that the 64 steps counted below belong to the fade-in
  // alone.
  log_->clear();
  Screen::FadeIn(10, pal.data());
  const auto steps = log_->Steps(Table{});
  ASSERT_EQ(steps.size(), 64u);
  for (int k : {1, 2, 30, 62, 63, 64}) {
    // A component of 10 stays at 0 up to step 54, is 1 at step 55 and reaches 10 at step 64, so
    // all components arrive together.
    EXPECT_EQ(steps[k - 1], Mapped(pal, [k](int t) { return std::max(0, t - 64 + k); })) << "step " << k;
  }
  EXPECT_EQ(DacTable(), pal);
}

TEST_F(PaletteEffectsTest, FadeOutThenInRestoresTheColoursExactly) {
  const Table pal = SpreadTable();
  LoadPalette(pal);
  Screen::FadeOut(3, pal.data());
  EXPECT_EQ(DacTable(), Table{});
  Screen::FadeIn(3, pal.data());
  EXPECT_EQ(DacTable(), pal);
  EXPECT_EQ(PaletteTable(), pal);
}

TEST_F(PaletteEffectsTest, RotateMovesTheRangeRoundBothWays) {
  const Table pal = SpreadTable();
  LoadPalette(pal);
  const auto x = EntryOf(pal, 10), y = EntryOf(pal, 11), z = EntryOf(pal, 12);

  // Direction 0 moves colours one entry down, and the first wraps to the end of the range;
  // direction 1 moves them up. Entries 9 and 13 show that the neighbours stay put.
  Screen::Rotate(10, 12, 0);
  for (const Table& t : {PaletteTable(), DacTable()}) {
    EXPECT_EQ(EntryOf(t, 10), y);
    EXPECT_EQ(EntryOf(t, 11), z);
    EXPECT_EQ(EntryOf(t, 12), x);
    EXPECT_EQ(EntryOf(t, 9), EntryOf(pal, 9));
    EXPECT_EQ(EntryOf(t, 13), EntryOf(pal, 13));
  }

  LoadPalette(pal);
  Screen::Rotate(10, 12, 1);
  for (const Table& t : {PaletteTable(), DacTable()}) {
    EXPECT_EQ(EntryOf(t, 10), z);
    EXPECT_EQ(EntryOf(t, 11), x);
    EXPECT_EQ(EntryOf(t, 12), y);
  }

  // Three rotations of a range of three bring it back.
  LoadPalette(pal);
  for (int i = 0; i < 3; ++i) Screen::Rotate(10, 12, 0);
  EXPECT_EQ(PaletteTable(), pal);

  // The whole table, and its last entry.
  Screen::Rotate(0, 255, 1);
  // The three rotations above restored the table, so pal still serves as the reference for this
  // one.
  EXPECT_EQ(EntryOf(PaletteTable(), 0), EntryOf(pal, 255));
  EXPECT_EQ(EntryOf(DacTable(), 255), EntryOf(pal, 254));
}

TEST_F(PaletteEffectsTest, RotateIgnoresInvalidAndSingleEntryRanges) {
  const Table pal = SpreadTable();
  LoadPalette(pal);
  log_->clear();
  struct Range {
    int16_t start, end;
  };
  // Reversed, one past the end, negative, and wholly outside: such ranges are refused whole, not
  // clipped, and nothing reaches the DAC, as the empty log shows.
  for (const Range r : {Range{12, 10}, Range{0, 256}, Range{-1, 5}, Range{300, 310}}) {
    Screen::Rotate(r.start, r.end, 0);
    Screen::Rotate(r.start, r.end, 1);
    EXPECT_EQ(PaletteTable(), pal) << r.start << ".." << r.end;
  }
  EXPECT_EQ(log_->size(), 0u);
  // A range of one entry is valid but has nowhere to move. Only the colours are compared from here
  // on, so rewriting the entry with its own colour would pass.
  Screen::Rotate(7, 7, 0);
  Screen::Rotate(7, 7, 1);
  EXPECT_EQ(PaletteTable(), pal);
  EXPECT_EQ(DacTable(), pal);
}

TEST_F(PaletteEffectsTest, GrayLevelsAndWhereTheyGo) {
  Table pal = SpreadTable();
  const auto set = [&](int i, uint8_t r, uint8_t g, uint8_t b) {
    pal[i * 3] = r;
    pal[i * 3 + 1] = g;
    pal[i * 3 + 2] = b;
  };
  set(1, 63, 63, 63);  // white stays 63
  set(2, 63, 0, 0);    // 30 x 63 / 100 = 18.9
  set(3, 0, 63, 0);    // 37.17
  set(4, 0, 0, 63);    // 6.93
  set(5, 10, 20, 30);  // (300 + 1180 + 330) / 100 = 18.1
  // Index 0 is a filler, so that want[i] belongs to entry i.
  const uint8_t want[] = {0, 63, 18, 37, 6, 18};

  struct Case {
    int16_t set;
    bool dacGrey, tableGrey;
  };
  // Bit 0 of set selects the DAC and bit 1 the table; the place not selected must keep its
  // colours.
  for (const Case c : {Case{3, true, true}, Case{1, true, false}, Case{2, false, true}, Case{0, false, false}}) {
    LoadPalette(pal);
    Screen::Gray(0, c.set);
    const Table dac = DacTable(), table = PaletteTable();
    for (int i = 1; i <= 5; ++i) {
      const std::array<uint8_t, 3> grey{want[i], want[i], want[i]};
      EXPECT_EQ(EntryOf(dac, i), c.dacGrey ? grey : EntryOf(pal, i)) << "set " << c.set << " entry " << i;
      EXPECT_EQ(EntryOf(table, i), c.tableGrey ? grey : EntryOf(pal, i)) << "set " << c.set << " entry " << i;
    }
  }
}

TEST_F(PaletteEffectsTest, SlowGrayStepsTowardsTheGreyAndEndsOnIt) {
  Table pal = SpreadTable();
  pal[3] = 63, pal[4] = 0, pal[5] = 0;  // entry 1: red, grey 18
  LoadPalette(pal);
  log_->clear();
  Screen::Gray(5, 3);
  // Replay starts from pal because the DAC itself is already grey by now.
  const auto steps = log_->Steps(pal);
  ASSERT_EQ(steps.size(), 64u);
  // Each component moves by one per step towards the grey, from either side: red falls from 63 to
  // 18 in 45 steps while green and blue rise to 18 in 18 steps. An entry that has arrived waits
  // for the rest of the 64 steps.
  EXPECT_EQ(EntryOf(steps[0], 1), (std::array<uint8_t, 3>{62, 1, 1}));
  EXPECT_EQ(EntryOf(steps[9], 1), (std::array<uint8_t, 3>{53, 10, 10}));
  EXPECT_EQ(EntryOf(steps[17], 1), (std::array<uint8_t, 3>{45, 18, 18}));  // green and blue arrived
  EXPECT_EQ(EntryOf(steps[44], 1), (std::array<uint8_t, 3>{18, 18, 18}));
  for (int i = 0; i < 256; ++i) {
    const uint8_t g = static_cast<uint8_t>((30 * pal[i * 3] + 59 * pal[i * 3 + 1] + 11 * pal[i * 3 + 2]) / 100);
    const std::array<uint8_t, 3> grey{g, g, g};
    EXPECT_EQ(EntryOf(DacTable(), i), grey) << i;
    EXPECT_EQ(EntryOf(PaletteTable(), i), grey) << i;
  }
}

TEST_F(PaletteEffectsTest, SlowGrayWithTableOnlyLeavesTheDac) {
  const Table pal = SpreadTable();
  LoadPalette(pal);
  Screen::Gray(2, 2);
  EXPECT_EQ(DacTable(), pal);
  EXPECT_NE(PaletteTable(), pal);
  EXPECT_EQ(EntryOf(PaletteTable(), 63), (std::array<uint8_t, 3>{54, 54, 54}));  // (63, 61, 0): (1890 + 3599) / 100
}

TEST_F(PaletteEffectsTest, ColorCountOfRectanglesAndBlocks) {
  struct Case {
    std::vector<uint8_t> pixels;  // a 2 x 2 rectangle, row by row
    int16_t count;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, 0},
      {{0, 4, 4, 7}, 2},
      {{1, 2, 3, 4}, 4},
      {{255, 255, 255, 0}, 1},
  };
  for (const Case& c : cases) {
    // The page is made afresh for each case, so pixels from the last one cannot add to the count.
    auto page = NewPage(9);  // colour 9 around the rectangle must not be counted
    page[50 * 320 + 100] = c.pixels[0];
    page[50 * 320 + 101] = c.pixels[1];
    page[51 * 320 + 100] = c.pixels[2];
    page[51 * 320 + 101] = c.pixels[3];
    // Corners are inclusive, so 100..101 by 50..51 is four pixels. Colour 0 is not counted: {0, 4,
    // 4, 7} gives 2.
    EXPECT_EQ(Screen::ColorCount(100, 50, 101, 51, page.data()), c.count);
    EXPECT_EQ(Screen::ColorCount(101, 51, 100, 50, page.data()), c.count);  // corners swapped
    EXPECT_EQ(Screen::ColorCount(c.pixels.data(), 4), c.count);
  }

  // Every value once: 255 distinct non-zero colours.
  std::vector<uint8_t> all(512);
  // The cast wraps at 256, so each value occurs twice and still counts once.
  for (int i = 0; i < 512; ++i) all[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(Screen::ColorCount(all.data(), 512), 255);
  EXPECT_EQ(Screen::ColorCount(all.data(), 0), 0);

  // A whole page, and a rectangle running off it counts only what is on it.
  auto page = NewPage(0);
  page[0] = 1;
  page[kPageSize - 1] = 2;
  EXPECT_EQ(Screen::ColorCount(0, 0, 319, 199, page.data()), 2);
  EXPECT_EQ(Screen::ColorCount(-50, -50, 400, 300, page.data()), 2);
  EXPECT_EQ(Screen::ColorCount(400, 10, 500, 20, page.data()), 0);
}

TEST_F(PaletteEffectsTest, ColorChangeTouchesOnlyItsColourInsideTheRectangle) {
  auto page = NewPage();
  // The width is even, so colour 3 fills the even columns, including 10 and 30. Both side edges of
  // the rectangle are thus seen to change.
  for (int i = 0; i < kPageSize; ++i) page[i] = static_cast<uint8_t>(i % 2 == 0 ? 3 : 5);
  const auto before = page;
  Screen::ColorChange(3, 9, 30, 20, 10, 10, page.data());
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int i = y * 320 + x;
      const bool inside = x >= 10 && x <= 30 && y >= 10 && y <= 20;
      EXPECT_EQ(page[i], inside && before[i] == 3 ? 9 : before[i]) << x << "," << y;
    }
  }

  // A rectangle past the page's edges changes what lies on the page and nothing beyond it.
  std::vector<uint8_t> padded(kPageSize + 640, 3);
  // The page starts one row into the buffer, leaving 320 bytes of colour 3 on each side to show a
  // write outside it.
  Screen::ColorChange(3, 4, -10, -10, 330, 210, padded.data() + 320);
  EXPECT_EQ(std::count(padded.begin(), padded.end(), 4), kPageSize);
  EXPECT_EQ(padded[319], 3);
  EXPECT_EQ(padded[kPageSize + 320], 3);

  std::vector<uint8_t> block{3, 1, 3, 0, 3};
  // The length is 4, so the fifth byte keeps its 3.
  Screen::ColorChange(3, 0, block.data(), 4);
  EXPECT_EQ(block, (std::vector<uint8_t>{0, 1, 0, 0, 3}));
}

TEST_F(PaletteEffectsTest, FitPalRemapsToTheNearestLoadedColours) {
  // The DAC holds four distinct colours in entries 0 to 3; all others are the same as 3.
  Table dac{};
  const uint8_t colours[4][3] = {{0, 0, 0}, {63, 0, 0}, {0, 63, 0}, {0, 0, 63}};
  // Entries 4 to 255 repeat blue, so an expected 3 also requires the lowest of equally near
  // entries to win.
  for (int i = 0; i < 256; ++i) std::copy(colours[std::min(i, 3)], colours[std::min(i, 3)] + 3, dac.begin() + i * 3);
  LoadPalette(dac);

  // The image's own table: entry 10 is reddish, 20 greenish, 30 bluish, 40 nearly black.
  Table pal{};
  const auto put = [&](int i, uint8_t r, uint8_t g, uint8_t b) {
    pal[i * 3] = r;
    pal[i * 3 + 1] = g;
    pal[i * 3 + 2] = b;
  };
  // Entry 10 differs from red by 13, 5 and 5 but from black by 50, 5 and 5, so it maps to DAC
  // entry 1.
  put(10, 50, 5, 5);
  put(20, 10, 60, 0);
  put(30, 0, 20, 40);
  put(40, 5, 5, 5);

  auto page = NewPage(40);
  page[0] = 10;
  page[12345] = 20;
  page[kPageSize - 1] = 30;
  Screen::FitPal(pal.data(), page.data());
  EXPECT_EQ(page[0], 1);
  EXPECT_EQ(page[12345], 2);
  EXPECT_EQ(page[kPageSize - 1], 3);
  EXPECT_EQ(std::count(page.begin(), page.end(), 0), kPageSize - 3);

  std::vector<uint8_t> block{10, 20, 30, 40, 10};
  // The block form takes the length second and the table last. With length 4 the final 10 is left
  // as it was.
  Screen::FitPal(block.data(), 4, pal.data());
  EXPECT_EQ(block, (std::vector<uint8_t>{1, 2, 3, 0, 10}));
  // The remapping changes pixels only; the DAC supplies the colours to match and is not altered.
  EXPECT_EQ(DacTable(), dac);
}
