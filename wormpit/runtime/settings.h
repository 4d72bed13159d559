// The player's settings file (TOML): the picture, the sound levels, the keys and gamepads,
// pausing and starting again. A missing file means the defaults, with which every program
// behaves as with no file at all; a program writes the user's file only when the player saves
// the options page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wormpit/host/host.h"
#include "wormpit/host/pad.h"
#include "wormpit/pc/sound/fm_synthesizer.h"
#include "wormpit/runtime/options.h"

namespace pc {

inline constexpr int kDefaultDeadZone = 8000;

struct KeyBinding {
  uint16_t host;  // the host key, as the PC key at its position
  uint16_t pc;    // the PC key the program sees
};

struct PadBinding {
  int pad;  // -1: every pad
  PadControl control;
  uint16_t pc;  // 0: nothing
};

struct Settings {
  // [video]
  bool integer_scale = false;
  bool fullscreen = false;
  // [audio], levels 0 to 100
  int master = 100, music = 100, effects = 100;
  bool mute = false;
  int buffer = kDefaultAudioBuffer;
  std::optional<FmEngine> fm;  // none: the build's preferred synthesizer (--fm wins over it)
  // [input]
  bool pause_on_focus_loss = true;
  int dead_zone = kDefaultDeadZone;
  std::string pad_mappings;
  // [keys] and [pad], [pad.N]
  std::vector<KeyBinding> keys;
  std::vector<PadBinding> pads;
  // [game]
  bool again = false;
  std::string language = "ko";  // the game's texts: "ko" (its own) or "en"
  // [net]: the server of network games (ws:// or wss://), and the input delay in ms (none:
  // "auto", chosen from the measured round trip)
  std::string net_server;
  std::optional<int> net_delay_ms;
};

// Copies the sound levels, mute and the picture's scale and fullscreen: what a player changes
// while the program runs.
inline void copy_sound_and_picture(const Settings& from, Settings& to) {
  to.master = from.master;
  to.music = from.music;
  to.effects = from.effects;
  to.mute = from.mute;
  to.integer_scale = from.integer_scale;
  to.fullscreen = from.fullscreen;
}

// A bad settings file: one line naming the file, the line and the key (exit status 2).
struct SettingsError : UsageError {
  using UsageError::UsageError;
};

// The languages the game's texts come in.
bool is_game_language(const std::string& language);

// A settings file is small: a larger one, or a key (a dotted key or a table's name) of more
// parts, is refused before it is parsed, so no file can exhaust the memory or the stack.
inline constexpr size_t kMaxSettingsBytes = size_t{1} << 20;
inline constexpr int kMaxKeyParts = 32;

// $XDG_CONFIG_HOME/wormpit/settings.toml, or ~/.config/wormpit/settings.toml.
std::string default_settings_path();
// Reads the file at `path`; a missing file gives the defaults unless `must_exist`. Only a
// regular file is read (a pipe or a device could block or never end). Throws SettingsError.
Settings load_settings(const std::string& path, bool must_exist);
Settings parse_settings(const std::string& text, const std::string& source);
// The settings as a file, with a comment for every key.
std::string settings_text(const Settings& settings);
// The defaults so.
std::string default_settings_text();
// Writes `settings` over the file at `path` (and makes its directory), through a temporary
// file that takes the name only once it is whole. False with `error` naming the file and the
// reason; a failed write leaves the file as it was.
bool write_settings(const std::string& path, const Settings& settings, std::string& error);
// Writes the defaults to a new file (and its directory), through a temporary file that takes
// the name only once it is whole. False with `error` set when the file exists or cannot be
// written; a failed write leaves nothing behind.
bool write_default_settings(const std::string& path, std::string& error);

}  // namespace pc
