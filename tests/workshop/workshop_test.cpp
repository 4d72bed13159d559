// wormpit-workshop driven as a user drives it: scripted keys and mouse, headless, with the
// screenshots compared with the committed pictures (tests/workshop/golden) and the files it
// writes read back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "wormpit/runtime/capture.h"
#include "wormpit/runtime/session.h"
#include "wormpit/video/pcx.h"
#include "wormpit/video/screen.h"

using namespace wormpit;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int kEsc = 1, kEnter = 28, kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kDown = 80, kRight = 77, kDelete = 83;
constexpr int kA = 0x1E, kS = 0x1F, kG = 0x22, kM = 0x32, kN = 0x31, kO = 0x18, kI = 0x17, kT = 0x14;

// Scan codes of the characters typed into the name field.
int CodeOf(char c) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const int codes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                         0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (c == '.') return 0x34;
  return codes[letters.find(c)];
}

// A script of key presses and mouse events, each a given time after the one before. The
// pointer rests in the bottom right corner, out of the way of the file box, whose list
// follows the pointer.
class Script {
 public:
  Script() : text_("100 mouse 620 190 0\n") {}
  Script& Key(int code, int64_t after = 300) {
    text_ += std::to_string(t_) + " down " + std::to_string(code) + "\n" + std::to_string(t_ + 40) + " up " +
             std::to_string(code) + "\n";
    t_ += after;
    return *this;
  }
  Script& Type(const std::string& s) {
    for (char c : s) Key(CodeOf(c), 150);
    return *this;
  }
  // The mouse at screen pixel (x, y) with the buttons.
  Script& Mouse(int x, int y, int buttons, int64_t after = 100) {
    text_ += std::to_string(t_) + " mouse " + std::to_string(2 * x) + " " + std::to_string(y) + " " +
             std::to_string(buttons) + "\n";
    t_ += after;
    return *this;
  }
  Script& Hold(int code, int64_t ms) {
    text_ += std::to_string(t_) + " down " + std::to_string(code) + "\n" + std::to_string(t_ + ms) + " up " +
             std::to_string(code) + "\n";
    t_ += ms + 300;
    return *this;
  }
  Script& Wait(int64_t ms) {
    t_ += ms;
    return *this;
  }
  int64_t now() const { return t_; }
  const std::string& text() const { return text_; }

 private:
  int64_t t_ = 500;
  std::string text_;
};

// A 16 x 16 tile of colour `c` with a white square in its middle.
Bytes Tile(uint8_t c) {
  Bytes t(256, c);
  for (int y = 4; y < 12; ++y)
    for (int x = 4; x < 12; ++x) t[y * 16 + x] = 215;
  return t;
}

void Put16(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

Bytes KolFile(const std::vector<Bytes>& frames) {
  Bytes b(256, 0);
  const char title[] = "K K O L Image File...\x1A";
  std::memcpy(b.data(), title, sizeof title);
  b[32] = 210;
  b[34] = static_cast<uint8_t>(frames.size());
  b[36] = static_cast<uint8_t>((frames.size() * 256) & 0xFF);
  b[37] = static_cast<uint8_t>((frames.size() * 256) >> 8);
  for (const Bytes& f : frames) {
    Put16(b, 256);
    Put16(b, 16);
    Put16(b, 16);
    b.insert(b.end(), f.begin(), f.end());
  }
  return b;
}

// The frames of a KOL file as (width, height, pixels).
struct Frame {
  int w, h;
  Bytes pixels;
};
std::vector<Frame> ReadKol(const Bytes& b) {
  std::vector<Frame> frames;
  const int count = b[34] | (b[35] << 8);
  size_t at = 256;
  for (int i = 0; i < count && at + 6 <= b.size(); ++i) {
    const int size = b[at] | (b[at + 1] << 8), w = b[at + 2] | (b[at + 3] << 8), h = b[at + 4] | (b[at + 5] << 8);
    frames.push_back(
        {w, h, Bytes(b.begin() + static_cast<long>(at) + 6, b.begin() + static_cast<long>(at) + 6 + size)});
    at += 6 + static_cast<size_t>(size);
  }
  return frames;
}

// A 6 x 6 x 6 colour cube, then 40 greys.
Bytes CubePalette() {
  Bytes pal(768, 0);
  int i = 0;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b, ++i) {
        pal[i * 3] = static_cast<uint8_t>(r * 63 / 5);
        pal[i * 3 + 1] = static_cast<uint8_t>(g * 63 / 5);
        pal[i * 3 + 2] = static_cast<uint8_t>(b * 63 / 5);
      }
  for (int k = 0; k < 40; ++k, ++i) pal[i * 3] = pal[i * 3 + 1] = pal[i * 3 + 2] = static_cast<uint8_t>(k * 63 / 39);
  return pal;
}

