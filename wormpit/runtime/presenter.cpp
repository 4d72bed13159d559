#include "wormpit/runtime/presenter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "wormpit/pc/files.h"

namespace pc {

Presenter::Presenter(const Options& options)
    : screenshot_file_(options.screenshot_file), command_name_(options.command_name) {
  std::string reason;
  if (!screenshot_file_.empty() && !check_writable(screenshot_file_, reason)) {
    throw std::runtime_error("cannot write '" + screenshot_file_ + "': " + reason);
  }
  if (!options.wav_file.empty()) {
    wav_ = std::make_unique<WavFile>(options.wav_file, static_cast<int>(kOutputRate));
    if (!wav_->is_open()) {
      throw std::runtime_error("cannot write '" + options.wav_file + "': " + wav_->failure());
    }
  }
}

void Presenter::look_at_picture(Vga& vga, Host& host, Time t) {
  const uint8_t mode = vga.mode();
  const bool graphics = vga.graphics_shown();
  bool changed = repaint_ || mode != shown_mode_ || frame_changed_;
  if (graphics && !changed) changed = vga.dac_version() != shown_dac_version_;
  if (graphics && !changed) {
    // A pass over the frame buffer at every poll point would cost more than everything else a
    // program waiting on a still picture does: look at most once a refresh of mode 13h, and
    // count a poll in between as a possible change, looked at when that refresh is due.
    if (t < next_frame_check_) {
      wait_for_frame_check();
      return;
    }
    // Nothing that may write the frame ran since it was last found equal to the one shown.
    if (vga.write_chances() != unchanged_at_chances_) {
      changed = frame_changed_ = std::memcmp(shown_frame_.data(), vga.memory(), shown_frame_.size()) != 0;
      if (!changed) unchanged_at_chances_ = vga.write_chances();
    }
    next_frame_check_ = t + kRefreshPeriod;
  }
  pending_ = changed;
  if (!changed) return;
  if (!refresh_.ready(t)) {
    due_ = refresh_.next();
    return;
  }
  pending_ = false;
  frame_changed_ = false;
  const bool shows = host.shows_pictures();
  // A backend that keeps what it showed redraws only the rows that changed, unless everything
  // may have.
  const bool whole = repaint_ || mode != shown_mode_ || graphics != shown_graphics_ ||
                     (graphics && vga.dac_version() != shown_dac_version_);
  std::bitset<kPictureHeight> changed_rows;
  repaint_ = false;
  shown_mode_ = mode;
  shown_graphics_ = graphics;
  if (graphics) {
    shown_dac_ = vga.dac();
    shown_dac_version_ = vga.dac_version();
    if (shows) {
      changed_rows = copy_changed_rows(vga.memory());
    } else {
      std::memcpy(shown_frame_.data(), vga.memory(), shown_frame_.size());
    }
    unchanged_at_chances_ = vga.write_chances();
  }
  picture_stale_ = true;
  if (!shows) return;
  if (whole) changed_rows.set();
  std::array<uint8_t, 768> colours{};  // black, unless the graphics mode is shown
  if (graphics) std::transform(shown_dac_.begin(), shown_dac_.end(), colours.begin(), dac_to_8bit);
  host.present(Picture{shown_frame_.data(), colours.data(), changed_rows});
}

std::bitset<kPictureHeight> Presenter::copy_changed_rows(const uint8_t* frame) {
  std::bitset<kPictureHeight> changed;
  for (int row = 0; row < kPictureHeight; ++row) {
    uint8_t* shown = shown_frame_.data() + row * kPictureWidth;
    const uint8_t* now = frame + row * kPictureWidth;
    if (std::memcmp(shown, now, kPictureWidth) == 0) continue;
    std::memcpy(shown, now, kPictureWidth);
    changed.set(static_cast<size_t>(row));
  }
  return changed;
}

void Presenter::restart() {
  refresh_.reset();
  ending_done_ = false;
  repaint_ = true;
  shown_mode_ = 0xFF;
  pending_ = false;
  next_frame_check_ = 0;
  unchanged_at_chances_ = 0;
}

const RgbPicture& Presenter::last_picture() const {
  if (picture_stale_) {
    picture_stale_ = false;
    if (shown_graphics_) {
      frame_to_rgb(shown_frame_.data(), shown_dac_.data(), picture_.data());
    } else {
      picture_.fill(0);
    }
  }
  return picture_;
}

void Presenter::program_ending() {
  if (ending_done_) return;
  ending_done_ = true;
  if (screenshot_file_.empty()) return;
  std::string error;
  if (!write_png(screenshot_file_, last_picture().data(), 320, 200, 3, error)) capture_failed(error);
}

bool Presenter::finish(Mixer& mixer) {
  program_ending();
  if (wav_) {
    std::string error;
    mixer.capture_to(nullptr);
    if (!wav_->close(error)) capture_failed(error);
    wav_.reset();
  }
  return captures_written_;
}

void Presenter::discard(Mixer& mixer) {
  if (!wav_) return;
  mixer.capture_to(nullptr);
  wav_.reset();
}

void Presenter::capture_failed(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", command_name_.c_str(), message.c_str());
  captures_written_ = false;
}

}  // namespace pc
