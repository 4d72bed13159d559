// The page's settings panel reads its text with the program's own settings reader, so the page
// accepts exactly what the desktop's settings file accepts.
#include <emscripten.h>

#include <cstdio>
#include <string>

#include "wormpit/runtime/settings.h"

namespace {

// The answer lives until the next call: the page copies it at once.
std::string g_answer;

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string json_bool(bool value) { return value ? "true" : "false"; }

}  // namespace

extern "C" {

// What the page shows of the settings in `text`, as JSON; {"error": "..."} names the line and
// the key the reader refuses.
EMSCRIPTEN_KEEPALIVE const char* wormpit_web_read_settings(const char* text) {
  try {
    const pc::Settings s = pc::parse_settings(text, "the settings");
    g_answer = "{\"master\":" + std::to_string(s.master) + ",\"music\":" + std::to_string(s.music) +
               ",\"effects\":" + std::to_string(s.effects) + ",\"mute\":" + json_bool(s.mute) +
               ",\"integerScale\":" + json_bool(s.integer_scale) + "}";
  } catch (const pc::UsageError& e) {
    g_answer = "{\"error\":" + json_string(e.what()) + "}";
  }
  return g_answer.c_str();
}

// The settings with a comment for every key, as the desktop writes them.
EMSCRIPTEN_KEEPALIVE const char* wormpit_web_default_settings() {
  g_answer = pc::default_settings_text();
  return g_answer.c_str();
}
}