Bytes RainbowPalette() {
  Bytes pal(768);
  for (int i = 0; i < 256; ++i) {
    pal[i * 3] = static_cast<uint8_t>((i * 7) % 64);
    pal[i * 3 + 1] = static_cast<uint8_t>((i * 3) % 64);
    pal[i * 3 + 2] = static_cast<uint8_t>(63 - i % 64);
  }
  return pal;
}

Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteFile(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
}

// A rectangle of the screen left out of a comparison.
struct Area {
  int x1, y1, x2, y2;
};
// The start screen's line with the current directory, which differs from run to run.
const Area kDirectoryLine{0, 150, 319, 157};

class WorkshopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("wormpit_workshop_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "files");
    out_ = fs::path(WORMPIT_BINARY_DIR) / "tests" / "workshop" / "shots";
    fs::create_directories(out_);
    MakeFiles();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The files a user of the workshop keeps: a palette, a sprite of four tiles in it, a
  // picture in it (under a short and a long host name) and a second palette.
  void MakeFiles() {
    const fs::path files = dir_ / "files";
    WriteFile(files / "CUBE.PAL", CubePalette());
    WriteFile(files / "RAINBOW.PAL", RainbowPalette());
    WriteFile(files / "TILES.KOL", KolFile({Tile(180), Tile(30), Tile(5), Tile(192)}));
    pc::Options o;
    o.headless = true;
    pc::Session session(o);
    Pcx256 pcx;
    const Bytes pal = CubePalette();
    Screen::SetPalette(pal.data(), 0, 256);
    Bytes page(kPageSize);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const int dx = x - 160, dy = y - 100;
        page[y * 320 + x] = static_cast<uint8_t>(dx * dx + dy * dy < 60 * 60 ? 210 : 36 * (y / 40) + 5 - y / 40);
      }
    for (int y = 20; y < 60; ++y)
      for (int x = 20; x < 80; ++x) page[y * 320 + x] = 12;
    ASSERT_EQ(pcx.Save((files / "SCENE.PCX").c_str(), 0, 0, 319, 199, page.data()), 0);
    fs::copy_file(files / "SCENE.PCX", files / "a-picture-with-a-very-long-host-name.pcx");
    picture_ = page;
  }

  // Runs the workshop in the files' directory with the script until `limitMs`, keeping the
  // last picture as shots/<shot>.png; returns the exit status.
  int Run(const Script& script, int64_t limitMs, const std::string& shot) {
    const fs::path keys = dir_ / "script.keys";
    std::ofstream(keys) << script.text();
    const std::string command = "cd '" + (dir_ / "files").string() + "' && '" + WORMPIT_BINARY_DIR +
                                "/app/wormpit-workshop' --headless --keys '" + keys.string() + "' --time-limit " +
                                std::to_string(limitMs) + " --screenshot '" + Shot(shot).string() + "' >'" +
                                (dir_ / "stdout.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path Shot(const std::string& name) const { return out_ / (name + ".png"); }

  // The screenshot against the committed picture, pixel by pixel outside `skip`.
  void ExpectShot(const std::string& name, const std::vector<Area>& skip = {}, const std::string& goldenName = "") {
    const std::string golden =
        std::string(WORMPIT_SOURCE_DIR) + "/tests/workshop/golden/" + (goldenName.empty() ? name : goldenName) + ".png";
    std::vector<uint8_t> want, got;
    int ww = 0, wh = 0, gw = 0, gh = 0;
    std::string error;
    ASSERT_TRUE(pc::read_png(golden, want, ww, wh, error)) << error;
    ASSERT_TRUE(pc::read_png(Shot(name).string(), got, gw, gh, error)) << error;
    ASSERT_EQ(gw, ww);
    ASSERT_EQ(gh, wh);
    int differing = 0;
    for (int y = 0; y < gh; ++y)
      for (int x = 0; x < gw; ++x) {
        bool skipped = false;
        for (const Area& a : skip) skipped = skipped || (x >= a.x1 && x <= a.x2 && y >= a.y1 && y <= a.y2);
        const size_t i = (static_cast<size_t>(y) * gw + x) * 4;
        if (!skipped && std::memcmp(&want[i], &got[i], 3) != 0) ++differing;
      }
    EXPECT_EQ(differing, 0) << name << ": " << differing << " pixels differ from " << golden
                            << "; the run's picture is " << Shot(name);
  }

  fs::path dir_, out_;
  Bytes picture_;
};

// Opens CUBE.PAL so the tiles show in their colours, then TILES.KOL, deletes frame 1, grabs frame 0's cell as a new
// frame, saves as NEW.KOL, goes back and opens SCENE.PCX and turns it grey.
Script SpriteSession(int64_t& openedAt, int64_t& deletedAt, int64_t& typedAt, int64_t& savedAt, int64_t& greyAt) {
  Script s;
  s.Key(kF3).Key(kDown).Key(kEnter, 400).Key(kEsc, 400);
  s.Key(kF1).Key(kDown).Key(kEnter, 400);
  openedAt = s.now();
  s.Mouse(60, 38, 0).Mouse(60, 38, 1).Mouse(60, 38, 0, 300).Key(kDelete, 400);
  deletedAt = s.now();
  s.Key(kA).Mouse(2, 20, 0).Mouse(2, 20, 1).Mouse(17, 35, 1).Mouse(17, 35, 0, 300);
  s.Mouse(130, 28, 0).Key(kT, 400);
  s.Key(kS).Type("NEW.KOL");
  typedAt = s.now();
  s.Key(kEnter, 400);
  savedAt = s.now();
  s.Key(kEsc, 500).Key(kF2).Key(kDown).Key(kDown).Key(kEnter, 500).Key(kG, 1200);
  greyAt = s.now();
  return s;
}

}  // namespace

