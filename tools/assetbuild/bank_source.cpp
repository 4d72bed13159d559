/*
 * Turns the text description of FM instruments into the bytes of a bank file. parse_bank walks the
 * source lines in order: an instrument line opens a new entry, and the operator lines after it
 * fill that entry's timbre array through parse_operator. Completeness is checked once the last
 * line has been read. bank_file_bytes then lays the entries out as header, name list and data
 * records; it relies on names being upper case, unique and at most 8 characters, and checks none
 * of this itself.
 */
#include "tools/assetbuild/bank_source.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace assets {

namespace {

struct ParameterKey {
  int index;  // parameter number within the operator's 13
  int max;
};

// Parameter numbers of the driver's operator record.
const std::map<std::string, ParameterKey>& parameter_keys() {
  static const std::map<std::string, ParameterKey> keys = {
      {"ksl", {0, 3}}, {"mult", {1, 15}}, {"fb", {2, 7}}, {"ar", {3, 15}}, {"sl", {4, 15}},
      {"eg", {5, 1}},  {"dr", {6, 15}},   {"rr", {7, 15}}, {"tl", {8, 63}}, {"am", {9, 1}},
      {"vib", {10, 1}}, {"ksr", {11, 1}}, {"fm", {12, 1}}};
  return keys;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Relies on source.fail not returning: after a failed lookup the code would otherwise go on to use
// an end iterator. A key repeated on one line is accepted, and the last value stands.
void parse_operator(const SourceText& source, const SourceLine& line, BankInstrument& instrument, bool carrier) {
  // The carrier's parameters follow the modulator's 13 in timbre, so tl (index 8) lands in byte 8
  // for mod and in byte 21 for car.
  const int base = carrier ? 13 : 0;
  // Set before the loop so that an explicit fm=0 can still override it.
  if (!carrier) instrument.timbre[12] = 1;  // frequency modulation unless told otherwise
  for (size_t i = 1; i < line.words.size(); ++i) {
    const std::string& word = line.words[i];
    const size_t eq = word.find('=');
    if (eq == std::string::npos) source.fail(line, "'" + word + "' is not KEY=VALUE");
    const std::string key = word.substr(0, eq);
    if (key == "ws") {
      // Wave selects sit behind both groups of 13, in bytes 26 and 27, so ws cannot go through the
      // key table.
      instrument.timbre[carrier ? 27 : 26] = static_cast<uint8_t>(source.integer(line, word.substr(eq + 1), 0, 3));
      continue;
    }
    const auto k = parameter_keys().find(key);
    if (k == parameter_keys().end()) source.fail(line, "'" + key + "' is not an operator parameter");
    if (carrier && (key == "fb" || key == "fm")) source.fail(line, "'" + key + "' belongs to the modulator");
    instrument.timbre[base + k->second.index] =
        static_cast<uint8_t>(source.integer(line, word.substr(eq + 1), 0, k->second.max));
  }
}

}  // namespace

std::vector<BankInstrument> parse_bank(const SourceText& source) {
  std::vector<BankInstrument> instruments;
  std::vector<std::array<bool, 2>> operators_given;
  for (const SourceLine& line : source.lines()) {
    const std::string& key = line.words[0];
    if (key == "instrument") {
      // Exactly four words with "drum" third; a drum line without its voice has three words and is
      // rejected below.
      const bool drum = line.words.size() == 4 && line.words[2] == "drum";
      if (line.words.size() != 2 && !drum) source.fail(line, "expected: instrument NAME [drum VOICE]");
      BankInstrument instrument;
      instrument.name = upper(line.words[1]);
      if (instrument.name.size() > 8) source.fail(line, "'" + line.words[1] + "' is longer than 8 characters");
      // Names are compared after upper-casing, so "Piano" and "PIANO" count as the same
      // instrument.
      for (const BankInstrument& other : instruments) {
        if (other.name == instrument.name) source.fail(line, "instrument '" + instrument.name + "' is given twice");
      }
      if (drum) instrument.drum_voice = static_cast<int>(source.integer(line, line.words[3], 6, 10));
      instruments.push_back(instrument);
      // Kept in step with instruments, one entry each: [0] is set by mod, [1] by car.
      operators_given.push_back({false, false});
    } else if (key == "mod" || key == "car") {
      if (instruments.empty()) source.fail(line, "an operator before the first instrument");
      const bool carrier = key == "car";
      if (operators_given.back()[carrier]) source.fail(line, "the " + key + " operator is given twice");
      operators_given.back()[carrier] = true;
      parse_operator(source, line, instruments.back(), carrier);
    } else {
      source.fail(line, "expected 'instrument', 'mod' or 'car'");
    }
  }
  for (size_t i = 0; i < instruments.size(); ++i) {
    if (!operators_given[i][0]) source.fail("instrument '" + instruments[i].name + "' has no mod operator");
    // Melodic instruments (-1) and voice 6 need both operators; voices 7 to 10 sound with mod
    // alone.
    if (!operators_given[i][1] && instruments[i].drum_voice < 7) {
      source.fail("instrument '" + instruments[i].name + "' has no car operator");
    }
  }
  if (instruments.empty()) source.fail("no instruments");
  return instruments;
}

namespace {

// Low byte first, whatever the host's byte order: 276 (0x0114) becomes 14 01. The buffer must
// already reach at + 2.
void put16(std::vector<unsigned char>& out, size_t at, uint32_t v) {
  out[at] = static_cast<unsigned char>(v & 0xFF);
  out[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

void put32(std::vector<unsigned char>& out, size_t at, uint32_t v) {
  put16(out, at, v & 0xFFFF);
  put16(out, at + 2, v >> 16);
}

}  // namespace

std::vector<unsigned char> bank_file_bytes(const std::vector<BankInstrument>& instruments) {
  constexpr size_t kHeader = 20, kNameRecord = 12, kDataRecord = 30;
  const size_t count = instruments.size();
  const size_t list_offset = kHeader;
  // Two instruments put the data at 20 + 2 * 12 = 44, and the file is 44 + 2 * 30 = 104 bytes
  // long.
  const size_t data_offset = list_offset + kNameRecord * count;
  // The zero fill also pads the names: each has 9 bytes in its record, so even an 8-character name
  // ends in a zero.
  std::vector<unsigned char> out(data_offset + kDataRecord * count, 0);
  out[0] = 1;  // version 1.0
  constexpr char kSignature[] = "ADLIB-";
  std::copy(kSignature, kSignature + 6, out.begin() + 2);
  put16(out, 8, static_cast<uint32_t>(count));
  put16(out, 10, static_cast<uint32_t>(count));  // of which in use
  put32(out, 12, static_cast<uint32_t>(list_offset));
  put32(out, 16, static_cast<uint32_t>(data_offset));

  // The player finds names by binary search: the list goes in ascending byte order.
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  // Sorts indices, not instruments, because the data records must stay in source order. With PIANO
  // then BASS in the source, slot 0 holds BASS and points to data record 1.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return instruments[a].name < instruments[b].name; });
  for (size_t slot = 0; slot < count; ++slot) {
    const size_t at = list_offset + kNameRecord * slot;
    const BankInstrument& instrument = instruments[order[slot]];
    put16(out, at, static_cast<uint32_t>(order[slot]));
    out[at + 2] = 1;  // in use
    std::copy(instrument.name.begin(), instrument.name.end(), out.begin() + static_cast<long>(at + 3));
  }
  for (size_t i = 0; i < count; ++i) {
    const size_t at = data_offset + kDataRecord * i;
    const BankInstrument& instrument = instruments[i];
    // Byte 0 marks percussion and byte 1 holds the voice, which is 0 for a melodic instrument; the
    // 28 timbre bytes complete the record.
    out[at] = instrument.drum_voice >= 0 ? 1 : 0;
    out[at + 1] = static_cast<unsigned char>(instrument.drum_voice >= 0 ? instrument.drum_voice : 0);
    std::copy(instrument.timbre.begin(), instrument.timbre.end(), out.begin() + static_cast<long>(at + 2));
  }
  return out;
}

}  // namespace assets
