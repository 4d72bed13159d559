// Keys files and records from any bytes, read the two ways the runtime reads them: the whole
// text at once, and the file a line at a time as its events fall due. Both must agree on every
// event, and a message must stay one line of printable text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "wormpit/runtime/script.h"

namespace {

void check_message(const std::string& message) {
  for (const char c : message) {
    if (static_cast<unsigned char>(c) < 0x20) std::abort();
  }
}

bool same(const pc::ScriptEvent& a, const pc::ScriptEvent& b) {
  return a.ms == b.ms && a.kind == b.kind && a.code == b.code && a.x == b.x && a.y == b.y && a.buttons == b.buttons &&
         a.pad == b.pad && a.control == b.control && a.value == b.value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzz_support::WriteFile("script", "input.keys", data, size);
  std::vector<pc::ScriptEvent> events;
  std::string text_error;
  const bool parsed = pc::parse_script(text, path, events, text_error);
  pc::ScriptHeader header;
  std::string header_error;
  const bool header_read = pc::read_script_header(text, path, header, header_error);
  check_message(text_error);
  check_message(header_error);

  pc::ScriptFile file;
  std::string error, warning;
  const bool opened = file.open(path, error, warning);
  check_message(error);
  check_message(warning);
  // A record cut in the middle of a line is read up to its last whole line: only then may the
  // two ways part.
  if (!warning.empty()) return 0;
  if (opened != (parsed && header_read)) std::abort();
  if (!opened) return 0;
  size_t n = 0;
  for (const pc::ScriptEvent* e = file.next(); e; e = file.next()) {
    if (n >= events.size() || !same(*e, events[n++])) std::abort();
    if (!file.advance(error)) std::abort();
  }
  if (n != events.size()) std::abort();
  return 0;
}
