// The pages' state and keys with no window: what opens them, what each key does, how a
// binding is made, and that Save and Cancel hand the session what they should.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "wormpit/pc/devices.h"
#include "wormpit/runtime/overlay.h"
#include "wormpit/runtime/settings.h"

namespace {

using pc::Overlay;
using pc::PadControl;

constexpr uint16_t kEsc = 0x01, kEnter = 0x1C, kK = 0x25, kW = 0x11, kF5 = 0x3F;
constexpr uint16_t kUp = pc::kExtended | 0x48, kDown = pc::kExtended | 0x50, kLeft = pc::kExtended | 0x4B,
                   kRight = pc::kExtended | 0x4D;

// What the pages asked of the session.
struct Recorder : pc::OverlayHost {
  std::vector<bool> opened;
  std::vector<pc::Settings> previews, saves;
  bool save_fails = false;
  bool shown = false;
  pc::OverlayView last;
  void overlay_opened(bool open) override { opened.push_back(open); }
  void preview_settings(const pc::Settings& s) override { previews.push_back(s); }
  bool save_settings(const pc::Settings& s, std::string& error) override {
    if (save_fails) return error = "settings.toml: No space left on device", false;
    saves.push_back(s);
    return true;
  }
  void show_overlay(const pc::OverlayView* view) override {
    shown = view != nullptr;
    if (view) last = *view;
  }
};

class OverlayTest : public ::testing::Test {
 protected:
  OverlayTest() {
    pc::ProgramGuide guide;
    guide.controls = {{"blue", "up", kUp}, {"red", "up", kW}, {"", "start", kEnter}};
    guide.lines = {{"The title screen", true}, {"  \xED\x98\xBC\xEC\x9E\x90   One"}};  // 혼자
    guide.glyph = [](char32_t c, pc::WideGlyph& g) {
      g.fill(static_cast<uint16_t>(c));
      return true;
    };
    overlay_.set_guide(guide);
  }
  void Keys(const std::vector<uint16_t>& keys) {
    for (uint16_t k : keys) EXPECT_TRUE(overlay_.key(k, settings_)) << k;
  }
  // The options' rows: six of sound and picture, the guide's three controls, then reset, help, save
  // and cancel.
  static constexpr size_t kBlueUpRow = 6, kResetRow = 9, kSaveRow = 11, kCancelRow = 12;
  void GoToRow(size_t row) {
    for (size_t i = 0; i < row; ++i) overlay_.key(kDown, settings_);
  }
  std::string Selected() const {
    for (const pc::OverlayLine& l : host_.last.lines) {
      if (l.selected) return l.text;
    }
    return "";
  }

