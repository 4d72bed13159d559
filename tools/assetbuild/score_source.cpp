/*
 * Compiles a text score into one stream of timed events and wraps it in a file with a header and
 * an instrument table. The lines are first collected into phrases and parts; then each part runs
 * from tick 0 with its own VoiceState, and its commands add events to one shared list, which
 * encode sorts by time and writes as bytes. All lines are read before a part runs, so the tempo
 * and bar settings hold for the whole score. Characters keep their source line, so an error inside
 * a phrase points at the phrase's own text.
 */
#include "tools/assetbuild/score_source.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>

namespace assets {

namespace {

constexpr int kWholeNote = 4 * kTicksPerBeat;
constexpr size_t kLongestStream = 6 * 32768;
constexpr unsigned char kLoopMark = 0xFC;
// The end mark: the stream's last byte after the loop mark, and the spare byte after the
// stream again.
constexpr unsigned char kEndMark = 0x77;
constexpr int kDelayRun = 0xF8;
constexpr int kDelayRunTicks = 240;
// Far beyond any tune (39 hours at 480 ticks a second); stops runaway repeats early.
constexpr uint32_t kLongestPart = 1u << 26;
constexpr size_t kMostEvents = 1u << 17;  // a stream of 196,608 bytes holds fewer

// One character of a part with the source line it came from.
struct Tagged {
  char c;
  int line;
};
using TaggedText = std::vector<Tagged>;

// Events at the same tick go out in this order.
enum class Kind { tempo, instrument, volume, pitch, note_off, note_on };

struct Event {
  uint32_t time;
  Kind kind;
  int voice;
  size_t sequence;
  std::vector<unsigned char> data;  // status byte first
};

// A note whose end is not settled yet. Its note_on is already in the event list, but the key-off
// waits until the next note, a rest or the end of the part shows how long the note lasts.
struct OpenNote {
  int pitch = 0;
  uint32_t start = 0;
  uint32_t end = 0;
  int gate = 8;  // the gate in force when the note began
};

// One object goes by reference through repeats and phrases, so an octave, length, gate or volume
// set inside them stays in force afterwards.
struct VoiceState {
  int voice = 0;
  uint32_t time = 0;
  int octave = 4;
  int length = kTicksPerBeat;
  int gate = 7;
  int volume = 100;
  std::optional<OpenNote> note;
};

class ScoreCompiler {
 public:
  explicit ScoreCompiler(const SourceText& source) : source_(source) {}

  // The parts have to last equally long, because the stream has a single length. Comparing with
  // the part before is enough: all earlier ones agreed, so the message can name the first voice.
  // close_note keys off a note still sounding when its part ends.
  CompiledScore compile() {
    read_lines();
    if (parts_.empty()) source_.fail("no voice has a part");
    std::optional<uint32_t> length;
    for (auto& [voice, text] : parts_) {
      VoiceState state;
      state.voice = voice;
      run(state, text, 0, text.size(), 0);
      close_note(state, false);
      if (length && *length != state.time) {
        source_.fail("voice " + std::to_string(voice) + " lasts " + std::to_string(state.time) + " ticks, voice " +
                     std::to_string(parts_.begin()->first) + " " + std::to_string(*length));
      }
      length = state.time;
      score_.voices.push_back(voice);
    }
    if (*length == 0) source_.fail("the parts are empty");
    score_.length_ticks = *length;
    encode();
    return score_;
  }

