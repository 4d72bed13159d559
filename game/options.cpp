#include "game/options.h"

#include <cstdint>

#include "wormpit/runtime/settings.h"

namespace game {

pc::OptionSet game_option_set(GameOptions& options) {
  pc::OptionSet set;
  set.program_name = "wormpit";
  set.note_row = 8;  // below the status line of scores and lives
  // The files without which there is no game to see. The game always did without the others:
  // a missing sample leaves its sound silent, a missing score or bank the music, and a
  // missing palette leaves the colours the display starts with.
  set.data_files = {"ru.map", "ru.kol", "rubase.kol"};
  set.installed_data = WORMPIT_DATA_FROM_BIN;
  set.own.push_back({"--seed", true, [&options](const std::string& value) {
                       options.seed = static_cast<uint32_t>(pc::parse_integer("--seed", value, 0, UINT32_MAX));
                     }});
  set.own.push_back(
      {"--trace", true, [&options](const std::string& value) { options.trace_file = pc::absolute_path(value); }});
  set.own.push_back({"--language", true, [&options](const std::string& value) {
                       if (!pc::is_game_language(value)) {
                         throw pc::UsageError("--language: '" + value + "' is not ko or en");
                       }
                       options.language = value;
                     }});
  return set;
}

std::string game_options_help() {
  return "  --seed N            set the random generator's state to N (0 to 4294967295)\n"
         "  --trace FILE        write one JSON line per play-loop tick\n"
         "  --language ko|en    the texts the game draws: Korean (default) or English\n";
}

}  // namespace game
