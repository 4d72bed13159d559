// The window backend in a window (the test command starts Xvfb; without a display these are
// skipped): gamepads from SDL's virtual joystick, hotkeys that never reach the program, focus,
// the pause, the key names, and the error when there is no display at all.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "wormpit/backends/sdl/keymap.h"
#include "wormpit/host/host.h"
#include "wormpit/pc/devices.h"
#include "wormpit/pc/machine.h"
#include "wormpit/runtime/builtin_backends.h"
#include "wormpit/runtime/key_names.h"
#include "wormpit/runtime/pacer.h"

#include "tests/support/plain_picture.h"
#include "tests/support/run_tool.h"
#include "tests/support/sdl_window.h"

namespace {

using pc::HostCommand;
using pc::PadControl;

// What the backend reports.
struct Recorder : pc::HostEvents {
  std::vector<std::pair<uint16_t, bool>> keys;
  std::vector<std::tuple<int, PadControl, int>> pads;
  std::vector<int> removed;
  std::vector<HostCommand> commands;
  std::vector<bool> focus;
  void host_key(uint16_t code, bool down) override { keys.emplace_back(code, down); }
  void host_mouse(int, int, uint16_t) override {}
  void request_quit() override {}
  void repaint() override {}
  void pad_control(int pad, PadControl control, int value) override { pads.emplace_back(pad, control, value); }
  void pad_removed(int pad) override { removed.push_back(pad); }
  void host_command(HostCommand command) override { commands.push_back(command); }
  void focus_changed(bool focused) override { focus.push_back(focused); }
};

class SdlHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    pc::register_builtin_backends();
    backend_ = pc::find_backend("sdl");
    ASSERT_NE(backend_, nullptr);
  }
  void Open(const pc::HostSetup& setup = {"wormpit test", false, false, 0, ""}) {
    machine_ = std::make_unique<pc::Machine>();
    pc::set_machine(machine_.get());
    host_ = backend_->make(setup);
  }
  void TearDown() override {
    host_.reset();
    pc::set_machine(nullptr);
  }
  // Pumps until `done` or three seconds have passed.
  template <typename Done>
  bool PumpUntil(Done&& done) {
    for (int i = 0; i < 300 && !done(); ++i) {
      host_->pump(events_);
      SDL_Delay(10);
    }
    return done();
  }
  void Key(SDL_Scancode key, bool down, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = key;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
    host_->pump(events_);
  }

  const pc::Backend* backend_ = nullptr;
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<pc::Host> host_;
  Recorder events_;
};

// A pad of the game-controller layout: button i is SDL's button i, axes leftx and lefty first.
SDL_VirtualJoystickDesc PadDescription() {
  SDL_VirtualJoystickDesc d{};
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  d.naxes = SDL_CONTROLLER_AXIS_MAX;
  d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  d.vendor_id = 0x1234;
  d.product_id = 0x5678;
  d.name = "wormpit test pad";
  return d;
}

TEST_F(SdlHostTest, AHotPluggedPadReportsThroughTheUsersMappingAndLeaves) {
  // The user's mapping file exchanges a and b for this pad, so it is seen to be read.
  ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  SDL_VirtualJoystickDesc desc = PadDescription();
  int device = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(device, 0) << SDL_GetError();
  char guid[64];
  SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device), guid, sizeof guid);
  SDL_JoystickDetachVirtual(device);
  SDL_Quit();
  const std::filesystem::path mappings =
      std::filesystem::temp_directory_path() / ("wormpit-pads-" + std::to_string(::getpid()) + ".txt");
  std::ofstream(mappings) << guid
                          << ",wormpit test pad,a:b1,b:b0,x:b2,y:b3,back:b4,start:b6,dpup:b11,dpdown:b12,"
                             "dpleft:b13,dpright:b14,leftx:a0,lefty:a1,platform:Linux,\n";
  // Another test's window on the same display may hold the focus.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  Open({"wormpit test", false, false, 0, mappings.string()});

  device = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(device, 0) << SDL_GetError();
  SDL_Joystick* stick = SDL_JoystickOpen(device);
  ASSERT_NE(stick, nullptr);
  host_->pump(events_);
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
  ASSERT_TRUE(PumpUntil([&] { return !events_.pads.empty(); }));
  SDL_JoystickSetVirtualButton(stick, 0, 1);  // b by the user's mapping
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, -20000);
  ASSERT_TRUE(PumpUntil([&] { return events_.pads.size() >= 3; })) << events_.pads.size();
  EXPECT_EQ(events_.pads[0], std::make_tuple(0, PadControl::DpUp, 1));
  // The axis and the button in either order.
  std::sort(events_.pads.begin() + 1, events_.pads.end());
  EXPECT_EQ(events_.pads[1], std::make_tuple(0, PadControl::B, 1));
  EXPECT_EQ(events_.pads[2], std::make_tuple(0, PadControl::LeftX, -20000));
  SDL_JoystickClose(stick);
  SDL_JoystickDetachVirtual(device);
  ASSERT_TRUE(PumpUntil([&] { return !events_.removed.empty(); }));
  EXPECT_EQ(events_.removed, std::vector<int>{0});
  EXPECT_TRUE(events_.keys.empty());
  std::filesystem::remove(mappings);
}

