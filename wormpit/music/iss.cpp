#include "wormpit/music/iss.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "wormpit/pc/console.h"
#include "wormpit/pc/files.h"

namespace wormpit {

Iss IssData[kIssEvents];
char Text[kIssLines][kIssLineSize];
uint16_t Total_event = 0;
uint16_t Total_line = 0;
uint16_t Iss_count = 0;
uint16_t now_line = 0;
uint8_t iss_is_check = 0;
uint8_t iss_return_status = 0;

namespace {

constexpr uint8_t kBlue = 1;
constexpr uint8_t kYellow = 14;
// Row 7 is blanked with two runs of 78 spaces: the second wraps on to row 8 up to column 76.
constexpr int kBlankRun = 78;

uint16_t ReadWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool ReadAll(std::FILE* in, void* buffer, size_t size) { return std::fread(buffer, 1, size, in) == size; }

// The whole contents of a lyrics file once it is known to fit the tables; false after a
// message naming the file and the fault.
bool ReadLyrics(std::FILE* in, const std::string& name, uint16_t& events, uint16_t& lines,
                std::vector<uint8_t>& records, std::vector<uint8_t>& text) {
  uint8_t head[kIssHeadSize];
  if (!ReadAll(in, head, sizeof head)) {
    std::printf("<%s> is too short for a lyrics file\n", name.c_str());
    return false;
  }
  events = ReadWord(head + 150);
  lines = ReadWord(head + 152);
  if (events > kIssEvents || lines > kIssLines) {
    std::printf("<%s> holds %u events and %u lines; at most %d and %d fit\n", name.c_str(), events, lines, kIssEvents,
                kIssLines);
    return false;
  }
  records.resize(static_cast<size_t>(events) * kIssRecordSize);
  text.resize(static_cast<size_t>(lines) * kIssLineSize);
  if (!ReadAll(in, records.data(), records.size()) || !ReadAll(in, text.data(), text.size())) {
    std::printf("<%s> ends before its %u events and %u lines\n", name.c_str(), events, lines);
    return false;
  }
  return true;
}

// Line i of the table as far as its terminator (at most its 64 bytes); empty for a line
// outside the table.
std::string LineText(int i) {
  if (i < 0 || i >= kIssLines) return {};
  return std::string(Text[i], strnlen(Text[i], kIssLineSize));
}

const Iss* CurrentEvent() { return Iss_count < kIssEvents ? &IssData[Iss_count] : nullptr; }

// Hangul letters alone, by glyph index, as compatibility letters of Unicode.
constexpr uint16_t kInitialLetter[20] = {0,      0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139,
                                         0x3141, 0x3142, 0x3143, 0x3145, 0x3146, 0x3147, 0x3148,
                                         0x3149, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
constexpr uint16_t kFinalLetter[28] = {0,      0x3131, 0x3132, 0x3133, 0x3134, 0x3135, 0x3136, 0x3137, 0x3139, 0x313A,
                                       0x313B, 0x313C, 0x313D, 0x313E, 0x313F, 0x3140, 0x3141, 0x3142, 0x3144, 0x3145,
                                       0x3146, 0x3147, 0x3148, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
constexpr uint16_t kFirstVowelLetter = 0x314F;
constexpr uint16_t kFirstSyllable = 0xAC00;

// Glyph index of each 5-bit Johab field (0: a filler or no letter).
constexpr int8_t kJohabIndex[3][32] = {
    {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 6, 7, 8, 9, 10, 11, 0, 0, 12, 13, 14, 15, 16, 17, 0, 0, 18, 19, 20, 21, 0, 0},
    {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 0, 0}};

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

// The character of one Johab pair; 0 when it has none.
uint32_t JohabCharacter(uint8_t high, uint8_t low) {
  const int code = high << 8 | low;
  const int ini = kJohabIndex[0][(code >> 10) & 31];
  const int vow = kJohabIndex[1][(code >> 5) & 31];
  const int fin = kJohabIndex[2][code & 31];
  if (ini != 0 && vow != 0) return kFirstSyllable + ((ini - 1) * 21 + vow - 1) * 28 + fin;
  if (ini != 0 && vow == 0 && fin == 0) return kInitialLetter[ini];
  if (ini == 0 && vow != 0 && fin == 0) return kFirstVowelLetter + vow - 1;
  if (ini == 0 && vow == 0 && fin != 0) return kFinalLetter[fin];
  return 0;
}

}  // namespace

std::string JohabToConsole(const std::string& johab) {
  std::string out;
  for (size_t i = 0; i < johab.size(); ++i) {
    const auto c = static_cast<uint8_t>(johab[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (i + 1 == johab.size()) {
      out += '?';
    } else {
      const uint32_t cp = JohabCharacter(c, static_cast<uint8_t>(johab[++i]));
      if (cp == 0) {
        out += "  ";
      } else {
        AppendUtf8(out, cp);
      }
    }
  }
  return out;
}

std::string IssFileName(const std::string& ims) {
  const size_t nameStart = ims.find_last_of('/') == std::string::npos ? 0 : ims.find_last_of('/') + 1;
  const size_t dot = ims.find_last_of('.');
  const size_t stem = dot == std::string::npos || dot < nameStart ? ims.size() : dot;
  return ims.substr(0, stem) + ".ISS";
}

uint16_t ready_iss(const char* ims) {
  iss_is_check = 0;
  iss_return_status = 0;
  now_line = 0;
  Iss_count = 0;
  return load_iss(ims);
}

uint16_t load_iss(const char* ims) {
  const std::string name = IssFileName(ims);
  std::FILE* in = pc::open_file(name, "rb");
  if (in == nullptr) return 0;
  uint16_t events = 0, lines = 0;
  std::vector<uint8_t> records, text;
  const bool complete = ReadLyrics(in, name, events, lines, records, text);
  std::fclose(in);
  if (!complete) return 0;
  for (int i = 0; i < events; ++i) {
    const uint8_t* r = records.data() + i * kIssRecordSize;
    IssData[i].Time = static_cast<int16_t>(ReadWord(r));
    IssData[i].Line = static_cast<int8_t>(r[2]);
    IssData[i].Number = static_cast<int8_t>(r[3]);
    IssData[i].Sit = static_cast<int8_t>(r[4]);
  }
  if (!text.empty()) std::memcpy(Text, text.data(), text.size());
  Total_line = lines;
  Total_event = events;
  return 1;
}

void iss_line_out() {
  const Iss* e = CurrentEvent();
  if (e == nullptr) return;
  const std::string current = LineText(e->Line);
  const bool withNext = now_line <= Total_line;
  const std::string next = withNext ? LineText(e->Line + 1) : std::string();
  pc::console_color(kBlue);
  pc::console_goto(1, kIssLineRow);
  const std::string blank(kBlankRun, ' ');
  pc::console_write(blank);
  pc::console_write(blank);
  pc::console_goto(1, kIssLineRow);
  pc::console_write(JohabToConsole(current));
  if (withNext) {
    pc::console_goto(1, kIssNextRow);
    pc::console_write(JohabToConsole(next));
  }
}

// The word is cut to the bytes of its line: a start or length reaching outside the line's
// 64 bytes shows only what lies inside it. A length of 0 or below is an empty word, written
// like any other: the colour and the cursor still change.
void iss_word_out() {
  const Iss* e = CurrentEvent();
  if (e == nullptr || e->Number < 0 || e->Number >= kIssLineSize) return;
  const std::string line = LineText(e->Line);
  const bool inside = e->Sit > 0 && e->Number < static_cast<int>(line.size());
  const std::string word = inside ? line.substr(e->Number, e->Sit) : std::string();
  pc::console_color(kYellow);
  pc::console_goto(e->Number + 1, kIssLineRow);
  pc::console_write(JohabToConsole(word));
}

}  // namespace wormpit
