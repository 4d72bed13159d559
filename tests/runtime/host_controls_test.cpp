// The host's controls: where a pause goes (input of the game, the viewer's at once, passing
// over a record's own), what the focus and the pages do to it, and a replay's fast forward.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "wormpit/runtime/host_controls.h"

namespace {

using pc::Time;

// A host with no window behind it: its clock stands at 0, it delivers no events and its waits
// return at once, so the tests need no real time. It keeps the last pause state and title it was
// given, for comparison with what the controls report.
struct QuietHost : pc::Host {
  Time wall_now() override { return 0; }
  void pump(pc::HostEvents&) override {}
  void wait_event(pc::HostEvents&, Time) override {}
  void present(const pc::Picture&) override {}
  void set_paused(bool paused) override { shows_paused = paused; }
  void set_title(const std::string& text) override { title = text; }
  bool draws_overlay() const override { return true; }
  bool shows_paused = false;
  std::string title;
};

// A run that only notes the pauses it is handed as input.
struct NotingRun : pc::HostControls::Run {
  pc::Host& host() override { return host_; }
  pc::Pacer& pacer() override { return pacer_; }
  pc::Mixer& mixer() override { return machine_.mixer; }
  const pc::Presenter& presenter() const override { return presenter_; }
  // Noted but not applied: a queued pause has no effect here until a test hands it back through
  // apply_pause, as Act::InputPause does.
  void queue_pause(bool pause, bool at_once) override { queued.emplace_back(pause, at_once); }
  void rebind(const pc::Settings&) override {}

  QuietHost host_;
  pc::Machine machine_;
  // Built from host_ and machine_, so both must stay declared above it: members are initialised in
  // the order of their declaration.
  pc::Pacer pacer_{host_, machine_, false, pc::kDefaultAudioBuffer};
  pc::Presenter presenter_{pc::Options{}};
  std::vector<std::pair<bool, bool>> queued;  // (pause, at once)
};

// InputPause stands for a pause arriving as input; it is always a pause, never a resume.
enum class Act { PauseKey, InputPause, FocusLost, FocusBack, OpenHelp };

// Each case plays its acts on fresh controls and checks what was queued apart from what took
// effect. Take Window with PauseKey, InputPause, PauseKey: the first key queues (true, false), the
// input then applies the pause, and the second key queues (false, false). Nothing applies that
// resume, so the case still ends paused.
TEST(HostControlsTest, APauseGoesAsTheRunAsks) {
  enum Run { Window, Replay, KeysFile, Headless };
  struct Case {
    const char* what;
    Run run;
    std::vector<Act> acts;
    std::vector<std::pair<bool, bool>> queued;
    // The state in effect after the last act; a pause that was merely queued leaves it false. In
    // the focus case the resume is queued even though the pause before it was never applied.
    bool paused;
    bool passes_over;
  };
  const std::vector<Case> cases = {
      {"a window's game queues its pause as input", Window, {Act::PauseKey}, {{true, false}}, false, false},
      {"and, paused, its resume",
       Window,
       {Act::PauseKey, Act::InputPause, Act::PauseKey},
       {{true, false}, {false, false}},
       true,
       false},
      {"a replay's viewer pauses at once", Replay, {Act::PauseKey}, {}, true, false},
      {"and resumes at once", Replay, {Act::PauseKey, Act::PauseKey}, {}, false, false},
      {"resuming the record's own pause passes over it", Replay, {Act::InputPause, Act::PauseKey}, {}, true, true},
      {"the focus pauses a window's game and resumes it",
       Window,
       {Act::FocusLost, Act::FocusBack},
       {{true, false}, {false, false}},
       false,
       false},
      {"a keys file's run goes on without the focus", KeysFile, {Act::FocusLost}, {}, false, false},
      {"the pages pause a headless run at once", Headless, {Act::OpenHelp}, {{true, true}}, false, false},
      {"the pages pause a window's game as the hotkey does", Window, {Act::OpenHelp}, {{true, false}}, false, false},
      {"open pages hold the pause against the hotkey",
       Window,
       {Act::OpenHelp, Act::PauseKey},
       {{true, false}},
       false,
       false},
  };
  for (const Case& c : cases) {
    pc::Options options;
    options.headless = c.run == Headless;
    // Naming the file is enough to select the mode, and the test creates none. With none of these
    // three options set, the run counts as Window.
    if (c.run == Replay) options.replay_file = "game.rec";
    if (c.run == KeysFile) options.keys_file = "game.keys";
    NotingRun run;
    pc::HostControls controls(options, pc::Settings{}, run);
    controls.set_guide(pc::ProgramGuide{});
    for (const Act act : c.acts) {
      switch (act) {
        case Act::PauseKey: controls.command(pc::HostCommand::Pause); break;
        case Act::InputPause: controls.apply_pause(true); break;
        case Act::FocusLost: controls.focus_changed(false); break;
        case Act::FocusBack: controls.focus_changed(true); break;
        case Act::OpenHelp: controls.page_key(pc::kHelpKey); break;
      }
    }
    EXPECT_EQ(run.queued, c.queued) << c.what;
    EXPECT_EQ(controls.paused(), c.paused) << c.what;
    // The pacer and the host have to follow the controls' own state, or time would run on, or the
    // display differ, during a pause.
    EXPECT_EQ(run.pacer_.paused(), c.paused) << c.what;
    EXPECT_EQ(run.host_.shows_paused, c.paused) << c.what;
    EXPECT_EQ(controls.passes_over_pause(), c.passes_over) << c.what;
  }
}

// The same command toggles a replay between speeds 1 and 4, and the title names what the next
// press will do. Without a replay file both presses leave the speed at 1 and the title empty.
TEST(HostControlsTest, OnlyAReplayIsFastForwarded) {
  for (const bool replay : {false, true}) {
    pc::Options options;
    options.program_name = "demo";
    if (replay) options.replay_file = "game.rec";
    NotingRun run;
    pc::HostControls controls(options, pc::Settings{}, run);
    controls.command(pc::HostCommand::FastForward);
    EXPECT_EQ(run.pacer_.speed(), replay ? 4 : 1);
    EXPECT_EQ(run.host_.title, replay ? "demo (replay at 4x; F9: normal speed)" : "");
    controls.command(pc::HostCommand::FastForward);
    EXPECT_EQ(run.pacer_.speed(), 1);
    EXPECT_EQ(run.host_.title, replay ? "demo (replay; F9: 4x)" : "");
  }
}

}  // namespace
