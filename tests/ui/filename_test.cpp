/*
 * Checks the helpers that build DOS-style file names in place in C buffers. Formed runs
 * ChangeFileExt into a scratch buffer for a table of names, and the second test gives InsertAll
 * and Cap small writable arrays and compares the text left in them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "wormpit/dos/filename.h"

using namespace wormpit;

namespace {

std::string Formed(const char* in, const char* extension) {
  char out[32];
  // The '#' fill makes a missing terminator show up as extra characters after the name.
  std::memset(out, '#', sizeof out);
  ChangeFileExt(in, out, extension);
  return out;
}

}  // namespace

TEST(FileNameTest, ChangeFileExtFormsShortNames) {
  struct Case {
    const char* in;
    const char* extension;
    const char* out;
  };
  // The limit of eight characters counts the path too: "dir/sub/ru" keeps "dir/sub/" and loses
  // "ru".
  const Case cases[] = {
      {"ru", "PAL", "ru.PAL"},
      {"ru.pal", "kol", "ru.kol"},
      {"abcdefghij", "FRM", "abcdefgh.FRM"},
      {"abcdefgh", "FRM", "abcdefgh.FRM"},
      {"abcdefgh.x", "FRM", "abcdefgh.FRM"},
      {"", "PAL", "*.PAL"},
      {".x", "KOL", "*.KOL"},
      {"a.b.c", "KOL", "a.KOL"},
      {"old.d/ru", "PAL", "old.PAL"},  // a dot in a directory part counts as the extension's
      {"../ru.kol", "PAL", "*.PAL"},
      {"dir/sub/ru", "KOL", "dir/sub/.KOL"},
      {"ru", "", "ru."},
  };
  for (const Case& c : cases) EXPECT_EQ(Formed(c.in, c.extension), c.out) << c.in;
}

TEST(FileNameTest, InsertAllAndCap) {
  char wildcard[16] = ".KOL";
  InsertAll(wildcard);
  EXPECT_STREQ(wildcard, "*.KOL");
  char plain[16] = "ru.KOL";
  InsertAll(plain);
  EXPECT_STREQ(plain, "ru.KOL");
  char empty[4] = "";
  InsertAll(empty);
  EXPECT_STREQ(empty, "");

  char name[] = "ru.kol";
  Cap(name);
  EXPECT_STREQ(name, "RU.KOL");
  // '{' follows 'z' and '`' precedes 'a' in ASCII, so both ends of the letter range are tested,
  // along with bytes above 0x7F.
  char mixed[] = "a1.z_\x80\xE1{`";
  Cap(mixed);
  EXPECT_STREQ(mixed, "A1.Z_\x80\xE1{`");
}