 private:
  // ---- the lines: settings, phrases, parts ----
  void read_lines() {
    // Points into phrases_ or parts_; a std::map keeps its elements in place, so the pointer
    // survives later insertions.
    TaggedText* collecting = nullptr;  // the phrase or part the lines go to
    bool in_define = false;
    for (const SourceLine& line : source_.lines()) {
      const std::string& key = line.words[0];
      if (in_define) {
        if (key == "end" && line.words.size() == 1) {
          in_define = false;
          collecting = nullptr;
        } else {
          append(*collecting, line);
        }
        continue;
      }
      if (key == "title") {
        score_.title = line.text.substr(line.text.find("title") + 5);
        score_.title.erase(0, score_.title.find_first_not_of(" \t"));
        // 29 characters leave at least one zero in the 30-byte field of ims_file_bytes.
        if (score_.title.size() > 29) source_.fail(line, "the title is longer than 29 characters");
      } else if (key == "mode") {
        if (line.words.size() != 2 || (line.words[1] != "percussive" && line.words[1] != "melodic")) {
          source_.fail(line, "expected: mode percussive|melodic");
        }
        score_.percussive = line.words[1] == "percussive";
      } else if (key == "tempo") {
        if (line.words.size() != 2) source_.fail(line, "expected: tempo BEATS_A_MINUTE");
        score_.basic_tempo = static_cast<int16_t>(source_.integer(line, line.words[1], 5, 32767));
      } else if (key == "bar") {
        if (line.words.size() != 2) source_.fail(line, "expected: bar BEATS");
        score_.beats_per_bar = static_cast<int>(source_.integer(line, line.words[1], 1, 16));
      } else if (key == "define") {
        collecting = &define(line, in_define);
      } else if (key == "voice") {
        if (line.words.size() < 2) source_.fail(line, "expected: voice NUMBER [name]");
        const int voice = static_cast<int>(source_.integer(line, line.words[1], 0, score_.percussive ? 10 : 8));
        if (parts_.count(voice)) source_.fail(line, "voice " + std::to_string(voice) + " has a part already");
        collecting = &parts_[voice];
      } else if (collecting) {
        append(*collecting, line);
      } else {
        source_.fail(line, "'" + key + "' before the first part");
      }
    }
    if (in_define) source_.fail("a phrase is not closed with 'end'");
  }

  // With only a name, in_define is set and the following lines fill the phrase up to "end";
  // otherwise the text after the first '=' is stored here. read_lines puts further lines into the
  // returned text.
  TaggedText& define(const SourceLine& line, bool& in_define) {
    if (line.words.size() < 2) source_.fail(line, "expected: define NAME [= text]");
    const std::string& name = line.words[1];
    if (phrases_.count(name)) source_.fail(line, "phrase '" + name + "' is defined twice");
    TaggedText& text = phrases_[name];
    const size_t eq = line.text.find('=');
    if (line.words.size() == 2) {
      in_define = true;
    } else if (line.words[2] == "=" || line.words[2][0] == '=') {
      for (char c : line.text.substr(eq + 1)) text.push_back({c, line.number});
    } else {
      source_.fail(line, "expected: define NAME [= text]");
    }
    return text;
  }

  // The blank stands for the line break, so that "l1" at the end of one line and "6" at the start
  // of the next do not read as 16.
  static void append(TaggedText& text, const SourceLine& line) {
    for (char c : line.text) text.push_back({c, line.number});
    text.push_back({' ', line.number});
  }

  // ---- running a part ----
  [[noreturn]] void fail(const VoiceState& s, int line, const std::string& message) const {
    throw BuildError(source_.name() + ":" + std::to_string(line) + ": voice " + std::to_string(s.voice) + ": " + message);
  }

  static bool digit(const TaggedText& t, size_t i, size_t end) {
    return i < end && std::isdigit(static_cast<unsigned char>(t[i].c));
  }

  // Leaves i alone when there is no digit. Reading stops once v reaches 100000, so the result is
  // at most 999999 and cannot overflow; further digits stay in the text.
  std::optional<long> number(const TaggedText& t, size_t& i, size_t end) const {
    if (!digit(t, i, end)) return std::nullopt;
    long v = 0;
    while (digit(t, i, end) && v < 100000) v = v * 10 + (t[i++].c - '0');
    return v;
  }

  // A length in ticks: digits (or the current length), then dots.
  int note_length(const VoiceState& s, const TaggedText& t, size_t& i, size_t end, int line) const {
    // The current length may be dotted already, and dots here add to it. With 48 ticks, two dots
    // give 48 + 24 + 12 = 84; a length of 3 ticks takes no dot, because 3 is odd.
    int ticks = s.length;
    if (const std::optional<long> n = number(t, i, end)) {
      if (*n == 0 || kWholeNote % *n != 0) fail(s, line, "length " + std::to_string(*n) + " is not a whole number of ticks");
      ticks = static_cast<int>(kWholeNote / *n);
    }
    int added = ticks;
    while (i < end && t[i].c == '.') {
      ++i;
      if (added % 2 != 0) fail(s, line, "a dot too many: the length is not a whole number of ticks");
      added /= 2;
      ticks += added;
    }
    return ticks;
  }

