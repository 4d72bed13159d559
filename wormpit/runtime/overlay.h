// The host's own pages over the picture: F1 help (the program's keys as bound now, the
// hotkeys, what the program's screens say) and F10 options (sound levels, the picture, the
// key and pad bindings, saved to the settings file or not). The pages' state and keys are
// here; a backend only draws the view they make. The program never sees a key the pages take.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "wormpit/host/overlay_view.h"
#include "wormpit/host/pad.h"
#include "wormpit/runtime/settings.h"

namespace pc {

// A control of the program's, by the PC key it reads: blue's "up" is the Up arrow.
struct GuideControl {
  std::string who;   // "blue"; empty for a control of the whole program
  std::string what;  // "up"
  uint16_t pc;
};

// What a program tells the player on the help page. A program that gives none has no pages:
// F1 and F10 are then its own keys.
struct ProgramGuide {
  std::vector<GuideControl> controls;
  std::vector<OverlayLine> lines;  // its own help, after the keys (UTF-8)
  // The glyph of a character beyond the host's font; false where the program has none.
  std::function<bool(char32_t c, WideGlyph& glyph)> glyph;
};

// What the pages ask of the session around them.
class OverlayHost {
 public:
  virtual ~OverlayHost() = default;
  // The pages opened or closed: the program pauses while they are open.
  virtual void overlay_opened(bool open) = 0;
  // The levels, the mute and the picture as edited, heard and seen at once.
  virtual void preview_settings(const Settings& settings) = 0;
  // Writes `settings` to the settings file and plays by them from now on; false with `error`.
  virtual bool save_settings(const Settings& settings, std::string& error) = 0;
  // What to draw over the picture; null: nothing.
  virtual void show_overlay(const OverlayView* view) = 0;
};

// The position of F1 and F10, the pages' keys.
inline constexpr uint16_t kHelpKey = 0x3B;
inline constexpr uint16_t kOptionsKey = 0x44;

class Overlay {
 public:
  enum class Page { Closed, Help, Options };

  explicit Overlay(OverlayHost& host) : host_(host) {}

  // The pages exist once a program has given its guide.
  void set_guide(ProgramGuide guide);
  bool enabled() const { return enabled_; }
  Page page() const { return page_; }
  bool open() const { return page_ != Page::Closed; }

  // A host key going down, by position, with the settings in force; true when the pages take
  // it (they are open, or it opens them).
  bool key(uint16_t position, const Settings& current);
  // A pad's button going down; true when the pages take it. The guide button opens the
  // options, as F10 does.
  bool pad_button(int pad, PadControl control, const Settings& current);
  // The view of the page open now (nothing when closed).
  OverlayView view() const;
  // The settings being edited on the options page.
  const Settings& edited() const { return edited_; }

 private:
  enum class Row {
    Master, Music, Effects, Mute, Scale, Fullscreen, Control, Reset, Help, Save, Cancel
  };
  struct OptionRow {
    Row row;
    size_t control = 0;  // of the guide, for a binding row
  };
  enum class Move { Up, Down, Left, Right, Choose, Back };

  void open_page(Page page, const Settings& current);
  void close();
  void cancel();
  void save();
  void move(Move m);
  void help_move(Move m);
  void options_move(Move m);
  void change(Row row, int step);
  void choose(const OptionRow& row);
  void await_binding(size_t control);
  void bind_key(uint16_t position);
  void bind_pad(int pad, PadControl control);
  void refresh();
  std::vector<OptionRow> option_rows() const;
  std::vector<OverlayLine> help_lines() const;
  std::vector<OverlayLine> option_lines() const;
  std::string row_text(const OptionRow& row) const;
  // The host keys and pad buttons that give `pc` under the edited settings.
  std::string bound_keys(uint16_t pc) const;
  std::string bound_pad_buttons(uint16_t pc) const;

  OverlayHost& host_;
  bool enabled_ = false;
  ProgramGuide guide_;
  Page page_ = Page::Closed;
  Settings original_;  // as they were when the options opened: Cancel goes back to them
  Settings edited_;
  size_t selected_ = 0;       // the options' row
  size_t help_first_ = 0;     // the help's first line in sight
  bool help_from_options_ = false;  // the help was opened from the options: back leads there
  std::optional<size_t> binding_;  // the control whose key is awaited
  std::string status_;
};

}  // namespace pc
