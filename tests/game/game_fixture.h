// Scripted games: a data directory made for the test (a map, small sprite sheets), the game run
// headless as its own process with a keys script, and its trace read back.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace gametest {

// ---- a small JSON reader, enough for the trace -------------------------------------------

struct Json {
  // The kind tells which one of the members below was filled; the others keep their defaults. The
  // parser sets it for numbers, strings, arrays and objects.
  enum class Kind { Null, Number, String, Array, Object } kind = Kind::Null;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> fields;

  // A missing key throws instead of adding an empty field as the map's own operator would, so a
  // trace with a renamed field stops the test at once.
  const Json& operator[](const std::string& key) const {
    auto it = fields.find(key);
    if (it == fields.end()) throw std::runtime_error("no field " + key);
    return it->second;
  }
  const Json& operator[](size_t i) const { return items.at(i); }
  int i() const { return static_cast<int>(number); }
  // Counts array items only; for an object the tests use fields.size().
  size_t size() const { return items.size(); }
};

// A recursive descent over one text. Each call of value() starts at pos_ and leaves it just behind
// the value it read, which is how nested arrays and objects continue correctly. An instance is
// good for one parse, since pos_ is not reset.
class JsonParser {
 public:
  explicit JsonParser(const std::string& s) : s_(s) {}
  Json parse() {
    Json v = value();
    skip();
    if (pos_ != s_.size()) throw std::runtime_error("trailing characters");
    return v;
  }

 private:
  void skip() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  // Skips white space but does not consume the character it returns; the caller advances pos_.
  char peek() {
    skip();
    if (pos_ >= s_.size()) throw std::runtime_error("unexpected end");
    return s_[pos_];
  }
  void expect(char c) {
    if (peek() != c) throw std::runtime_error(std::string("expected ") + c + " at " + std::to_string(pos_));
    ++pos_;
  }
  Json value() {
    Json v;
    const char c = peek();
    if (c == '{') {
      v.kind = Json::Kind::Object;
      ++pos_;
      // The comma expression steps over the closing brace before v is returned. Testing for it
      // here lets an empty object through without expecting a key.
      if (peek() == '}') return ++pos_, v;
      for (;;) {
        Json key = value();
        expect(':');
        // If a key occurs twice, the later value replaces the earlier one.
        v.fields[key.text] = value();
        if (peek() == '}') return ++pos_, v;
        expect(',');
      }
    }
    if (c == '[') {
      v.kind = Json::Kind::Array;
      ++pos_;
      if (peek() == ']') return ++pos_, v;
      for (;;) {
        v.items.push_back(value());
        if (peek() == ']') return ++pos_, v;
        expect(',');
      }
    }
    if (c == '"') {
      v.kind = Json::Kind::String;
      ++pos_;
      while (s_.at(pos_) != '"') {
        // The backslash is dropped and the next character taken literally, so an escaped quote
        // does not end the string.
        if (s_[pos_] == '\\') ++pos_;
        v.text += s_.at(pos_++);
      }
      ++pos_;
      return v;
    }
    v.kind = Json::Kind::Number;
    size_t used = 0;
    // At most 32 characters are copied, which spares copying the rest of a long trace line for
    // every number. used tells how many of them belonged to the number. Text that is no number,
    // such as true, makes stod throw.
    v.number = std::stod(s_.substr(pos_, 32), &used);
    pos_ += used;
    return v;
  }

  // Only a reference is kept, so the text must outlive the parser.
  const std::string& s_;
  size_t pos_ = 0;
};

// ---- the trace -----------------------------------------------------------------------------

struct Segment {
  // The order matches the five numbers of a segment in the trace; ReadWorm fills them by position.
  int x, y, ox, oy, tile;
};

struct WormRecord {
  int len, dx, dy, life, score, delay;
  std::vector<Segment> ru;
  const Segment& head() const { return ru.at(0); }
};

struct Tick {
  int tick, num;
  std::vector<int> keys;
  WormRecord blue, red;
  std::string map;  // 2000 hex digits
  std::vector<std::string> sounds;
  // Each cell takes two hex digits, row after row. Column 33 of row 12 is cell 12 * 40 + 33 = 513,
  // so its digits start at 1026.
  int cell(int c, int r) const { return std::stoi(map.substr(2 * (r * 40 + c), 2), nullptr, 16); }
};

inline WormRecord ReadWorm(const Json& j) {
  // The values are assigned by position, so this list must keep the order of WormRecord's members.
  WormRecord w{j["len"].i(), j["dx"].i(), j["dy"].i(), j["life"].i(), j["score"].i(), j["delay"].i(), {}};
  for (const Json& s : j["ru"].items) w.ru.push_back({s[0].i(), s[1].i(), s[2].i(), s[3].i(), s[4].i()});
  return w;
}

// Each line is parsed as a separate object. A file that cannot be opened gives an empty list,
// while a malformed or blank line throws.
inline std::vector<Tick> ReadTrace(const std::string& path) {
  std::vector<Tick> ticks;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const Json j = JsonParser(line).parse();
    Tick t;
    t.tick = j["tick"].i();
    t.num = j["num"].i();
    for (const Json& k : j["keys"].items) t.keys.push_back(k.i());
    t.blue = ReadWorm(j["blue"]);
    t.red = ReadWorm(j["red"]);
    t.map = j["map"].text;
    for (const Json& s : j["sounds"].items) t.sounds.push_back(s.text);
    ticks.push_back(t);
  }
  return ticks;
}

// ---- data files ------------------------------------------------------------------------------