TEST_F(WorkshopTest, StartScreenAndTheFileBox) {
  Script s;
  EXPECT_EQ(Run(s, 400, "start"), 0);
  ExpectShot("start", {kDirectoryLine});
  s.Key(kF1);
  EXPECT_EQ(Run(s, s.now(), "file_box_kol"), 0);
  ExpectShot("file_box_kol", {kDirectoryLine});
  // Esc in the box goes back to the start screen, Esc there ends the program at once.
  s.Key(kEsc, 500).Key(kEsc);
  EXPECT_EQ(Run(s, 60000, "after_esc"), 0);
  ExpectShot("after_esc", {kDirectoryLine}, "start");
}

TEST_F(WorkshopTest, ASpriteIsEditedAndSavedUnderATypedNameThenAPictureGreyed) {
  int64_t opened, deleted, typed, saved, grey;
  const Script s = SpriteSession(opened, deleted, typed, saved, grey);
  EXPECT_EQ(Run(s, opened, "sprite_opened"), 0);
  ExpectShot("sprite_opened");
  EXPECT_EQ(Run(s, deleted, "sprite_deleted"), 0);
  ExpectShot("sprite_deleted");
  EXPECT_EQ(Run(s, typed, "sprite_name_typed"), 0);
  ExpectShot("sprite_name_typed");
  EXPECT_EQ(Run(s, saved, "sprite_saved"), 0);
  ExpectShot("sprite_saved");
  fs::remove(dir_ / "files" / "NEW.KOL");
  EXPECT_EQ(Run(s, grey, "picture_grey"), 0);
  ExpectShot("picture_grey");

  // The saved sprite: the tiles 0, 2 and 3 in order, then the grabbed copy of tile 0 with
  // its white square made transparent.
  const std::vector<Frame> frames = ReadKol(ReadFile(dir_ / "files" / "NEW.KOL"));
  ASSERT_EQ(frames.size(), 4u);
  Bytes grabbed = Tile(180);
  std::replace(grabbed.begin(), grabbed.end(), uint8_t{215}, uint8_t{0});
  const Bytes expected[4] = {Tile(180), Tile(5), Tile(192), grabbed};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(frames[i].w, 16) << i;
    EXPECT_EQ(frames[i].h, 16) << i;
    EXPECT_EQ(frames[i].pixels, expected[i]) << i;
  }
  // The file it came from is as it was.
  EXPECT_EQ(ReadFile(dir_ / "files" / "TILES.KOL"), KolFile({Tile(180), Tile(30), Tile(5), Tile(192)}));
}

TEST_F(WorkshopTest, EscOverUnsavedChangesFirstWarnsThenLeaves) {
  // The sprite session's first steps: the palette, the sprite, frame 1 deleted.
  Script edited;
  edited.Key(kF3).Key(kDown).Key(kEnter, 400).Key(kEsc, 400);
  edited.Key(kF1).Key(kDown).Key(kEnter, 400);
  edited.Mouse(60, 38, 0).Mouse(60, 38, 1).Mouse(60, 38, 0, 300).Key(kDelete, 400);
  // The first Esc only puts the warning in the title bar: the frames stay as they were.
  edited.Key(kEsc, 400);
  EXPECT_EQ(Run(edited, edited.now(), "esc_warned"), 0);
  ExpectShot("esc_warned", {Area{0, 0, 319, 17}}, "sprite_deleted");
  // A second Esc in a row leaves for the start screen, whose status line says what was not saved.
  edited.Key(kEsc, 400);
  EXPECT_EQ(Run(edited, edited.now(), "esc_left"), 0);
  ExpectShot("esc_left", {kDirectoryLine});
}

