// What the machine shows and plays on its way out of a run: the picture, presented when it or
// its colours changed at the display's refresh (kRefreshPeriod of emulated time, the same in
// every backend), and the run's captures of picture and sound (--screenshot, --wav).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "wormpit/host/host.h"
#include "wormpit/pc/devices.h"
#include "wormpit/pc/machine.h"
#include "wormpit/pc/pc.h"
#include "wormpit/runtime/capture.h"
#include "wormpit/runtime/options.h"
#include "wormpit/runtime/pacer.h"

namespace pc {

// 320 x 200 pixels of 3 bytes, RGB.
using RgbPicture = std::array<uint8_t, 64000 * 3>;

class Presenter {
 public:
  // Captures that cannot be written are known before the run: throws std::runtime_error naming
  // the file and the reason. The --wav file is begun here.
  explicit Presenter(const Options& options);

  // At a poll point at `t`: presents the picture to `host` when it changed and a refresh is due.
  // Most poll points fall between two looks at the frame with nothing else changed.
  void present_if_changed(Vga& vga, Host& host, Time t) {
    if (t < next_frame_check_ && only_the_frame_may_have_changed(vga)) {
      wait_for_frame_check();
      return;
    }
    look_at_picture(vga, host, t);
  }
  // `wake`, or earlier the refresh a changed picture waits for.
  Time wake_for_picture(Time wake) const { return pending_ && wake > due_ ? due_ : wake; }
  // Whether the program shows pictures lately (one in the last half second before `t`): then
  // each look at the frame may find the next one.
  bool pictures_coming(Time t) const { return refresh_.shown_within(t, kSecond / 2); }
  // The host lost the picture: it is presented again at the next refresh.
  void repaint() { repaint_ = true; }
  // A fresh machine: its first picture is presented at once, and --screenshot shows its end.
  void restart();
  // The last picture presented (made from the frame and colours shown, on request when the
  // backend shows no pictures).
  const RgbPicture& last_picture() const;

  // ---- captures ----
  // Where the machine's sound goes for --wav, or null; one recording across restarts.
  SampleSink* sound_capture() const { return wav_.get(); }
  // The program begins to end: writes the --screenshot picture (once a run).
  void program_ending();
  // The run is over: writes --screenshot if that has not been done and finishes the --wav file.
  // False when a capture could not be written whole (the message, naming the file and the
  // reason, is printed). Later calls give the same answer.
  bool finish(Mixer& mixer);
  // The run failed before its end: the --wav file is not written (the target stays as it was).
  void discard(Mixer& mixer);

 private:
  // The graphics mode is shown and nothing but the frame buffer may have changed since the
  // picture was shown: its mode, its colours and the host's copy are as they were.
  bool only_the_frame_may_have_changed(const Vga& vga) const {
    return vga.graphics_shown() && !repaint_ && vga.mode() == shown_mode_ && !frame_changed_ &&
           vga.dac_version() == shown_dac_version_;
  }
  // A poll before the frame's next look counts as a possible change, looked at then.
  void wait_for_frame_check() {
    pending_ = true;
    due_ = next_frame_check_;
  }
  void look_at_picture(Vga& vga, Host& host, Time t);
  void capture_failed(const std::string& message);
  // Copies the rows of `frame` that differ from the picture shown into it; returns which.
  std::bitset<kPictureHeight> copy_changed_rows(const uint8_t* frame);

  std::string screenshot_file_;
  std::string command_name_;
  std::unique_ptr<WavFile> wav_;
  bool ending_done_ = false;
  bool captures_written_ = true;

  RefreshPacer refresh_;
  bool repaint_ = true;
  std::array<uint8_t, 64000> shown_frame_{};
  std::array<uint8_t, 768> shown_dac_{};
  bool shown_graphics_ = false;
  uint64_t shown_dac_version_ = 0;
  uint8_t shown_mode_ = 0xFF;
  mutable RgbPicture picture_{};
  mutable bool picture_stale_ = false;  // picture_ is yet to be made from the shown frame
  bool pending_ = false;  // a changed picture waits for the display's next refresh
  Time due_ = 0;
  bool frame_changed_ = false;  // the frame buffer differs from the picture shown
  // When the frame buffer is compared again: once a refresh, the same in a window as
  // headless, so the poll points, and with them the instants input is delivered at, are the
  // same.
  Time next_frame_check_ = 0;
  // The machine's count of chances to write the frame when the frame was last known to equal
  // the one shown (Vga::write_chances; 0, which the count never is, for none).
  uint64_t unchanged_at_chances_ = 0;
};

}  // namespace pc
