// The game's own options beside the platform's: --seed, --trace and --language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "wormpit/runtime/session.h"

namespace game {

struct GameOptions {
  std::optional<uint32_t> seed;  // the generator's state instead of the time of day
  std::string trace_file;        // one JSON line per play-loop tick
  std::optional<std::string> language;  // --language: the texts' language, over the settings file's
};

// The command line of the game: the platform's options and these, written into `options`.
pc::OptionSet game_option_set(GameOptions& options);
std::string game_options_help();

}  // namespace game
