# The settings file's TOML reader for the browser build: the reader's headers copied into the
# build tree with one change. The reader turns a floating-point value's text (already checked
# against the grammar) into a number through a C++ string stream, and that one stream brings
# the whole of the C++ library's locales into the program (about 100 KB of code and 23 KB of
# the download); the C library's strtod in its place brings its arithmetic in 128-bit floating
# point, done in software (about 14 KB of code). Here the browser reads the number
# (WormpitBrowserToml.js), with the answer the native build's stream gives: the nearest double
# to the whole text, a value beyond a double's range refused, one too small to hold exactly
# kept. The native builds use the reader as it is installed.
function(wormpit_browser_toml source_dir binary_dir)
  set(copy "${binary_dir}/toml-include/toml++")
  file(COPY "${source_dir}/" DESTINATION "${copy}" PATTERN parser.inl EXCLUDE)
  file(READ "${source_dir}/impl/parser.inl" parser)
  set(stream_parse [=[
				std::stringstream ss;
				ss.imbue(std::locale::classic());
				ss.write(chars, static_cast<std::streamsize>(length));
				if ((ss >> result))
					return result * sign;]=])
  set(browser_parse [=[				result = wormpit_toml_text_to_double(chars, static_cast<int>(length));
				if (std::isfinite(result))
					return result * sign;]=])
  set(includes [=[#if !TOML_INT_CHARCONV || !TOML_FLOAT_CHARCONV
#include <sstream>
#endif]=])
  set(includes_for_browser [=[#if !TOML_INT_CHARCONV || !TOML_FLOAT_CHARCONV
#include <sstream>
#endif
#include <cmath>
// The browser's reading of a number's text (NaN for one that is none).
extern "C" double wormpit_toml_text_to_double(const char* text, int length);]=])
  string(FIND "${parser}" "${stream_parse}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${source_dir}/impl/parser.inl: this toml++ reads floating-point values in a way the browser build does not know")
  endif()
  string(REPLACE "${stream_parse}" "${browser_parse}" parser "${parser}")
  string(REPLACE "${includes}" "${includes_for_browser}" parser "${parser}")
  # Written only when changed, so the settings code is not compiled again at every configure.
  file(WRITE "${copy}/impl/parser.inl.new" "${parser}")
  file(COPY_FILE "${copy}/impl/parser.inl.new" "${copy}/impl/parser.inl" ONLY_IF_DIFFERENT)
  file(REMOVE "${copy}/impl/parser.inl.new")
endfunction()
