// wormpit-server: the rooms of network games, and the page's files with --web.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/server/server.h"

namespace {

// Printed to stdout for --help and to stderr after a usage error. The defaults quoted here are set
// elsewhere, in ServerOptions and Limits, and have to be changed along with them.
const char kUsage[] =
    "usage: wormpit-server [options]\n"
    "  --port N          the TCP port to listen on (default 8460; 0 picks a free one)\n"
    "  --bind ADDR       the address to listen on (default 127.0.0.1; 0.0.0.0 for every one)\n"
    "  --web DIR         serve the page's files from DIR as well\n"
    "  --tls-cert FILE   speak TLS (wss:// and https://) with this certificate chain (PEM)\n"
    "  --tls-key FILE    and this private key (PEM); both or neither\n"
    "  --max-rooms N     at most N rooms at once (default 100)\n"
    "  --help            this text\n"
    "  --version         the program's version\n";

struct UsageError {
  std::string message;
};

// The whole value has to be a number: strtoul stops at the first character it cannot use, so "80x"
// fails on the 'x'. Empty text needs its own test, because end then points at the terminator just
// as after a full read. A leading minus is tested since strtoul would wrap it round, and an
// overflow comes back as ULONG_MAX, above the limits parse() passes.
unsigned long number(const std::string& option, const std::string& value, unsigned long low, unsigned long high) {
  char* end = nullptr;
  const unsigned long n = std::strtoul(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || value[0] == '-' || n < low || n > high)
    throw UsageError{option + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" +
                     value + "'"};
  return n;
}

// Options as the other programs take them: "--name value" or "--name=value".
server::ServerOptions parse(const std::vector<std::string>& args) {
  server::ServerOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    bool has_value = false;
    // The split is at the first '=', so "--web=a=b" gives the value "a=b".
    if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    // Moving i past a separate value keeps the loop from reading it as an option. The next
    // argument is taken whatever it looks like, even with a leading "--".
    auto take = [&]() -> std::string {
      if (has_value) return value;
      if (i + 1 >= args.size()) throw UsageError{name + " needs a value"};
      return args[++i];
    };
    if (name == "--port") o.port = static_cast<uint16_t>(number(name, take(), 0, 65535));
    else if (name == "--bind") o.bind = take();
    else if (name == "--web") o.web_dir = take();
    else if (name == "--tls-cert") o.tls_cert = take();
    else if (name == "--tls-key") o.tls_key = take();
    else if (name == "--max-rooms") o.limits.max_rooms = number(name, take(), 1, 1000000);
    else throw UsageError{"unknown option '" + args[i] + "'"};
  }
  // Server::start() reads the key whenever there is a certificate, and relies on this check for
  // it.
  if (o.tls_cert.has_value() != o.tls_key.has_value()) throw UsageError{"--tls-cert and --tls-key go together"};
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Looked for before parsing, so "--port x --help" prints the text and not an error.
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::puts("wormpit-server " WORMPIT_VERSION);
      return 0;
    }
  }
  server::ServerOptions options;
  try {
    options = parse(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "wormpit-server: %s\n%s", e.message.c_str(), kUsage);
    return 2;
  }
  server::Server server(options);
  std::string error;
  if (!server.start(error)) {
    std::fprintf(stderr, "wormpit-server: %s\n", error.c_str());
    return 1;
  }
  std::printf("wormpit-server: listening on %s\n", server.url().c_str());
  // A pipe or file gets stdout in full buffers, and run() does not return until the server stops,
  // so without this the line would stay unseen.
  std::fflush(stdout);
  server.run();
  return 0;
}
