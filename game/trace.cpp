/*
 * Collects the keys and sounds noted during a tick, joins them with the game's global state into
 * one JSON record, and hands it to a watcher, a file or both. NoteHeldKeys and NoteSound fill
 * file-level lists that TraceRecord reads and TraceTick empties, so notes must come before the
 * TraceTick call of their tick.
 */
#include "game/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/state.h"
#include "wormpit/input/key.h"

using namespace wormpit;

namespace game {

namespace {

std::FILE* g_trace = nullptr;
std::string g_trace_path;
int g_trace_error = 0;  // errno of the first write that failed
std::vector<uint8_t> g_keys;
// Holds the pointers, not copies: a name must stay valid until its tick's record is built.
std::vector<const char*> g_sounds;
std::function<void(int32_t, const std::string&)> g_tick_watcher;

void append_number(std::string& out, int value) { out += std::to_string(value); }

void append_worm(std::string& out, const Worm& w) {
  out += "{\"len\":";
  append_number(out, w.len);
  out += ",\"dx\":";
  append_number(out, w.dx);
  out += ",\"dy\":";
  append_number(out, w.dy);
  out += ",\"life\":";
  append_number(out, w.life);
  out += ",\"score\":";
  append_number(out, w.score);
  out += ",\"delay\":";
  append_number(out, w.delay);
  out += ",\"ru\":[";
  // Writes all kRecords entries whatever len is, so the array has a fixed length.
  for (int i = 0; i < kRecords; ++i) {
    const ru& s = w.body[i];
    if (i) out += ',';
    out += '[';
    append_number(out, s.x);
    out += ',';
    append_number(out, s.y);
    out += ',';
    append_number(out, s.ox);
    out += ',';
    append_number(out, s.oy);
    out += ',';
    append_number(out, s.tile);
    out += ']';
  }
  out += "]}";
}

void append_map(std::string& out) {
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < kCells; ++i) {
    // The unsigned byte keeps both digit indices within 0 to 15: 0xA5 gives "a5".
    const uint8_t b = static_cast<uint8_t>(map[i]);
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
}

}  // namespace

bool OpenTrace(const std::string& path, std::string& error) {
  std::string earlier;
  CloseTrace(earlier);
  g_trace = std::fopen(path.c_str(), "w");
  if (!g_trace) {
    error = "cannot create the trace '" + path + "': " + std::strerror(errno);
    return false;
  }
  g_trace_path = path;
  g_trace_error = 0;
  return true;
}

bool CloseTrace(std::string& error) {
  if (!g_trace) return true;
  // fclose writes out what is still buffered, so a failure may first show here; an earlier write
  // error keeps precedence.
  if (std::fclose(g_trace) != 0 && g_trace_error == 0) g_trace_error = errno;
  g_trace = nullptr;
  if (g_trace_error == 0) return true;
  error = "cannot write the trace '" + g_trace_path + "': " + std::strerror(g_trace_error);
  return false;
}

void NoteHeldKeys() {
  // Replaces the keys noted before but leaves the sounds; codes end up in ascending order.
  g_keys.clear();
  for (int code = 0; code < 128; ++code) {
    if (scan[code]) g_keys.push_back(static_cast<uint8_t>(code));
  }
}

void NoteSound(const char* name) { g_sounds.push_back(name); }

void ForgetTickNotes() {
  g_keys.clear();
  g_sounds.clear();
}

std::string TraceRecord(int32_t n) {
  std::string out;
  out.reserve(4096);
  out += "{\"tick\":";
  out += std::to_string(n);
  out += ",\"keys\":[";
  for (size_t i = 0; i < g_keys.size(); ++i) {
    if (i) out += ',';
    append_number(out, g_keys[i]);
  }
  out += "],\"num\":";
  append_number(out, numRu);
  out += ",\"blue\":";
  append_worm(out, blue);
  out += ",\"red\":";
  append_worm(out, red);
  out += ",\"map\":\"";
  append_map(out);
  out += "\",\"sounds\":[";
  for (size_t i = 0; i < g_sounds.size(); ++i) {
    if (i) out += ',';
    out += '"';
    // Names go in unescaped, so they must hold no quote or backslash.
    out += g_sounds[i];
    out += '"';
  }
  out += "]}";
  return out;
}

void WatchTicks(std::function<void(int32_t tick, const std::string& record)> watcher) {
  g_tick_watcher = std::move(watcher);
}

void TraceTick(int32_t n) {
  // After a failed write the file gets no more lines, but the watcher still receives records.
  const bool traced = g_trace && g_trace_error == 0;
  if (traced || g_tick_watcher) {
    const std::string record = TraceRecord(n);
    if (g_tick_watcher) g_tick_watcher(n, record);
    const std::string line = record + '\n';
    if (traced && std::fwrite(line.data(), 1, line.size(), g_trace) != line.size()) g_trace_error = errno;
  }
  // Runs even when no record was built, so notes neither pile up nor leak into the next tick.
  ForgetTickNotes();
}

}  // namespace game