TEST_F(SdlHostTest, HotkeysAndFullscreenNeverReachTheProgram) {
  Open();
  struct Case {
    SDL_Scancode key;
    HostCommand command;
  };
  for (const Case& c : {Case{SDL_SCANCODE_F5, HostCommand::Pause}, Case{SDL_SCANCODE_PAUSE, HostCommand::Pause},
                        Case{SDL_SCANCODE_F6, HostCommand::Mute}, Case{SDL_SCANCODE_F7, HostCommand::VolumeDown},
                        Case{SDL_SCANCODE_F8, HostCommand::VolumeUp}, Case{SDL_SCANCODE_F12, HostCommand::Screenshot}}) {
    events_.commands.clear();
    Key(c.key, true);
    Key(c.key, false);
    EXPECT_EQ(events_.commands, std::vector<HostCommand>{c.command}) << SDL_GetScancodeName(c.key);
  }
  Key(SDL_SCANCODE_F11, true);
  Key(SDL_SCANCODE_F11, false);
  Key(SDL_SCANCODE_F11, true);
  Key(SDL_SCANCODE_F11, false);
  EXPECT_TRUE(events_.keys.empty());
  // Alt+Enter as F11, twice: the Alt reaches the program, the Enter never does, not even its
  // release after the Alt's.
  for (const SDL_Scancode alt : {SDL_SCANCODE_LALT, SDL_SCANCODE_RALT}) {
    const Uint16 mod = alt == SDL_SCANCODE_LALT ? KMOD_LALT : KMOD_RALT;
    Key(alt, true, mod);
    Key(SDL_SCANCODE_RETURN, true, mod);
    Key(alt, false);
    Key(SDL_SCANCODE_RETURN, false);
  }
  const uint16_t ralt = 0x100 | 0x38;
  EXPECT_EQ(events_.keys,
            (std::vector<std::pair<uint16_t, bool>>{{0x38, true}, {0x38, false}, {ralt, true}, {ralt, false}}));
  events_.keys.clear();
  Key(SDL_SCANCODE_RETURN, true);  // Enter alone is the program's
  Key(SDL_SCANCODE_RETURN, false);
  EXPECT_EQ(events_.keys, (std::vector<std::pair<uint16_t, bool>>{{0x1C, true}, {0x1C, false}}));
  events_.keys.clear();
  Key(SDL_SCANCODE_F4, true);  // the workshop's key goes on to the program
  Key(SDL_SCANCODE_A, true);
  EXPECT_EQ(events_.keys, (std::vector<std::pair<uint16_t, bool>>{{0x3E, true}, {0x1E, true}}));
}

TEST_F(SdlHostTest, FocusIsReportedAndPausedTheClockStandsStill) {
  Open();
  PumpUntil([] { return false; });  // the window's own first events
  events_.focus.clear();
  for (const Uint8 change : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = change;
    SDL_PushEvent(&e);
  }
  host_->pump(events_);
  EXPECT_EQ(events_.focus, (std::vector<bool>{false, true}));

  // The program's waits run the machine through the pacer, at the pace of the window's clock.
  pc::Pacer pacer(*host_, *machine_, true, pc::kDefaultAudioBuffer);
  const pc::Time wall_start = host_->wall_now();
  pacer.run_to(pc::kSecond / 20, events_);
  pacer.set_paused(true);
  const pc::Time program = machine_->time();
  EXPECT_GE(program, pc::kSecond / 20);
  EXPECT_GE(host_->wall_now() - wall_start, pc::kSecond / 20 - pc::kSecond / 100);  // not at once
  SDL_Delay(150);
  pacer.run_to(program + pc::kSecond / 10, events_);  // paused: a wait runs nothing
  EXPECT_EQ(machine_->time(), program);
  pacer.set_paused(false);
  SDL_Delay(100);
  // The program's clock goes on from where it stopped, not from the wall clock.
  pacer.run_to(program + pc::kSecond, events_);
  EXPECT_GT(machine_->time(), program);
  EXPECT_LT(machine_->time(), program + pc::kSecond / 4);
}