  // Takes the longest run of fitting characters, which may be empty. A name runs on through
  // letters and digits, so a blank has to separate "$riff" from a note after it.
  std::string word(const TaggedText& t, size_t& i, size_t end, bool decimal) const {
    std::string w;
    while (i < end) {
      const char c = t[i].c;
      const bool take = decimal ? (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+')
                                : (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
      if (!take) break;
      w += c;
      ++i;
    }
    return w;
  }

  // The letter e is not taken, so "P1e" is a bend by 1 and then the note e, not an exponent.
  // strtod has to use up the whole word: "1-2" is refused, since it stops at the minus sign.
  double decimal(const VoiceState& s, const TaggedText& t, size_t& i, size_t end, int line) const {
    const std::string w = word(t, i, end, true);
    char* stop = nullptr;
    const double v = std::strtod(w.c_str(), &stop);
    if (w.empty() || *stop != '\0') fail(s, line, "expected a number, found '" + w + "'");
    return v;
  }

  long bounded(const VoiceState& s, const TaggedText& t, size_t& i, size_t end, int line, char command, long min,
               long max) const {
    const std::optional<long> v = number(t, i, end);
    if (!v || *v < min || *v > max) {
      fail(s, line, std::string("'") + command + "' needs a number from " + std::to_string(min) + " to " + std::to_string(max));
    }
    return *v;
  }

  void advance(VoiceState& s, int ticks, int line) const {
    s.time += static_cast<uint32_t>(ticks);
    if (s.time > kLongestPart) fail(s, line, "the part is longer than " + std::to_string(kLongestPart) + " ticks");
  }

  void add(uint32_t time, Kind kind, int voice, std::vector<unsigned char> data) {
    if (events_.size() == kMostEvents) source_.fail("more than " + std::to_string(kMostEvents) + " events");
    events_.push_back({time, kind, voice, events_.size(), std::move(data)});
  }

  // The low four bits carry the voice, at most 10, so it cannot spill into the command bits. A
  // key-off is written as a note_on with volume 0, which lets running status span both.
  unsigned char status(Kind kind, int voice) const {
    switch (kind) {
      case Kind::tempo:
        return 0xF0;
      case Kind::instrument:
        return static_cast<unsigned char>(0xC0 | voice);
      case Kind::volume:
        return static_cast<unsigned char>(0xA0 | voice);
      case Kind::pitch:
        return static_cast<unsigned char>(0xE0 | voice);
      case Kind::note_off:
      case Kind::note_on:
        return static_cast<unsigned char>(0x90 | voice);
    }
    return 0;
  }

  // Ends the sounding note: a note that does not sound its whole length, or is followed by
  // anything but a note, is keyed off; a following note takes over at once otherwise.
  void close_note(VoiceState& s, bool note_follows) {
    if (!s.note) return;
    const OpenNote& n = *s.note;
    const uint32_t length = n.end - n.start;
    // A 48-tick note at gate 7 is keyed off after 48 * 7 / 8 = 42 ticks. For a 1-tick note the
    // division gives 0, so the key-off is held at least one tick after the start, which is still
    // no later than the note's end.
    const uint32_t off = n.gate < 8 ? n.start + std::max<uint32_t>(1, length * static_cast<uint32_t>(n.gate) / 8) : n.end;
    if (n.gate < 8 || !note_follows) {
      add(off, Kind::note_off, s.voice, {status(Kind::note_off, s.voice), static_cast<unsigned char>(n.pitch), 0});
    }
    s.note.reset();
  }

  // The c of octave 4 is 12 * 5 + 0 = 60. '<' and '>' move the octave without a check, so the
  // range is tested here on the final pitch. The previous note is closed before s.note is
  // replaced, or its key-off would be lost.
  void play_note(VoiceState& s, const TaggedText& t, size_t& i, size_t end, int line, char letter) {
    static const std::map<char, int> semitones = {{'c', 0}, {'d', 2}, {'e', 4}, {'f', 5},
                                                  {'g', 7}, {'a', 9}, {'b', 11}};
    int pitch = 12 * (s.octave + 1) + semitones.at(letter);
    while (i < end && (t[i].c == '+' || t[i].c == '-')) pitch += t[i++].c == '+' ? 1 : -1;
    if (pitch < 0 || pitch > 127) fail(s, line, "note " + std::to_string(pitch) + " is outside 0 to 127");
    const int ticks = note_length(s, t, i, end, line);
    close_note(s, true);
    add(s.time, Kind::note_on, s.voice,
        {status(Kind::note_on, s.voice), static_cast<unsigned char>(pitch), static_cast<unsigned char>(s.volume)});
    s.note = OpenNote{pitch, s.time, s.time + static_cast<uint32_t>(ticks), s.gate};
    advance(s, ticks, line);
  }

  // Adds no event but moves the open note's end, so the gate works on the joined length: two
  // pieces of 48 ticks at gate 7 are keyed off after 84.
  void hold_note(VoiceState& s, const TaggedText& t, size_t& i, size_t end, int line) {
    const int ticks = note_length(s, t, i, end, line);
    if (!s.note || s.note->end != s.time) fail(s, line, "'^' without a note sounding just before");
    s.note->end += static_cast<uint32_t>(ticks);
    advance(s, ticks, line);
  }

  void bend(VoiceState& s, double semitones, int line) {
    if (semitones < -1 || semitones > 1) fail(s, line, "a bend reaches -1 to 1 semitone");
    // The driver's bend, 0 to 16383 with 8192 for none, goes into the file doubled.
    const long driver = std::clamp(8192L + std::lround(semitones * 8191), 0L, 16383L);
    // No bend is 8192, doubled 16384, bytes 00h 40h; a full semitone up is 16383, doubled 32766,
    // bytes FEh 7Fh. The low byte can exceed 7Fh, a case encode tests for before it drops a status
    // byte.
    const long value = driver * 2;
    add(s.time, Kind::pitch, s.voice,
        {status(Kind::pitch, s.voice), static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>(value >> 8)});
  }

  void tempo(VoiceState& s, double factor, int line) {
    // The factor applies to the basic tempo, not to the one in force, and is split into a whole
    // part and 128ths: 1.5 becomes 1 and 64, and a basic tempo of 120 gives 120 + 120 * 64 / 128 =
    // 180.
    long whole = static_cast<long>(std::floor(factor));
    long fraction = std::lround((factor - static_cast<double>(whole)) * 128);
    // Rounding can fill the fraction: 0.999 gives 127.872, rounded to 128, which is carried over
    // as 1 and 0.
    if (fraction == 128) {
      ++whole;
      fraction = 0;
    }
    const long t = score_.basic_tempo * whole + score_.basic_tempo * fraction / 128;
    if (whole < 0 || whole > 127 || t < 5 || t > 298295) fail(s, line, "tempo factor out of range");
    add(s.time, Kind::tempo, s.voice, tempo_event(whole, fraction));
  }

  // The player skips the bytes around the factor; the format has 7Fh 00h before it and F7h
  // after it.
  static std::vector<unsigned char> tempo_event(long whole, long fraction) {
    return {0xF0, 0x7F, 0x00, static_cast<unsigned char>(whole), static_cast<unsigned char>(fraction), 0xF7};
  }

  // Names are compared in lower case, so "Piano" and "piano" share one entry. The event holds the
  // position in score_.instruments, whose order ims_file_bytes keeps in the file; the limit of 127
  // names holds that position below 80h.
  void instrument(VoiceState& s, const TaggedText& t, size_t& i, size_t end, int line) {
    const std::string name = word(t, i, end, false);
    if (name.empty() || name.size() > 8) fail(s, line, "an instrument name has 1 to 8 characters");
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto at = std::find(score_.instruments.begin(), score_.instruments.end(), lower);
    if (at == score_.instruments.end()) {
      if (score_.instruments.size() == 127) fail(s, line, "more than 127 instruments");
      score_.instruments.push_back(lower);
      at = score_.instruments.end() - 1;
    }
    add(s.time, Kind::instrument, s.voice,
        {status(Kind::instrument, s.voice), static_cast<unsigned char>(at - score_.instruments.begin())});
  }

  // open has to point at a '['. The search stops at end, so a repeat has to close within the text
  // it was opened in and cannot reach out of a phrase.
  size_t matching_bracket(const VoiceState& s, const TaggedText& t, size_t open, size_t end) const {
    int depth = 0;
    for (size_t j = open; j < end; ++j) {
      if (t[j].c == '[') ++depth;
      if (t[j].c == ']' && --depth == 0) return j;
    }
    fail(s, t[open].line, "'[' without ']'");
  }

  // Calls itself for a repeat, on a piece of the same text, and for a phrase, on that phrase's
  // text. depth counts both, so a phrase that uses itself ends in an error and not in endless
  // recursion. The command methods move i past what they read.
  void run(VoiceState& s, const TaggedText& t, size_t begin, size_t end, int depth) {
    if (depth > 16) fail(s, t.empty() ? 0 : t[begin].line, "phrases nested too deep (a phrase that uses itself?)");
    size_t i = begin;
    while (i < end) {
      const char c = t[i].c;
      const int line = t[i].line;
      ++i;
      if (std::isspace(static_cast<unsigned char>(c))) continue;
      switch (c) {
        case 'c': case 'd': case 'e': case 'f': case 'g': case 'a': case 'b':
          play_note(s, t, i, end, line, c);
          break;
        case 'r': {
          const int ticks = note_length(s, t, i, end, line);
          // A rest ends the note even at gate 8, with a key-off at the note's end.
          close_note(s, false);
          advance(s, ticks, line);
          break;
        }
        case '^':
          hold_note(s, t, i, end, line);
          break;
        case 'l':
          s.length = note_length(s, t, i, end, line);
          break;
        case 'o':
          s.octave = static_cast<int>(bounded(s, t, i, end, line, c, 0, 9));
          break;
        case '<':
          --s.octave;
          break;
        case '>':
          ++s.octave;
          break;
        case 'q':
          s.gate = static_cast<int>(bounded(s, t, i, end, line, c, 1, 8));
          break;
        case 'v':
          s.volume = static_cast<int>(bounded(s, t, i, end, line, c, 0, 127));
          break;
        case 'V':
          // Unlike 'v', which only sets the volume of later notes, this also sends an event at the
          // current tick.
          s.volume = static_cast<int>(bounded(s, t, i, end, line, c, 0, 127));
          add(s.time, Kind::volume, s.voice, {status(Kind::volume, s.voice), static_cast<unsigned char>(s.volume)});
          break;
        case '@':
          instrument(s, t, i, end, line);
          break;
        case 'P':
          bend(s, decimal(s, t, i, end, line), line);
          break;
        case 'T':
          tempo(s, decimal(s, t, i, end, line), line);
          break;
        case '|':
          if (s.time % static_cast<uint32_t>(score_.beats_per_bar * kTicksPerBeat) != 0) {
            fail(s, line, "bar line at beat " + std::to_string(static_cast<double>(s.time) / kTicksPerBeat) +
                              ", not at the end of a bar");
          }
          break;
        case '[': {
          // i is already past the '[', so the body runs from i to close without the brackets. The
          // count behind the ']' is read through after, and i jumps there only when the repeats
          // are done, because each of them starts from i.
          const size_t close = matching_bracket(s, t, i - 1, end);
          size_t after = close + 1;
          const long times = bounded(s, t, after, end, line, ']', 1, 999);
          for (long k = 0; k < times; ++k) run(s, t, i, close, depth + 1);
          i = after;
          break;
        }
        case '$': {
          const std::string name = word(t, i, end, false);
          const auto phrase = phrases_.find(name);
          if (phrase == phrases_.end()) fail(s, line, "no phrase '" + name + "'");
          run(s, phrase->second, 0, phrase->second.size(), depth + 1);
          break;
        }
        default:
          fail(s, line, std::string("'") + c + "' is not a command");
      }
    }
  }

  // ---- the stream ----
  static void put_delay(std::vector<unsigned char>& out, uint32_t ticks) {
    // Runs of F8h, then a remainder below 240: no delay byte is ever followed by a byte that
    // reads as the loop mark, and no remainder reads as another run.
    for (; ticks >= kDelayRunTicks; ticks -= kDelayRunTicks) out.push_back(kDelayRun);
    // 500 ticks give F8h F8h 14h, as 500 - 480 = 20; exactly 240 give F8h 00h, and no wait is a
    // single 00h.
    out.push_back(static_cast<unsigned char>(ticks));
  }

  void encode() {
    // The score opens with its tempo, so the first pass and every later one run alike.
    events_.insert(events_.begin(), {0, Kind::tempo, 0, 0, tempo_event(1, 0)});
    // The parts ran one after another and key-offs are added late, so the list is not in time
    // order. Within a tick, the order of Kind puts a key-off before the next note and an
    // instrument change before the note that uses it. The stable sort keeps equal commands of one
    // voice as written and the opening tempo first.
    std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) {
      if (a.time != b.time) return a.time < b.time;
      if (a.kind != b.kind) return a.kind < b.kind;
      return a.voice < b.voice;
    });
    std::vector<unsigned char>& out = score_.stream;
    int last_status = -1;
    for (size_t e = 0; e < events_.size(); ++e) {
      const Event& event = events_[e];
      // Running status leaves the status byte out when it repeats, unless the first data
      // byte would read as a status byte; a tempo event always has its own.
      const bool running = event.kind != Kind::tempo && event.data[0] == last_status && event.data.size() > 1 &&
                           event.data[1] < 0x80;
      out.insert(out.end(), event.data.begin() + (running ? 1 : 0), event.data.end());
      last_status = event.data[0];
      // Each event is followed by the delay to the next one, the last by the delay to the end of
      // the score. Nothing has to precede the first event, which is at tick 0.
      const uint32_t next = e + 1 < events_.size() ? events_[e + 1].time : score_.length_ticks;
      put_delay(out, next - event.time);
    }
    out.push_back(kLoopMark);
    out.push_back(kEndMark);
    score_.events = static_cast<uint32_t>(events_.size());
    if (out.size() > kLongestStream) {
      source_.fail("the score's stream of " + std::to_string(out.size()) + " bytes is longer than " +
                   std::to_string(kLongestStream));
    }
  }