TEST_F(WorkshopTest, PictureEffectsRemapCountAndSave) {
  Script s;
  s.Key(kF2).Key(kDown).Key(kDown).Key(kEnter, 500);
  const int64_t shown = s.now();
  s.Key(kO, 1000);
  const int64_t faded = s.now();
  s.Key(kI, 1000).Key(kN, 500);
  const int64_t counted = s.now();
  s.Hold(kRight, 600);
  const int64_t cycled = s.now();
  s.Key(kM).Key(kDown).Key(kDown).Key(kEnter, 600);
  const int64_t remapped = s.now();
  s.Mouse(40, 40, 0).Key(kT, 400).Mouse(310, 190, 0, 300);
  const int64_t transparent = s.now();
  s.Key(kS).Type("OUT").Key(kEnter, 500).Key(kEsc, 400).Key(kEsc, 500);
  const int64_t back = s.now();

  EXPECT_EQ(Run(s, shown, "picture_shown"), 0);
  ExpectShot("picture_shown");
  EXPECT_EQ(Run(s, faded, "picture_faded"), 0);
  ExpectShot("picture_faded");
  EXPECT_EQ(Run(s, counted, "picture_counted"), 0);
  ExpectShot("picture_counted");
  EXPECT_EQ(Run(s, cycled, "picture_cycled"), 0);
  ExpectShot("picture_cycled");
  EXPECT_EQ(Run(s, remapped, "picture_remapped"), 0);
  ExpectShot("picture_remapped");
  EXPECT_EQ(Run(s, transparent, "picture_transparent"), 0);
  ExpectShot("picture_transparent");
  EXPECT_EQ(Run(s, back, "picture_back"), 0);
  ExpectShot("picture_back", {kDirectoryLine});

  // OUT.PCX holds the remapped picture, its green now colour 0, with the palette it was
  // remapped to.
  const Bytes out = ReadFile(dir_ / "files" / "OUT.PCX");
  ASSERT_GT(out.size(), 769u);
  const Bytes rainbow = RainbowPalette();
  for (int i = 0; i < 768; ++i) ASSERT_EQ(out[out.size() - 768 + i], rainbow[i] << 2) << i;
  pc::Options o;
  o.headless = true;
  pc::Session session(o);
  Pcx256 pcx;
  Bytes page(kPageSize);
  ASSERT_EQ(pcx.Load((dir_ / "files" / "OUT.PCX").c_str(), page.data(), 1), 0);
  std::vector<uint8_t> shot;
  int w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(pc::read_png(Shot("picture_transparent").string(), shot, w, h, error)) << error;
  std::array<uint8_t, 768> dac;
  Screen::GetPalette(dac.data(), 0, 256);
  Bytes rgb(kPageSize * 3);
  pc::frame_to_rgb(page.data(), dac.data(), rgb.data());
  int differing = 0;
  for (int i = 0; i < 320 * 182; ++i) differing += std::memcmp(&rgb[i * 3], &shot[i * 4], 3) != 0;
  EXPECT_EQ(differing, 0) << "the saved picture differs from the one shown above the help line";
  EXPECT_EQ(page[40 * 320 + 40], 0);
}

TEST_F(WorkshopTest, APaletteShowsItsColoursAndTheEntryPointedAt) {
  Script s;
  s.Key(kF3).Key(kDown).Key(kDown).Key(kEnter, 500).Mouse(100, 60, 0, 400);
  EXPECT_EQ(Run(s, s.now(), "palette"), 0);
  ExpectShot("palette");
}

TEST_F(WorkshopTest, AllFilesOpensALongHostNameWhole) {
  Script s;
  // "*.*": the parent, then the long name first of the files, sorted without regard to case.
  s.Key(kF4).Key(kDown).Key(kEnter, 500).Key(kEsc, 500);
  EXPECT_EQ(Run(s, s.now(), "long_name"), 0);
  ExpectShot("long_name", {kDirectoryLine});
}

TEST_F(WorkshopTest, HelpAndUsageErrors) {
  const std::string binary = std::string(WORMPIT_BINARY_DIR) + "/app/wormpit-workshop";
  const std::string help = (dir_ / "help.txt").string();
  EXPECT_EQ(std::system(("'" + binary + "' --help >'" + help + "'").c_str()), 0);
  std::ifstream in(help);
  std::stringstream text;
  text << in.rdbuf();
  for (const char* word : {"--keys", "--screenshot", "--time-limit", "F1 KOL", "grabs a rectangle", "remaps"}) {
    EXPECT_NE(text.str().find(word), std::string::npos) << word;
  }
  const int status = std::system(("'" + binary + "' --no-such-option 2>/dev/null").c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
}
