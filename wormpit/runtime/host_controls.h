// The host's own controls around the program, which never sees them: the pause (the hotkey's,
// the focus's, the pages'), the sound levels and mute, the screenshot hotkey, a replay's fast
// forward, and the help and options pages, with the notes they show over the picture.
#pragma once

#include <cstdint>
#include <string>

#include "wormpit/host/host.h"
#include "wormpit/host/pad.h"
#include "wormpit/pc/machine.h"
#include "wormpit/runtime/options.h"
#include "wormpit/runtime/overlay.h"
#include "wormpit/runtime/pacer.h"
#include "wormpit/runtime/presenter.h"
#include "wormpit/runtime/settings.h"

namespace pc {

class HostControls : private OverlayHost {
 public:
  // What the controls ask of the run they control.
  class Run {
   public:
    virtual ~Run() = default;
    virtual Host& host() = 0;
    virtual Pacer& pacer() = 0;
    virtual Mixer& mixer() = 0;
    virtual const Presenter& presenter() const = 0;
    // A pause (or its end) as input of the run's, at its own instant: in a window at the next
    // whole millisecond as live input is; `at_once`, at the run's clock now.
    virtual void queue_pause(bool pause, bool at_once) = 0;
    // The bindings of `settings` play from now on; keys held under the old ones are let go.
    virtual void rebind(const Settings& settings) = 0;
  };

  // `options` outlives the controls. The screenshot hotkey's pictures go to the pictures
  // folder, or without one to the folder the program was started in: the current one now.
  HostControls(const Options& options, const Settings& settings, Run& run);
  HostControls(const HostControls&) = delete;
  HostControls& operator=(const HostControls&) = delete;

  // The player's settings as they stand: the file's, then as the options page saved them.
  const Settings& settings() const { return settings_; }
  const Overlay& overlay() const { return overlay_; }
  bool paused() const { return paused_; }

  // ---- from the backend ----
  void command(HostCommand command);
  void focus_changed(bool focused);
  // A host key going down, by position: true when the pages take it (they are open, or it
  // opens them).
  bool page_key(uint16_t position) { return overlay_.key(position, settings_); }
  // A pad's control: true when the pages take it (a button going down that they use).
  bool page_pad_control(int pad, PadControl control, int value) {
    return !is_axis(control) && value != 0 && overlay_.pad_button(pad, control, settings_);
  }
  // The program's keys and texts for the help page (see Session::set_guide).
  void set_guide(ProgramGuide guide);

  // ---- for the run ----
  // A pause or its end, as the run's input delivers it.
  void apply_pause(bool pause);
  // The run now stands in its pause: a replay passes over the record's own pauses, unless
  // --replay-pauses sits through them or the viewer paused it.
  void pause_begins();
  bool viewer_paused() const { return viewer_paused_; }
  // The pause under way ends at the record's next line.
  bool passes_over_pause() const { return pass_over_pause_; }
  // The levels and the mute, on a fresh machine's mixer too.
  void apply_levels();
  // A replay's title, with its speed.
  void update_title();

 private:
  void request_pause(bool pause);
  void set_paused(bool paused);
  // F9 while a record plays: four times as fast, or back to normal.
  void toggle_fast_forward();
  void change_level(int step);
  void take_screenshot();

  // ---- the pages ----
  void overlay_opened(bool open) override;
  void pause_for_pages(bool pause);
  void preview_settings(const Settings& settings) override;
  bool save_settings(const Settings& settings, std::string& error) override;
  void show_overlay(const OverlayView* view) override { run_.host().show_overlay(view); }
  std::string settings_path() const;

  const Options& options_;
  Settings settings_;
  Run& run_;
  std::string start_dir_;
  Overlay overlay_{*this};
  bool guide_given_ = false;
  bool paused_ = false;
  bool paused_by_focus_ = false;
  bool overlay_paused_ = false;   // the pages paused the program, and resume it when they close
  bool viewer_paused_ = false;    // a replay paused by its viewer (the hotkey or the focus)
  bool pass_over_pause_ = false;  // the pause under way ends at the record's next line
};

}  // namespace pc