  const SourceText& source_;
  CompiledScore score_;
  std::map<std::string, TaggedText> phrases_;
  std::map<int, TaggedText> parts_;
  std::vector<Event> events_;
};

void append16(std::vector<unsigned char>& out, uint32_t v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

// Low half first: 00012345h goes out as 45h 23h 01h 00h.
void append32(std::vector<unsigned char>& out, uint32_t v) {
  append16(out, v & 0xFFFF);
  append16(out, v >> 16);
}

// Text in a field of `size` bytes, the rest zeros.
void append_text(std::vector<unsigned char>& out, const std::string& text, size_t size) {
  // Text longer than size is cut without a closing zero; the limits on titles and instrument names
  // keep those shorter than their fields.
  out.insert(out.end(), text.begin(), text.begin() + static_cast<long>(std::min(text.size(), size)));
  out.insert(out.end(), size - std::min(text.size(), size), 0);
}

}  // namespace

CompiledScore compile_score(const SourceText& source) { return ScoreCompiler(source).compile(); }

std::vector<unsigned char> ims_file_bytes(const CompiledScore& score) {
  std::vector<unsigned char> out;
  append16(out, 1);  // version 1.0
  append16(out, 0);
  append16(out, 0);  // tune id
  append_text(out, score.title, 30);
  out.push_back(static_cast<unsigned char>(kTicksPerBeat));
  out.push_back(static_cast<unsigned char>(score.beats_per_bar));
  append32(out, score.length_ticks);
  // This size counts the loop mark and the first end mark, but not the spare byte written after
  // the stream.
  append32(out, static_cast<uint32_t>(score.stream.size()));
  append32(out, score.events);
  out.insert(out.end(), 8, 0);
  out.push_back(score.percussive ? 1 : 0);
  out.push_back(1);  // pitch bend range in semitones
  append16(out, static_cast<uint16_t>(score.basic_tempo));
  out.insert(out.end(), 9, 0);
  out.insert(out.end(), score.stream.begin(), score.stream.end());
  out.push_back(kEndMark);
  append16(out, static_cast<uint32_t>(score.instruments.size()));
  for (const std::string& name : score.instruments) append_text(out, name, 9);
  return out;
}

}  // namespace assets