inline void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Stores the low byte first and drops bits above 16. The buffer must already reach at + 1.
inline void Put16(std::vector<uint8_t>& b, size_t at, int v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A sprite sheet of `frames` square frames of side `size`, frame i filled with colour 1 + i
// and a border of colour 0 (transparent) on frames drawn with transparency.
inline std::vector<uint8_t> MakeKol(int frames, int size) {
  std::vector<uint8_t> b(256, 0);
  const char title[] = "K K O L Image File...";
  // Copies the 21 characters without the terminating zero; the next byte is set to 0x1A.
  std::copy(title, title + 21, b.begin());
  b[21] = 0x1A;
  Put16(b, 32, 210);
  Put16(b, 34, frames);
  Put16(b, 36, frames * size * size);
  for (int f = 0; f < frames; ++f) {
    // The offset is taken before the buffer grows, so it marks the new frame's 6-byte header.
    // Frame 3 of a sheet with side 16 starts at 256 + 3 * (6 + 256) = 1042.
    const size_t at = b.size();
    b.resize(at + 6 + size * size);
    Put16(b, at, size * size);
    Put16(b, at + 2, size);
    Put16(b, at + 4, size);
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const bool border = x == 0 || y == 0 || x == size - 1 || y == size - 1;
        b[at + 6 + y * size + x] = static_cast<uint8_t>(border ? 0 : 1 + f);
      }
    }
  }
  return b;
}

// A sound of about half a second (4000 samples at 8192 a second): the 26-byte header, then
// bytes played as samples.
inline std::vector<uint8_t> MakeVoc() {
  std::vector<uint8_t> b(26 + 4000, 0x80);
  const char sig[] = "Creative Voice File\x1A";
  // The 20 bytes are the 19 letters and spaces of the signature and the 0x1A after them.
  std::copy(sig, sig + 20, b.begin());
  b.back() = 0;
  return b;
}

// A 1000-cell grid: walls (code 2) on rows 1 and 24 and columns 0 and 39, the rest empty.
using Grid = std::array<uint8_t, 1000>;
inline Grid WalledGrid() {
  Grid g{};
  // Row 0 stays empty, because the walls begin one row below the top of the screen.
  for (int c = 0; c < 40; ++c) g[1 * 40 + c] = g[24 * 40 + c] = 2;
  for (int r = 1; r < 25; ++r) g[r * 40] = g[r * 40 + 39] = 2;
  return g;
}

inline std::vector<uint8_t> MakeMap(const Grid& g) {
  // The four bytes before the cells stay zero; the cells follow row by row.
  std::vector<uint8_t> b(4 + g.size(), 0);
  std::copy(g.begin(), g.end(), b.begin() + 4);
  return b;
}

// ---- running the game ------------------------------------------------------------------------

struct GameRun {
  // Stays -1 unless the command exited normally, so it cannot be mistaken for an exit status.
  int status = -1;
  std::string err;
  std::vector<Tick> ticks;
  std::filesystem::path screenshot;
};

class GameFixture : public ::testing::Test {
 protected:
  GameFixture() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(WORMPIT_BINARY_DIR) / "test-games" / (std::string(info->test_suite_name()) + "." + info->name());
    // The directory is named after the suite and the test and is kept afterwards. Clearing it
    // first keeps a trace or picture from an earlier run from passing for a new one.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "data");
    WriteFile(dir_ / "data" / "ru.kol", MakeKol(21, 8));
    WriteFile(dir_ / "data" / "rubase.kol", MakeKol(4, 16));
    grid_ = WalledGrid();
  }

  std::filesystem::path data() const { return dir_ / "data"; }

  // Runs the game with these scripted keys ("<ms> down|up <code>" lines).
  GameRun Play(const std::string& keys, uint32_t seed, int64_t time_limit_ms, std::vector<std::string> extra = {}) {
    // The map is written at each start, so a test can change grid_ up to the moment it calls Play.
    // The other data files can be replaced in the same way, since the constructor has already
    // written them.
    WriteFile(data() / "ru.map", MakeMap(grid_));
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the game starts.
    std::ofstream(dir_ / "keys.txt") << keys;
    GameRun run;
    run.screenshot = dir_ / "shot.png";
    std::vector<std::string> args = {std::string(WORMPIT_BINARY_DIR) + "/app/wormpit",
                                      "--headless",
                                      "--data",
                                      data().string(),
                                      "--seed",
                                      std::to_string(seed),
                                      "--keys",
                                      (dir_ / "keys.txt").string(),
                                      "--trace",
                                      (dir_ / "trace.jsonl").string(),
                                      "--screenshot",
                                      run.screenshot.string(),
                                      "--time-limit",
                                      std::to_string(time_limit_ms)};
    args.insert(args.end(), extra.begin(), extra.end());
    run.status = Execute(args, run.err);
    // The ticks are read into memory, so they survive a second Play in the same test. The trace
    // and screenshot paths are the same for both runs, so a picture must be examined before the
    // next one.
    run.ticks = ReadTrace((dir_ / "trace.jsonl").string());
    return run;
  }

  int Execute(const std::vector<std::string>& args, std::string& err) {
    std::string command;
    // Single quotes keep the shell from splitting or expanding an argument. An argument must not
    // contain a single quote itself.
    for (const std::string& a : args) command += "'" + a + "' ";
    const std::string err_file = (dir_ / "stderr.txt").string();
    command += "2>'" + err_file + "' >/dev/null";
    const int raw = std::system(command.c_str());
    std::ifstream e(err_file);
    std::stringstream ss;
    ss << e.rdbuf();
    err = ss.str();
    // system() returns a wait status, not the exit code: on Linux an exit with 1 arrives as 256
    // and has to be unpacked.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  std::filesystem::path dir_;
  Grid grid_;
};

}  // namespace gametest
