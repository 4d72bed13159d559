// Runs a program as a user would, for tests of whole commands.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace test_support {

struct RunResult {
  int status;          // exit status, -1 if it did not exit normally
  std::string output;  // standard output and standard error together
};

// Runs `program args` through the shell.
inline RunResult RunCommand(const std::string& program, const std::string& args) {
  const std::string command = program + " " + args + " 2>&1";
  RunResult r{-1, {}};
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) r.output += buf;
  const int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

#ifdef WORMPIT_TOOL
inline RunResult RunTool(const std::string& args) { return RunCommand(WORMPIT_TOOL, args); }
#endif

}  // namespace test_support
