/*
 * Runs the help and options pages shown over the picture, driven by keys and pad buttons. key and
 * pad_button answer whether the input was the overlay's; they turn it into a Move, or hand it to a
 * pending binding, and redraw by building a whole new view for the host. Options works on edited_,
 * a copy of the settings, and keeps original_ for cancel; sound and picture changes are previewed
 * as they are made, and save hands edited_ to the host. Nothing is taken until set_guide has been
 * called.
 */
#include "wormpit/runtime/overlay.h"

#include <algorithm>
#include <utility>

#include "wormpit/host/host.h"
#include "wormpit/pc/devices.h"
#include "wormpit/runtime/input_map.h"
#include "wormpit/runtime/key_names.h"

namespace pc {

namespace {

constexpr int kLevelStep = 10;
constexpr size_t kHelpPage = 10;  // lines a Page Up or Page Down moves the help
constexpr size_t kLabelWidth = 16;
constexpr char32_t kMiddleDot = 0xB7;  // in the host's own font
constexpr uint16_t kEsc = 0x01, kEnter = 0x1C, kSpace = 0x39;
constexpr uint16_t kUp = kExtended | 0x48, kDown = kExtended | 0x50, kLeft = kExtended | 0x4B,
                   kRight = kExtended | 0x4D, kPageUp = kExtended | 0x49, kPageDown = kExtended | 0x51;

// The pads the help and the options name: the two that play by default.
constexpr int kPadsShown = 2;

struct WindowKey {
  const char* keys;
  const char* what;
};
// Text for the help page alone: changing a row here does not change which key does what.
constexpr WindowKey kWindowKeys[] = {
    {"F1", "this help"},          {"F10", "options"},        {"F5 or Pause", "pause"},
    {"F6", "sound off and on"},   {"F7, F8", "volume down, up"}, {"F9", "a replay at 4x"},
    {"F11, Alt+Enter", "fullscreen"}, {"F12", "a screenshot"},
};

std::string padded(const std::string& label) {
  // A short label is filled up to 16 characters, "volume" with 10 spaces; one of 16 or more gets a
  // single space, so the value never touches it.
  return label.size() >= kLabelWidth ? label + " " : label + std::string(kLabelWidth - label.size(), ' ');
}

std::string on_off(bool on) { return on ? "on" : "off"; }

// For who "P1" and what "fire" this is "P1 fire", as rows name a control; control_prompt gives
// "P1's fire" for a sentence. Without a who both are just "fire".
std::string control_name(const GuideControl& c) { return c.who.empty() ? c.what : c.who + " " + c.what; }
std::string control_prompt(const GuideControl& c) { return c.who.empty() ? c.what : c.who + "'s " + c.what; }

void join(std::string& list, const std::string& item) { list += (list.empty() ? "" : ", ") + item; }

// The position a key of the pages' own is taken at: the keypad's arrows and Enter as the others.
uint16_t page_key(uint16_t position) {
  // Codes without kExtended are the keypad's: 0x48, Keypad 8, becomes kUp. Keypad 9 and 3 are not
  // mapped, so paging is left to the extended keys.
  switch (position) {
    case 0x48: return kUp;
    case 0x50: return kDown;
    case 0x4B: return kLeft;
    case 0x4D: return kRight;
    case kExtended | 0x1C: return kEnter;
    default: return position;
  }
}

}  // namespace

void Overlay::set_guide(ProgramGuide guide) {
  guide_ = std::move(guide);
  enabled_ = true;
  if (open()) refresh();
}

bool Overlay::key(uint16_t position, const Settings& current) {
  if (!enabled_) return false;
  // A pending binding comes before everything else, so F1, F10 and the arrows reach bind_key
  // instead of moving the pages. Esc is the one key that ends the wait, and so cannot be bound
  // here.
  if (binding_) {
    if (position == kEsc) {
      binding_.reset();
      status_.clear();
    } else {
      bind_key(position);
    }
    refresh();
    return true;
  }
  if (position == kHelpKey) {
    if (page_ == Page::Help) {
      // Goes through move rather than close, so help opened from the options returns to them.
      move(Move::Back);
    } else {
      open_page(Page::Help, current);
    }
    return true;
  }
  if (position == kOptionsKey) {
    if (page_ == Page::Options) {
      // The options key pressed again discards the edits, as Esc does; it does not save.
      cancel();
    } else {
      open_page(Page::Options, current);
    }
    return true;
  }
  if (!open()) return false;
  switch (page_key(position)) {
    case kUp: move(Move::Up); break;
    case kDown: move(Move::Down); break;
    case kLeft: move(Move::Left); break;
    case kRight: move(Move::Right); break;
    case kEnter:
    case kSpace: move(Move::Choose); break;
    case kEsc: move(Move::Back); break;
    case kPageUp:
    case kPageDown:
      if (page_ == Page::Help) {
        // help_move stops at either end by itself, so a page near the end moves as far as it can.
        // One redraw serves all ten steps.
        for (size_t i = 0; i < kHelpPage; ++i) help_move(position == kPageUp ? Move::Up : Move::Down);
        refresh();
      }
      break;
    default: break;  // every other key is the pages' too while they are open
  }
  return true;
}

bool Overlay::pad_button(int pad, PadControl control, const Settings& current) {
  if (!enabled_) return false;
  if (binding_) {
    // Guide plays the part of Esc while a binding is awaited, since B and Back may themselves be
    // wanted for a control.
    if (control == PadControl::Guide) {
      binding_.reset();
      status_.clear();
    } else {
      bind_pad(pad, control);
    }
    refresh();
    return true;
  }
  if (control == PadControl::Guide) {
    if (page_ == Page::Options) {
      cancel();
    } else {
      open_page(Page::Options, current);
    }
    return true;
  }
  if (!open()) return false;
  switch (control) {
    case PadControl::DpUp: move(Move::Up); break;
    case PadControl::DpDown: move(Move::Down); break;
    case PadControl::DpLeft: move(Move::Left); break;
    case PadControl::DpRight: move(Move::Right); break;
    case PadControl::A:
    case PadControl::Start: move(Move::Choose); break;
    case PadControl::B:
    case PadControl::Back: move(Move::Back); break;
    default: break;
  }
  // Buttons without a meaning on the pages are taken as well, so none reaches the program while a
  // page is open.
  return true;
}

void Overlay::open_page(Page page, const Settings& current) {
  const bool was_open = open();
  // A fresh copy is taken unless the options are returned to from their own help. With volume 50
  // raised to 60, then F1 and F10, edited_ keeps 60 and original_ keeps 50, so cancel still goes
  // back to 50.
  if (page == Page::Options && !(page_ == Page::Help && help_from_options_)) {
    original_ = edited_ = current;
    selected_ = 0;
  }
  if (page == Page::Help) {
    // Must be read before page_ is overwritten below.
    help_from_options_ = page_ == Page::Options;
    if (!help_from_options_) edited_ = current;  // the keys as bound now
    help_first_ = 0;
  }
  page_ = page;
  status_.clear();
  binding_.reset();
  // The host is told only when going from closed to open, not when changing pages, so that close
  // answers it with exactly one false.
  if (!was_open) host_.overlay_opened(true);
  refresh();
}

// Neither saves nor restores anything: cancel and save do their part before calling it. A second
// call does nothing.
void Overlay::close() {
  if (!open()) return;
  page_ = Page::Closed;
  binding_.reset();
  host_.show_overlay(nullptr);
  host_.overlay_opened(false);
}

void Overlay::cancel() {
  // The host has been running on previewed values, so the settings from when the page was opened
  // are given back first.
  host_.preview_settings(original_);
  close();
}

void Overlay::save() {
  std::string error;
  if (!host_.save_settings(edited_, error)) {
    // A failed save leaves the page open with the edits intact, so the user can try again or
    // cancel.
    status_ = "not saved: " + error;
    refresh();
    return;
  }
  close();
}

void Overlay::move(Move m) {
  if (page_ == Page::Help) {
    if (m == Move::Back || m == Move::Choose) {
      if (help_from_options_) {
        // Sets the page directly instead of calling open_page, which leaves the edits and the
        // selected row as they were.
        page_ = Page::Options;
        refresh();
      } else {
        close();
      }
      return;
    }
    help_move(m);
  } else {
    options_move(m);
  }
  // The move may have closed the overlay by saving or cancelling; a redraw then would show an
  // empty view again.
  if (open()) refresh();
}

void Overlay::help_move(Move m) {
  const size_t lines = help_lines().size();
  if (m == Move::Up && help_first_ > 0) --help_first_;
  // Scrolling goes on until the last line stands at the top: with 20 lines help_first_ ends at 19.
  if (m == Move::Down && help_first_ + 1 < lines) ++help_first_;
}

void Overlay::options_move(Move m) {
  const std::vector<OptionRow> rows = option_rows();
  const OptionRow& row = rows[selected_];
  switch (m) {
    // Adding the size before subtracting keeps the unsigned index from wrapping below zero. Of 12
    // rows, row 0 goes to (0 + 11) % 12 = 11. Ten rows are fixed, so the size is never 0.
    case Move::Up: selected_ = (selected_ + rows.size() - 1) % rows.size(); break;
    case Move::Down: selected_ = (selected_ + 1) % rows.size(); break;
    case Move::Left: change(row.row, -1); break;
    case Move::Right: change(row.row, 1); break;
    case Move::Choose: choose(row); break;
    case Move::Back: cancel(); break;
  }
}

void Overlay::change(Row row, int step) {
  // Stops at the ends: 95 goes up to 100, not 105, and from there down to 90.
  const auto level = [step](int& value) { value = std::clamp(value + step * kLevelStep, 0, 100); };
  switch (row) {
    case Row::Master: level(edited_.master); break;
    case Row::Music: level(edited_.music); break;
    case Row::Effects: level(edited_.effects); break;
    // A switch has two states, so Left and Right both flip it and `step` is not looked at.
    case Row::Mute: edited_.mute = !edited_.mute; break;
    case Row::Scale: edited_.integer_scale = !edited_.integer_scale; break;
    case Row::Fullscreen: edited_.fullscreen = !edited_.fullscreen; break;
    default: return;
  }
  status_.clear();
  host_.preview_settings(edited_);
}

void Overlay::choose(const OptionRow& row) {
  switch (row.row) {
    case Row::Mute:
    case Row::Scale:
    case Row::Fullscreen: change(row.row, 1); break;
    case Row::Control: await_binding(row.control); break;
    case Row::Reset: {
      // What this page shows goes back to the defaults; the rest of the settings stays.
      copy_sound_and_picture(Settings{}, edited_);
      edited_.keys.clear();
      edited_.pads.clear();
      // Only edited_ is changed, so Cancel still brings back what was there before the reset.
      status_ = "the defaults (Save keeps them)";
      host_.preview_settings(edited_);
      break;
    }
    case Row::Help: open_page(Page::Help, edited_); break;
    case Row::Save: save(); break;
    case Row::Cancel: cancel(); break;
    default: break;
  }
}

void Overlay::await_binding(size_t control) {
  // binding_ is an index into guide_.controls; while it is set, key and pad_button send the next
  // press to bind_key or bind_pad.
  binding_ = control;
  status_ = "press the key for " + control_prompt(guide_.controls[control]) + " (Esc: keep it as it is)";
}

void Overlay::bind_key(uint16_t position) {
  // A refusal returns with binding_ still set, so the wait goes on and the next press is tried.
  if (hotkey_command(position) || position == kHelpKey || position == kOptionsKey) {
    status_ = key_name(position) + " is a window key: press another";
    return;
  }
  // An unnamed key comes out of key_name as a number, such as "86" for 0x56, which key_by_name
  // does not find.
  if (!key_by_name(key_name(position))) {
    status_ = "that key has no name the settings file can hold: press another";
    return;
  }
  const GuideControl& control = guide_.controls[*binding_];
  // Drops whatever this key did before and the control's earlier key, so a control keeps one bound
  // key and a key one control.
  std::erase_if(edited_.keys, [&](const KeyBinding& b) { return b.host == position || b.pc == control.pc; });
  // A key at the control's own position gives it with no binding.
  if (position != control.pc) edited_.keys.push_back({position, control.pc});
  status_ = key_name(position) + " for " + control_prompt(control);
  binding_.reset();
}

void Overlay::bind_pad(int pad, PadControl control) {
  const GuideControl& c = guide_.controls[*binding_];
  // Only this pad's bindings are replaced: giving a control a button on pad 1 leaves its button on
  // pad 0 alone.
  std::erase_if(edited_.pads, [&](const PadBinding& b) {
    return b.pad == pad && (b.control == control || b.pc == c.pc);
  });
  edited_.pads.push_back({pad, control, c.pc});
  status_ = "pad " + std::to_string(pad) + " " + pad_control_name(control) + " for " + control_prompt(c);
  binding_.reset();
}

void Overlay::refresh() {
  // The view is a local, so the pointer is good only during the call.
  const OverlayView v = view();
  host_.show_overlay(&v);
}

// The order here is both the order on the page and the meaning of selected_: six settings, then
// the controls from index 6, then the four actions. Callers rebuild the list each time.
std::vector<Overlay::OptionRow> Overlay::option_rows() const {
  std::vector<OptionRow> rows;
  for (const Row r : {Row::Master, Row::Music, Row::Effects, Row::Mute, Row::Scale, Row::Fullscreen}) rows.push_back({r});
  for (size_t i = 0; i < guide_.controls.size(); ++i) rows.push_back({Row::Control, i});
  for (const Row r : {Row::Reset, Row::Help, Row::Save, Row::Cancel}) rows.push_back({r});
  return rows;
}

std::string Overlay::bound_keys(uint16_t pc) const {
  // Built from edited_, so the page shows bindings not yet saved. Each named key is put through
  // the map and kept if it arrives at `pc`, which also finds a key that gives the control with no
  // binding.
  const InputMap map(edited_, {});
  std::string keys;
  for (const KeyName& k : key_names()) {
    // One name a key: the first of its names.
    if (map.key(k.code) == pc && key_name(k.code) == k.name) join(keys, k.name);
  }
  return keys.empty() ? "(none)" : keys;
}

// Two pads with the same buttons x read "pads x"; with x and y they read "pad 0 x; pad 1 y". A pad
// with none is left out, and no buttons at all gives an empty text.
std::string Overlay::bound_pad_buttons(uint16_t pc) const {
  const InputMap map(edited_, {});
  std::vector<std::string> by_pad(kPadsShown);
  for (int pad = 0; pad < kPadsShown; ++pad) {
    for (int c = 0; c < kPadControls; ++c) {
      const auto control = static_cast<PadControl>(c);
      if (!is_axis(control) && control != PadControl::Guide && map.pad_key(pad, control) == pc) {
        join(by_pad[static_cast<size_t>(pad)], pad_control_name(control));
      }
    }
  }
  // Buttons alike on every pad named once.
  if (std::all_of(by_pad.begin(), by_pad.end(), [&](const std::string& b) { return b == by_pad[0]; })) {
    return by_pad[0].empty() ? "" : "pads " + by_pad[0];
  }
  std::string buttons;
  for (size_t pad = 0; pad < by_pad.size(); ++pad) {
    if (!by_pad[pad].empty()) buttons += (buttons.empty() ? "pad " : "; pad ") + std::to_string(pad) + " " + by_pad[pad];
  }
  return buttons;
}

std::string Overlay::row_text(const OptionRow& row) const {
  switch (row.row) {
    case Row::Master: return padded("volume") + std::to_string(edited_.master);
    case Row::Music: return padded("music") + std::to_string(edited_.music);
    case Row::Effects: return padded("effects") + std::to_string(edited_.effects);
    // The row names the sound, not the mute, so the value is turned round: mute set reads "off".
    case Row::Mute: return padded("sound") + on_off(!edited_.mute);
    case Row::Scale: return padded("scale") + (edited_.integer_scale ? "integer" : "aspect");
    case Row::Fullscreen: return padded("fullscreen") + on_off(edited_.fullscreen);
    case Row::Control: {
      const GuideControl& c = guide_.controls[row.control];
      const std::string pads = bound_pad_buttons(c.pc);
      return padded(control_name(c)) + bound_keys(c.pc) + (pads.empty() ? "" : "; " + pads);
    }
    case Row::Reset: return "reset to the defaults";
    case Row::Help: return "help (F1)";
    case Row::Save: return "save";
    case Row::Cancel: return "cancel";
  }
  return "";
}

// help_move counts these same lines to limit the scrolling, so what is added here can be scrolled
// to without further change.
std::vector<OverlayLine> Overlay::help_lines() const {
  std::vector<OverlayLine> lines;
  if (!guide_.controls.empty()) lines.push_back({"Keys", true});
  for (const GuideControl& c : guide_.controls) {
    const std::string pads = bound_pad_buttons(c.pc);
    lines.push_back({"  " + padded(control_name(c)) + bound_keys(c.pc) + (pads.empty() ? "" : "; " + pads)});
  }
  lines.push_back({"Window keys", true});
  for (const WindowKey& k : kWindowKeys) lines.push_back({"  " + padded(k.keys) + k.what});
  lines.insert(lines.end(), guide_.lines.begin(), guide_.lines.end());
  return lines;
}

std::vector<OverlayLine> Overlay::option_lines() const {
  std::vector<OverlayLine> lines;
  const std::vector<OptionRow> rows = option_rows();
  // One line for each row in the same order, so the row's index can be compared with selected_.
  for (size_t i = 0; i < rows.size(); ++i) lines.push_back({row_text(rows[i]), false, i == selected_});
  return lines;
}

OverlayView Overlay::view() const {
  OverlayView v;
  if (page_ == Page::Help) {
    v.title = "Help";
    v.lines = help_lines();
    v.first_line = help_first_;
    v.footer = "Up, Down: scroll   Esc: close   (pad: d-pad, B)";
  } else if (page_ == Page::Options) {
    v.title = "Options";
    v.lines = option_lines();
    v.footer = "arrows: choose, change   Enter: do   Esc: cancel   (pad: d-pad, A, B)";
  }
  v.status = status_;
  if (guide_.glyph) {
    for (const OverlayLine& line : v.lines) {
      for (const char32_t c : code_points(line.text)) {
        WideGlyph glyph;
        // Asks the guide for characters beyond ASCII, once each, except the middle dot, which the
        // host's font has. Where the guide has no glyph, none is entered.
        if (c > 0x7F && c != kMiddleDot && !v.glyphs.count(c) && guide_.glyph(c, glyph)) v.glyphs[c] = glyph;
      }
    }
  }
  return v;
}

}  // namespace pc