// A note stands at the program's note row, so a status line above it stays in sight.
TEST_F(SdlHostTest, ANoteStandsAtTheProgramsNoteRow) {
  for (const int row : {0, 8}) {
    pc::HostSetup setup{"wormpit note test", false, false, 0, ""};
    setup.note_row = row;
    Open(setup);
    SDL_Window* window = WindowTitled("wormpit note test");
    ASSERT_NE(window, nullptr);
    SDL_SetWindowSize(window, 960, 720);
    const PlainPicture white(0xFF, 0xFF, 0xFF);
    host_->present(white.picture());
    host_->show_note("paused");
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->h, 720);
    // A note's band is black from its first row (a picture row is 3.6 window rows here).
    const auto black_at = [&](int y) { return WindowRgbAt(window, 1, y) == 0; };
    EXPECT_EQ(black_at(1), row == 0) << row;
    EXPECT_TRUE(black_at(row * 720 / 200 + 1)) << row;
    host_.reset();
  }
}

// A picture that changes one row redraws that row; a window drawn again whole (its size
// changed) shows the whole picture, the rows that did not change this time too.
TEST_F(SdlHostTest, AChangedRowIsDrawnAndTheWholePictureComesBackAfterAResize) {
  Open({"wormpit rows test", false, false, 0, ""});
  SDL_Window* window = WindowTitled("wormpit rows test");
  ASSERT_NE(window, nullptr);
  SDL_SetWindowSize(window, 960, 720);
  const PlainPicture white(0xFF, 0xFF, 0xFF);
  host_->present(white.picture());
  ASSERT_EQ(SDL_GetWindowSurface(window)->h, 720);

  std::vector<uint8_t> pixels(pc::kPictureWidth * pc::kPictureHeight, 0);
  std::fill_n(pixels.begin() + 100 * pc::kPictureWidth, pc::kPictureWidth, uint8_t{1});
  std::vector<uint8_t> colours(256 * 3, 0);
  std::fill_n(colours.begin(), 3, uint8_t{0xFF});  // 0 white, 1 red
  colours[3] = 0xFF;
  pc::Picture red_row{pixels.data(), colours.data(), {}};
  red_row.changed_rows.set(100);
  host_->present(red_row);
  // Picture row 100 covers window rows 360 to 363 of 720.
  EXPECT_EQ(WindowRgbAt(window, 480, 361), 0xFF0000u);
  EXPECT_EQ(WindowRgbAt(window, 480, 181), 0xFFFFFFu);

  SDL_SetWindowSize(window, 800, 600);
  ASSERT_TRUE(PumpUntil([&] { return SDL_GetWindowSurface(window)->h == 600; }));
  host_->pump(events_);
  // 800 x 600: rows 300 to 302 show picture row 100.
  EXPECT_EQ(WindowRgbAt(window, 400, 301), 0xFF0000u);
  EXPECT_EQ(WindowRgbAt(window, 400, 151), 0xFFFFFFu);
  EXPECT_EQ(WindowRgbAt(window, 400, 598), 0xFFFFFFu);
}

TEST(SdlKeyNamesTest, EveryPcKeyNameIsSdlsNameOfThatPosition) {
  for (const pc::KeyName& k : pc::key_names()) {
    const std::string name = k.name;
    // Our short names for Escape and Return, and both of SDL's names of the menu key (which
    // its X11 driver renames).
    if (name == "Esc" || name == "Enter" || name == "Application" || name == "Menu") continue;
    const SDL_Scancode s = SDL_GetScancodeFromName(k.name);
    ASSERT_NE(s, SDL_SCANCODE_UNKNOWN) << name;
    EXPECT_EQ(pc::set1_code(s), k.code) << name;
  }
  EXPECT_EQ(pc::key_by_name(SDL_GetScancodeName(SDL_SCANCODE_APPLICATION)), pc::set1_code(SDL_SCANCODE_APPLICATION));
}

TEST(NoDisplayTest, AWindowProgramWithoutADisplaySaysSoUnlessTheDriverWasChosen) {
  const std::string demo = " " WORMPIT_TOOL;
  struct Case {
    std::string environment;
    int status;
  };
  for (const Case& c : {Case{"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", 1},
                        Case{"env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:4321", 1},  // no such server
                        Case{"env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen", 0}}) {
    const auto r = test_support::RunCommand(c.environment + demo, "demo --time-limit 300");
    EXPECT_EQ(r.status, c.status) << c.environment << "\n" << r.output;
    const bool said = r.output.find("no display: run with --headless, or set DISPLAY") != std::string::npos;
    EXPECT_EQ(said, c.status == 1) << c.environment << "\n" << r.output;
  }
  const auto headless = test_support::RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY" + demo, "demo --headless --time-limit 300");
  EXPECT_EQ(headless.status, 0) << headless.output;
}

}  // namespace
