// The play trace: one JSON line per play-loop tick, for tests that watch a game from outside.
//
// {"tick":N,"keys":[...],"num":numRu,"blue":W,"red":W,"map":"...","sounds":[...]} with
// W = {"len":..,"dx":..,"dy":..,"life":..,"score":..,"delay":..,"ru":[[x,y,ox,oy,tile] x 30]},
// the grid as 2000 lower-case hex digits row-major, and the names of the sounds the tick
// started, in order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace game {

// Starts writing the trace to `path`; false with `error` set when it cannot be created.
bool OpenTrace(const std::string& path, std::string& error);
// Ends the trace (flushes and closes the file); true without one. False with `error` naming the
// file and the reason when a line could not be written whole: the lines after the first
// failure are left out, the file holds those before it.
bool CloseTrace(std::string& error);

// The tick's record: the keys held at its steering and the sounds started during it.
void NoteHeldKeys();
void NoteSound(const char* name);
// Writes the record of tick n from the current state and begins an empty one.
void TraceTick(int32_t n);
// Drops what was noted so far (sounds of the title menu belong to no tick).
void ForgetTickNotes();

// Hands each tick's record (without the line end) to `watcher` as well, traced or not: a
// network game compares the states of its ends by them. An empty function stops it.
void WatchTicks(std::function<void(int32_t tick, const std::string& record)> watcher);

// One record as it is written, without the line end.
std::string TraceRecord(int32_t n);

}  // namespace game
