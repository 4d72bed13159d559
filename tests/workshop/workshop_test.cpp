// wormpit-workshop driven as a user drives it: scripted keys and mouse, headless, with the
// screenshots compared with the committed pictures (tests/workshop/golden) and the files it
// writes read back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <cmath>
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

constexpr int kEsc = 1, kEnter = 28, kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kUp = 72, kDown = 80, kRight = 77, kDelete = 83;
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
  // A key pressed with a modifier held: Ctrl (29) or the left Shift (42).
  Script& With(int modifier, int code, int64_t after = 300) {
    text_ += std::to_string(t_) + " down " + std::to_string(modifier) + "\n";
    t_ += 20;
    Key(code, 40);
    text_ += std::to_string(t_) + " up " + std::to_string(modifier) + "\n";
    t_ += after;
    return *this;
  }
  Script& CtrlKey(int code) { return With(29, code); }
  Script& ShiftKey(int code) { return With(42, code); }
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
  // The wheel turned: positive steps towards the user.
  Script& Wheel(int steps, int64_t after = 300) {
    text_ += std::to_string(t_) + " wheel " + std::to_string(steps) + "\n";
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

// The frames of a KOL file as (width, height, pixels).
struct Frame {
  int w, h;
  Bytes pixels;
};

// A KOL file of frames of any size.
Bytes KolOf(const std::vector<Frame>& frames) {
  Bytes b(256, 0);
  const char title[] = "K K O L Image File...\x1A";
  std::memcpy(b.data(), title, sizeof title);
  b[32] = 210;
  b[34] = static_cast<uint8_t>(frames.size());
  size_t total = 0;
  for (const Frame& f : frames) total += f.pixels.size();
  b[36] = static_cast<uint8_t>(total & 0xFF);
  b[37] = static_cast<uint8_t>((total >> 8) & 0xFF);
  b[38] = static_cast<uint8_t>((total >> 16) & 0xFF);
  for (const Frame& f : frames) {
    Put16(b, static_cast<int>(f.pixels.size()));
    Put16(b, f.w);
    Put16(b, f.h);
    b.insert(b.end(), f.pixels.begin(), f.pixels.end());
  }
  return b;
}

// A KOL file of 16 x 16 frames.
Bytes KolFile(const std::vector<Bytes>& tiles) {
  std::vector<Frame> frames;
  for (const Bytes& t : tiles) frames.push_back({16, 16, t});
  return KolOf(frames);
}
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
  // last picture as shots/<shot>.png; returns the exit status. `shell` goes before the
  // program on its command line (a limit such as "ulimit -f 0;").
  int Run(const Script& script, int64_t limitMs, const std::string& shot, const std::string& shell = "") {
    const fs::path keys = dir_ / "script.keys";
    std::ofstream(keys) << script.text();
    // A run that hangs is cut off, and fails.
    const std::string command = "cd '" + (dir_ / "files").string() + "' && " + shell + " XDG_DATA_HOME='" + (dir_ / "data").string() +
                                "' timeout 120 '" + WORMPIT_BINARY_DIR +
                                "/app/wormpit-workshop' --headless --keys '" + keys.string() + "' --time-limit " +
                                std::to_string(limitMs) + " --screenshot '" + Shot(shot).string() + "' >'" +
                                (dir_ / "stdout.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path Shot(const std::string& name) const { return out_ / (name + ".png"); }

  // The RGB pixels of a screenshot's rectangle, row by row.
  Bytes ShotArea(const std::string& name, const Area& a) const {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    std::string error;
    EXPECT_TRUE(pc::read_png(Shot(name).string(), rgba, w, h, error)) << error;
    Bytes area;
    for (int y = a.y1; y <= a.y2 && y < h; ++y)
      for (int x = a.x1; x <= a.x2 && x < w; ++x)
        for (int c = 0; c < 3; ++c) area.push_back(rgba[(static_cast<size_t>(y) * w + x) * 4 + c]);
    return area;
  }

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

// A save that fails (here past the file-size limit, as on a full disk) says why, in the status
// line and in full on standard error, and leaves nothing under the name.
TEST_F(WorkshopTest, AFailedSaveNamesTheReason) {
  int64_t opened, deleted, typed, saved, grey;
  const Script s = SpriteSession(opened, deleted, typed, saved, grey);
  Run(s, saved, "sprite_save_failed", "ulimit -f 1;");  // 1 KiB: the messages but not the sprite
  const Bytes bytes = ReadFile(dir_ / "stdout.txt");
  const std::string out(bytes.begin(), bytes.end());
  EXPECT_NE(out.find("wormpit-workshop: could not save 'NEW.KOL': File too large"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir_ / "files" / "NEW.KOL"));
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
  s.Key(kF4).Key(kDown);
  // Listed cut in its middle, so that its extension shows.
  EXPECT_EQ(Run(s, s.now(), "long_name_listed"), 0);
  ExpectShot("long_name_listed", {kDirectoryLine});
  s.Key(kEnter, 500).Key(kEsc, 500);
  EXPECT_EQ(Run(s, s.now(), "long_name"), 0);
  ExpectShot("long_name", {kDirectoryLine});
}

// The contrast (as the web's accessibility guidelines measure it) between the two colours
// that cover most of a screenshot's rectangle: a line's background and its text.
double TextContrast(const Bytes& rgb) {
  std::map<uint32_t, int> counts;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) ++counts[(rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2]];
  std::vector<std::pair<int, uint32_t>> byCount;
  for (const auto& [colour, n] : counts) byCount.push_back({n, colour});
  std::sort(byCount.rbegin(), byCount.rend());
  if (byCount.size() < 2) return 1.0;
  const auto luminance = [](uint32_t c) {
    double sum = 0;
    const double weights[3] = {0.2126, 0.7152, 0.0722};
    for (int k = 0; k < 3; ++k) {
      const double v = ((c >> (16 - 8 * k)) & 0xFF) / 255.0;
      sum += weights[k] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return sum;
  };
  const double a = luminance(byCount[0].second), b = luminance(byCount[1].second);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

TEST_F(WorkshopTest, ThePaletteOfAGreyPictureCannotHideTheInterface) {
  // Every entry a grey between 32 and 48: no black, white or yellow to draw with, and the
  // interface's own grey beside grey text.
  Bytes greys(768);
  for (int i = 0; i < 256; ++i) greys[i * 3] = greys[i * 3 + 1] = greys[i * 3 + 2] = static_cast<uint8_t>(32 + i / 16);
  {
    pc::Options o;
    o.headless = true;
    pc::Session session(o);
    Pcx256 pcx;
    Screen::SetPalette(greys.data(), 0, 256);
    Bytes page(kPageSize);
    for (int i = 0; i < kPageSize; ++i) page[i] = static_cast<uint8_t>(i % 320 * 256 / 320);
    ASSERT_EQ(pcx.Save((dir_ / "files" / "GREY.PCX").c_str(), 0, 0, 319, 199, page.data()), 0);
  }
  Script s;
  // "*.PCX": the parent, the long name, GREY.PCX, SCENE.PCX.
  s.Key(kF2).Key(kDown).Key(kDown).Key(kEnter, 500);
  EXPECT_EQ(Run(s, s.now(), "grey_picture"), 0);
  ExpectShot("grey_picture");
  const Area helpLine{1, 183, 318, 198};
  EXPECT_GE(TextContrast(ShotArea("grey_picture", helpLine)), 4.5);
  // Held Right cycles the colours; the help line stays as it was.
  s.Hold(kRight, 600);
  EXPECT_EQ(Run(s, s.now(), "grey_cycled"), 0);
  EXPECT_EQ(ShotArea("grey_cycled", helpLine), ShotArea("grey_picture", helpLine));
  // Back on the start screen and in the file box, still in the picture's colours.
  s.Key(kEsc, 500).Key(kEsc, 500);
  EXPECT_EQ(Run(s, s.now(), "grey_start"), 0);
  ExpectShot("grey_start", {kDirectoryLine});
  for (const Area& line : {Area{1, 1, 318, 16}, Area{0, 164, 319, 171}, Area{0, 173, 319, 180}, helpLine}) {
    EXPECT_GE(TextContrast(ShotArea("grey_start", line)), 4.5) << line.y1;
  }
  s.Key(kF1);
  EXPECT_EQ(Run(s, s.now(), "grey_file_box"), 0);
  ExpectShot("grey_file_box", {kDirectoryLine}, "file_box_kol_grey");
}

TEST_F(WorkshopTest, ThePathLineFollowsTheDirectoryEntered) {
  fs::create_directory(dir_ / "files" / "art");
  Script s;
  // "*.*": the parent, then "art", then the files.
  s.Key(kF4).Key(kDown);
  EXPECT_EQ(Run(s, s.now(), "path_before"), 0);
  s.Key(kEnter, 500);
  EXPECT_EQ(Run(s, s.now(), "path_entered"), 0);
  s.Key(kEsc, 500);
  EXPECT_EQ(Run(s, s.now(), "path_closed"), 0);
  // With the box still open the line shows the directory entered, as the start screen does
  // once the box has closed there.
  EXPECT_NE(ShotArea("path_entered", kDirectoryLine), ShotArea("path_before", kDirectoryLine));
  EXPECT_EQ(ShotArea("path_entered", kDirectoryLine), ShotArea("path_closed", kDirectoryLine));
}

TEST_F(WorkshopTest, APressAndReleaseInTheSameInstantOpensAFile) {
  Script s;
  s.Key(kF2);
  // SCENE.PCX is in row 2 of the box at (93, 50): the pointer highlights it. Up moves the
  // highlight to the picture's copy under the long name, and while the box waits after the
  // step, a tap comes, press and release in the same millisecond: it opens that file.
  s.Mouse(143, 78, 0).Key(kUp, 50).Mouse(143, 78, 1, 0).Mouse(143, 78, 0, 600).Mouse(310, 190, 0, 300);
  EXPECT_EQ(Run(s, s.now(), "tap_opened"), 0);
  ExpectShot("tap_opened", {}, "picture_shown");
}

TEST_F(WorkshopTest, DeleteInTheFileBoxPutsTheFileInTheTrash) {
  Script s;
  // "*.*": the parent, the long name, CUBE.PAL, RAINBOW.PAL, SCENE.PCX, TILES.KOL.
  s.Key(kF4).Key(kDown).Key(kDown).Key(kDelete, 500);
  EXPECT_EQ(Run(s, s.now(), "trashed"), 0);
  EXPECT_FALSE(fs::exists(dir_ / "files" / "CUBE.PAL"));
  EXPECT_EQ(ReadFile(dir_ / "data" / "Trash" / "files" / "CUBE.PAL"), CubePalette());
  std::ifstream info(dir_ / "data" / "Trash" / "info" / "CUBE.PAL.trashinfo");
  std::string head, path, date;
  std::getline(info, head);
  std::getline(info, path);
  std::getline(info, date);
  EXPECT_EQ(head, "[Trash Info]");
  EXPECT_EQ(path, "Path=" + (dir_ / "files" / "CUBE.PAL").string());
  EXPECT_EQ(date.rfind("DeletionDate=", 0), 0u) << date;
  EXPECT_EQ(date.size(), std::string("DeletionDate=2026-12-20T15:40:00").size()) << date;
  // The list closed up: RAINBOW.PAL is highlighted where CUBE.PAL was.
  ExpectShot("trashed", {kDirectoryLine});
}

TEST_F(WorkshopTest, FramesAreZoomedAndALargeOneScrolled) {
  // An 8 x 8 frame of 64 colours, a 150 x 150 one with a grid of lines, a 16 x 16 tile.
  Frame small{8, 8, Bytes(64)};
  for (int i = 0; i < 64; ++i) small.pixels[i] = static_cast<uint8_t>(32 + i);
  Frame large{150, 150, Bytes(150 * 150)};
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 150; ++x) large.pixels[y * 150 + x] = static_cast<uint8_t>(x % 10 == 0 || y % 10 == 0 ? 15 : 32 + x / 10 + y / 10 * 3);
  WriteFile(dir_ / "files" / "BIG.KOL", KolOf({small, large, Frame{16, 16, Tile(40)}}));
  constexpr int kPlus = 0x0D, kMinus = 0x0C;
  Script s;
  // "*.KOL": the parent, BIG.KOL, TILES.KOL.
  s.Key(kF1).Key(kDown).Key(kEnter, 400);
  EXPECT_EQ(Run(s, s.now(), "zoom1"), 0);
  ExpectShot("zoom1");
  s.Key(kPlus);
  EXPECT_EQ(Run(s, s.now(), "zoom2"), 0);
  ExpectShot("zoom2");
  s.Key(kPlus).Key(kPlus);
  EXPECT_EQ(Run(s, s.now(), "zoom8"), 0);
  ExpectShot("zoom8");
  // At 8 times each pixel of frame 0 is a square of 8 x 8 at the cell's corner (2, 20).
  const Bytes shown = ShotArea("zoom1", Area{2, 20, 9, 27}), zoomed = ShotArea("zoom8", Area{2, 20, 65, 83});
  int wrong = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      wrong += std::memcmp(&zoomed[(y * 64 + x) * 3], &shown[((y / 8) * 8 + x / 8) * 3], 3) != 0;
  EXPECT_EQ(wrong, 0);
  // The large frame picked, its view moved right twice and down once, then 4 times.
  s.Key(kRight).ShiftKey(kRight).ShiftKey(kRight).ShiftKey(kDown);
  EXPECT_EQ(Run(s, s.now(), "zoom8_scrolled"), 0);
  ExpectShot("zoom8_scrolled");
  s.Key(kMinus);
  EXPECT_EQ(Run(s, s.now(), "zoom4"), 0);
  ExpectShot("zoom4");
  // The wheel zooms as the keys do: away from the user in, towards the user out.
  const Area screen{0, 0, 319, 199};
  Script keyed = s, wheeled = s;
  keyed.Key(kPlus);
  wheeled.Wheel(-1);
  EXPECT_EQ(Run(keyed, keyed.now(), "key_in"), 0);
  EXPECT_EQ(Run(wheeled, wheeled.now(), "wheel_in"), 0);
  EXPECT_EQ(ShotArea("wheel_in", screen), ShotArea("key_in", screen));
  EXPECT_NE(ShotArea("wheel_in", screen), ShotArea("zoom4", screen));
  keyed.Key(kMinus);
  wheeled.Wheel(1);
  EXPECT_EQ(Run(keyed, keyed.now(), "key_out"), 0);
  EXPECT_EQ(Run(wheeled, wheeled.now(), "wheel_out"), 0);
  EXPECT_EQ(ShotArea("wheel_out", screen), ShotArea("key_out", screen));
}

TEST_F(WorkshopTest, UndoBringsBackTheSavedBytesAndRedoTheEdit) {
  constexpr int kZ = 0x2C, kY = 0x15;
  Script s;
  s.Key(kF3).Key(kDown).Key(kEnter, 400).Key(kEsc, 400);
  s.Key(kF1).Key(kDown).Key(kEnter, 400);
  // Frame 1 deleted, then the colour under the pointer made transparent in frame 1 (the
  // former frame 2), then both undone: saved, the file is the one opened, byte for byte.
  s.Mouse(60, 38, 0).Mouse(60, 38, 1).Mouse(60, 38, 0, 300).Key(kDelete, 400);
  s.Mouse(57, 27, 0).Key(kT, 400).Mouse(310, 190, 0);
  s.CtrlKey(kZ).CtrlKey(kZ);
  EXPECT_EQ(Run(s, s.now(), "undone"), 0);
  ExpectShot("undone", {}, "sprite_opened_picked");
  s.Key(kS).Type("BACK").Key(kEnter, 400);
  EXPECT_EQ(Run(s, s.now(), "undone_saved"), 0);
  EXPECT_EQ(ReadFile(dir_ / "files" / "BACK.KOL"), ReadFile(dir_ / "files" / "TILES.KOL"));
  // Redo deletes frame 1 again; Esc warns of it.
  s.CtrlKey(kY).Mouse(60, 38, 0).Key(kEsc, 400);
  EXPECT_EQ(Run(s, s.now(), "redone"), 0);
  ExpectShot("redone", {Area{0, 0, 319, 17}}, "sprite_deleted");
  // Undone once more, nothing is left unsaved: one Esc leaves.
  s.CtrlKey(kZ).Mouse(310, 190, 0).Key(kEsc, 500);
  EXPECT_EQ(Run(s, s.now(), "undone_left"), 0);
  ExpectShot("undone_left", {kDirectoryLine});

  // A picture turned grey and given a transparent colour, both undone: saved, it is the
  // file it was opened from.
  Script p;
  p.Key(kF2).Key(kDown).Key(kDown).Key(kDown).Key(kEnter, 500).Key(kG, 1200);
  p.Mouse(40, 40, 0).Key(kT, 400).Mouse(310, 190, 0).Hold(kRight, 300);
  p.CtrlKey(kZ).CtrlKey(kZ).CtrlKey(kZ).Key(kS).Type("SAME").Key(kEnter, 500);
  EXPECT_EQ(Run(p, p.now(), "picture_undone"), 0);
  ExpectShot("picture_undone", {Area{0, 182, 319, 199}}, "picture_shown");
  EXPECT_EQ(ReadFile(dir_ / "files" / "SAME.PCX"), ReadFile(dir_ / "files" / "SCENE.PCX"));
}

// The file box lists a FIFO among the pictures, but the workshop will not open it (a FIFO with
// no writer would hold it forever): the start screen's status line says why instead.
TEST_F(WorkshopTest, AFifoListedAsAPictureIsNotOpened) {
  ASSERT_EQ(::mkfifo((dir_ / "files" / "A.PCX").c_str(), 0644), 0);
  Script s;
  // "*.PCX": the parent, "a-picture-...", then "A.PCX" ('-' sorts before '.').
  s.Key(kF2).Key(kDown).Key(kDown).Key(kEnter, 500);
  EXPECT_EQ(Run(s, s.now(), "fifo_refused"), 0);
  const Area status{0, 164, 319, 181};
  ExpectShot("fifo_refused", {kDirectoryLine, status}, "start");
  std::vector<uint8_t> start, shot;
  int w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(pc::read_png(std::string(WORMPIT_SOURCE_DIR) + "/tests/workshop/golden/start.png", start, w, h, error));
  ASSERT_TRUE(pc::read_png(Shot("fifo_refused").string(), shot, w, h, error));
  const size_t from = static_cast<size_t>(status.y1) * 320 * 4, to = static_cast<size_t>(status.y2 + 1) * 320 * 4;
  EXPECT_FALSE(std::equal(start.begin() + from, start.begin() + to, shot.begin() + from)) << "no message shown";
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
