// Short (8.3) file-name forming shared by the library's file routines.
//
// These helpers include nothing from video/, hangul/ or input/: the file routines of those
// folders use them.
#pragma once

namespace wormpit {

// Writes into `OutFile` the name of `InFile` cut at its first dot (or after 8 characters)
// with the extension `OutExtendName` (given without its dot). A name that is only an
// extension becomes a wildcard ("*.PAL"). `OutFile` must hold 10 characters plus the
// extension's length.
void ChangeFileExt(const char* InFile, char* OutFile, const char* OutExtendName);

// A name beginning with '.' becomes "*" followed by that name; others are left alone.
// The buffer must have room for one more character.
void InsertAll(char* Filename);

// Upper-cases 'a' to 'z'; every other character is left as it is.
void Cap(char* str);

}  // namespace wormpit