  Recorder host_;
  Overlay overlay_{host_};
  pc::Settings settings_;
};

TEST(OverlayWithoutGuideTest, AProgramWithoutAGuideKeepsF1AndF10) {
  Recorder host;
  Overlay overlay(host);
  const pc::Settings settings;
  EXPECT_FALSE(overlay.key(pc::kHelpKey, settings));
  EXPECT_FALSE(overlay.key(pc::kOptionsKey, settings));
  EXPECT_FALSE(overlay.pad_button(0, PadControl::Guide, settings));
  EXPECT_TRUE(host.opened.empty());
}

TEST_F(OverlayTest, ThePagesOpenAndCloseByKeyAndPadAndTakeEveryKeyMeanwhile) {
  EXPECT_FALSE(overlay_.key(kK, settings_));  // closed: the program's
  Keys({pc::kHelpKey});
  EXPECT_EQ(overlay_.page(), Overlay::Page::Help);
  EXPECT_EQ(host_.last.title, "Help");
  Keys({kK, kF5});  // taken, doing nothing
  Keys({pc::kOptionsKey});
  EXPECT_EQ(overlay_.page(), Overlay::Page::Options);
  Keys({kEsc});
  EXPECT_FALSE(overlay_.open());
  EXPECT_FALSE(host_.shown);
  // One open and one close, whatever pages came between.
  EXPECT_EQ(host_.opened, (std::vector<bool>{true, false}));

  EXPECT_TRUE(overlay_.pad_button(0, PadControl::Guide, settings_));
  EXPECT_EQ(overlay_.page(), Overlay::Page::Options);
  EXPECT_TRUE(overlay_.pad_button(0, PadControl::DpDown, settings_));
  EXPECT_EQ(Selected().rfind("music", 0), 0u) << Selected();
  EXPECT_TRUE(overlay_.pad_button(1, PadControl::B, settings_));
  EXPECT_FALSE(overlay_.open());
}

TEST_F(OverlayTest, TheHelpShowsTheKeysAsBoundAndTheProgramsTextsWithTheirGlyphs) {
  settings_.keys = {{kK, kUp}};
  settings_.pads = {{0, PadControl::Y, kUp}};
  Keys({pc::kHelpKey});
  std::string text;
  for (const pc::OverlayLine& l : host_.last.lines) text += l.text + "\n";
  EXPECT_NE(text.find("blue up         Up, K; pad 0 y, dpup\n"), std::string::npos) << text;
  EXPECT_NE(text.find("red up          W; pad 1 dpup\n"), std::string::npos) << text;
  EXPECT_NE(text.find("start           Return; pads a, start\n"), std::string::npos) << text;
  EXPECT_NE(text.find("F10"), std::string::npos) << text;
  // The Hangul of the program's lines comes with its glyphs.
  EXPECT_EQ(host_.last.glyphs.count(U'\uD63C'), 1u);
  EXPECT_EQ(host_.last.glyphs.at(U'\uC790')[0], 0xC790);
  EXPECT_EQ(host_.last.glyphs.count(U'O'), 0u);
}

TEST_F(OverlayTest, LevelsAndSwitchesArePreviewedAndCancelGoesBack) {
  settings_.master = 50;
  Keys({pc::kOptionsKey, kRight, kRight});  // volume 70
  GoToRow(3);                               // sound
  Keys({kEnter});
  ASSERT_EQ(host_.previews.size(), 3u);
  EXPECT_EQ(host_.previews.back().master, 70);
  EXPECT_TRUE(host_.previews.back().mute);
  // Levels stop at their ends.
  for (int i = 0; i < 3; ++i) overlay_.key(kUp, settings_);
  for (int i = 0; i < 12; ++i) overlay_.key(kLeft, settings_);
  EXPECT_EQ(overlay_.edited().master, 0);
  GoToRow(kCancelRow);
  Keys({kEnter});
  EXPECT_FALSE(overlay_.open());
  EXPECT_EQ(host_.previews.back().master, 50);  // as before the page opened
  EXPECT_FALSE(host_.previews.back().mute);
  EXPECT_TRUE(host_.saves.empty());
}

TEST_F(OverlayTest, ABindingIsTheKeyPressedNextAndReplacesTheControlsOtherBindings) {
  settings_.keys = {{0x24, kUp}, {kK, kW}};  // J gives blue's up, K red's
  Keys({pc::kOptionsKey});
  GoToRow(kBlueUpRow);
  Keys({kEnter});
  EXPECT_EQ(host_.last.status, "press the key for blue's up (Esc: keep it as it is)");
  Keys({kF5});  // a window key cannot be bound
  EXPECT_EQ(host_.last.status, "F5 is a window key: press another");
  Keys({kK});
  EXPECT_EQ(host_.last.status, "K for blue's up");
  // K gives blue's up alone: J is itself again, and red's K binding has gone with it.
  ASSERT_EQ(overlay_.edited().keys.size(), 1u);
  EXPECT_EQ(overlay_.edited().keys[0].host, kK);
  EXPECT_EQ(overlay_.edited().keys[0].pc, kUp);
  // The key at the control's own position needs no binding.
  Keys({kEnter, kUp});
  EXPECT_TRUE(overlay_.edited().keys.empty());
  // A pad button pressed instead binds that pad's button.
  Keys({kEnter});
  EXPECT_TRUE(overlay_.pad_button(1, PadControl::X, settings_));
  ASSERT_EQ(overlay_.edited().pads.size(), 1u);
  EXPECT_EQ(overlay_.edited().pads[0].pad, 1);
  EXPECT_EQ(overlay_.edited().pads[0].control, PadControl::X);
  // Esc while waiting keeps the binding as it is.
  Keys({kEnter, kEsc});
  EXPECT_TRUE(overlay_.open());
  EXPECT_EQ(overlay_.edited().pads.size(), 1u);
  EXPECT_TRUE(host_.saves.empty());
}

TEST_F(OverlayTest, SaveHandsOverTheEditedSettingsAndAFailedSaveStaysOpenSayingWhy) {
  settings_.net_server = "ws://example.invalid:1";  // not on the page, kept as it is
  Keys({pc::kOptionsKey, kLeft});
  GoToRow(kSaveRow);
  host_.save_fails = true;
  Keys({kEnter});
  EXPECT_TRUE(overlay_.open());
  EXPECT_EQ(host_.last.status, "not saved: settings.toml: No space left on device");
  host_.save_fails = false;
  Keys({kEnter});
  EXPECT_FALSE(overlay_.open());
  ASSERT_EQ(host_.saves.size(), 1u);
  EXPECT_EQ(host_.saves[0].master, 90);
  EXPECT_EQ(host_.saves[0].net_server, "ws://example.invalid:1");
}

TEST_F(OverlayTest, ResetBringsThePagesSettingsBackToTheDefaultsAndTheHelpLeadsBack) {
  settings_.master = 20;
  settings_.integer_scale = true;
  settings_.keys = {{kK, kUp}};
  settings_.dead_zone = 100;  // not on the page
  Keys({pc::kOptionsKey});
  GoToRow(kResetRow);
  Keys({kEnter});
  EXPECT_EQ(overlay_.edited().master, 100);
  EXPECT_FALSE(overlay_.edited().integer_scale);
  EXPECT_TRUE(overlay_.edited().keys.empty());
  EXPECT_EQ(overlay_.edited().dead_zone, 100);
  // The help from the options returns to them, the edits kept.
  Keys({kDown, kEnter});
  EXPECT_EQ(overlay_.page(), Overlay::Page::Help);
  Keys({kEsc});
  EXPECT_EQ(overlay_.page(), Overlay::Page::Options);
  EXPECT_EQ(overlay_.edited().master, 100);
}

// The key and pad bindings, in one order.
std::set<std::tuple<int, int, uint16_t>> Bindings(const pc::Settings& s) {
  std::set<std::tuple<int, int, uint16_t>> all;
  for (const pc::KeyBinding& b : s.keys) all.insert({-2, b.host, b.pc});
  for (const pc::PadBinding& b : s.pads) all.insert({b.pad, static_cast<int>(b.control), b.pc});
  return all;
}

TEST(SettingsTextTest, SavedSettingsReadBackAsTheyWere) {
  pc::Settings s;
  s.integer_scale = true;
  s.fullscreen = true;
  s.master = 30;
  s.music = 0;
  s.effects = 70;
  s.mute = true;
  s.buffer = 1024;
  s.pause_on_focus_loss = false;
  s.dead_zone = 1234;
  s.keys = {{0x48, kUp}, {0x25, 0x11}};  // Keypad 8 and K
  s.pads = {{-1, PadControl::Y, kEsc}, {0, PadControl::A, kUp}, {1, PadControl::X, 0}};
  s.again = true;
  s.language = "en";
  s.net_server = "ws://host:1/\"quoted\"\\path";
  s.net_delay_ms = 120;
  const std::string text = pc::settings_text(s);
  const pc::Settings back = pc::parse_settings(text, "saved.toml");
  EXPECT_EQ(back.integer_scale, s.integer_scale);
  EXPECT_EQ(back.fullscreen, s.fullscreen);
  EXPECT_EQ(back.master, s.master);
  EXPECT_EQ(back.music, s.music);
  EXPECT_EQ(back.effects, s.effects);
  EXPECT_EQ(back.mute, s.mute);
  EXPECT_EQ(back.buffer, s.buffer);
  EXPECT_EQ(back.pause_on_focus_loss, s.pause_on_focus_loss);
  EXPECT_EQ(back.dead_zone, s.dead_zone);
  // The reader takes a table's keys in their names' order.
  EXPECT_EQ(Bindings(back), Bindings(s));
  EXPECT_EQ(back.again, s.again);
  EXPECT_EQ(back.language, s.language);
  EXPECT_EQ(back.net_server, s.net_server);
  EXPECT_EQ(back.net_delay_ms, s.net_delay_ms);
  // Every comment of the defaults' file but its first line is there too.
  std::istringstream defaults(pc::default_settings_text());
  std::string line;
  std::getline(defaults, line);
  while (std::getline(defaults, line)) {
    if (line.rfind("#", 0) == 0) {
      EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line;
    }
  }
}

}  // namespace
