#include "wormpit/runtime/output_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace pc {

namespace {

bool g_line_open = false;

#ifdef __GLIBC__
bool g_watching = false;

ssize_t write_standard_output(void*, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(STDOUT_FILENO, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    done += static_cast<size_t>(n);
  }
  if (size > 0) g_line_open = data[size - 1] != '\n';
  return static_cast<ssize_t>(size);
}
#endif

}  // namespace

// Only the GNU C library lets standard output be replaced by a stream of one's own; elsewhere
// (the browser build's C library) the lines stay as the library leaves them.
#ifdef __GLIBC__
void watch_standard_output() {
  if (g_watching) return;
  cookie_io_functions_t io{};
  io.write = write_standard_output;
  std::FILE* watched = ::fopencookie(nullptr, "w", io);
  if (watched == nullptr) return;
  // Buffered as the standard output it replaces: by lines on a terminal, in blocks elsewhere.
  std::setvbuf(watched, nullptr, ::isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
  std::fflush(stdout);
  stdout = watched;
  g_watching = true;
}
#else
void watch_standard_output() {}
#endif

void end_output_line() {
  std::fflush(stdout);
  if (!g_line_open) return;
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace pc
