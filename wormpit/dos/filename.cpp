/*
 * Forms short file names in place in the caller's buffers; ChangeFileExt ends with InsertAll, so
 * an empty stem also becomes a wildcard.
 */
#include "wormpit/dos/filename.h"

#include <cstring>
#include <string>

namespace wormpit {

void ChangeFileExt(const char* InFile, char* OutFile, const char* OutExtendName) {
  int i = 0;
  for (;;) {
    OutFile[i] = InFile[i];
    if (OutFile[i] == '.') break;
    // The dot replaces the ninth character: LONGNAME1.PAL with PCX gives LONGNAME.PCX.
    if (OutFile[i] == '\0' || i == 8) {
      OutFile[i] = '.';
      break;
    }
    ++i;
  }
  OutFile[i + 1] = '\0';
  std::strcat(OutFile, OutExtendName);
  InsertAll(OutFile);
}

void InsertAll(char* Filename) {
  if (Filename[0] != '.') return;
  // Copied first because the shifted text overlaps its source.
  const std::string extension = Filename;
  Filename[0] = '*';
  std::memcpy(Filename + 1, extension.c_str(), extension.size() + 1);
}

void Cap(char* str) {
  for (; *str != '\0'; ++str) {
    if (*str >= 'a' && *str <= 'z') *str = static_cast<char>(*str - 'a' + 'A');
  }
}

}  // namespace wormpit
