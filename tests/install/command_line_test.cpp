// The programs' command lines as people expect them: --help and --version exit 0 everywhere,
// an option's value may follow after '=', and a bad one is told in one line.
#include <gtest/gtest.h>

#include "install_fixture.h"
#include "wormpit/runtime/options.h"

namespace install_test {
namespace {

// Commands are appended unquoted, so for "wormpit-tool demo" the shell runs wormpit-tool with demo
// as its first argument.
const std::string kApp = (kBuild / "app").string() + "/";

TEST(CommandLineTest, HelpAndVersionExitZeroForEveryProgramAndToolCommand) {
  for (const char* command : {"wormpit", "wormpit-workshop", "wormpit-tool", "wormpit-tool demo", "wormpit-tool ims",
                              "wormpit-tool fmcompare", "wormpit-tool kol2png", "wormpit-tool png2kol",
                              "wormpit-tool pcx2png", "wormpit-tool png2pcx", "wormpit-tool text", "wormpit-tool font",
                              "wormpit-server"}) {
    const test_support::RunResult help = test_support::RunCommand(kApp + command, "--help");
    EXPECT_EQ(help.status, 0) << command << "\n" << help.output;
    // rfind from position 0 is a "starts with" test: the usage line has to name the whole command,
    // subcommand included, and the rest is free.
    EXPECT_EQ(help.output.rfind("usage: " + std::string(command), 0), 0u) << help.output;
  }
  for (const char* program :
       {"wormpit", "wormpit-workshop", "wormpit-tool", "wormpit-tool ims", "wormpit-tool text", "wormpit-server"}) {
    const test_support::RunResult version = test_support::RunCommand(kApp + program, "--version");
    EXPECT_EQ(version.status, 0) << program;
    // The version line names the program alone: "wormpit-tool ims" is cut at the space, while for
    // "wormpit" find gives npos and substr keeps the whole name.
    const std::string name = std::string(program).substr(0, std::string(program).find(' '));
    EXPECT_EQ(version.output, name + " " WORMPIT_VERSION "\n") << program;
  }
}

TEST(CommandLineTest, AValueFollowsAsTheNextArgumentOrAfterAnEqualsSign) {
  const std::string data = Quote(kBuildData);
  EXPECT_EQ(test_support::RunCommand(kApp + "wormpit", "--headless --time-limit=100 --seed=7 --data=" + data).status, 0);
  EXPECT_EQ(test_support::RunCommand(kApp + "wormpit", "--headless --time-limit 100 --data " + data).status, 0);

  struct Refused {
    const char* args;
    const char* message;
  };
  // An empty value after '=' is still a value and is refused as a number, and an unknown option is
  // reported without its "=3". In the last case the shell's printf makes a real escape byte, 1Bh,
  // which has to come back as the four characters \x1b.
  for (const Refused& r : {Refused{"--headless=yes", "--headless takes no value"},
                           Refused{"--time-limit=", "--time-limit: '' is not a number from 0 to 235816401000"},
                           Refused{"--seed=-1", "--seed: '-1' is not a number from 0 to 4294967295"},
                           Refused{"--size=3", "unknown option '--size'"},
                           // What the terminal would act on comes out escaped.
                           Refused{"--seed=\"$(printf 'x\\033[2J')\"", "--seed: 'x\\x1b[2J' is not a number from 0 to 4294967295"}}) {
    // One line, begun by the program's name without its directory, and where help is.
    const test_support::RunResult run = test_support::RunCommand(kApp + "wormpit", r.args);
    // Status 2 means a bad command line; a refused data directory ends with 1.
    EXPECT_EQ(run.status, 2) << r.args;
    EXPECT_EQ(run.output, "wormpit: " + std::string(r.message) + "; try 'wormpit --help'\n");
  }
  const test_support::RunResult workshop = test_support::RunCommand(kApp + "wormpit-workshop", "--size 3");
  EXPECT_EQ(workshop.status, 2);
  EXPECT_EQ(workshop.output, "wormpit-workshop: unknown option '--size'; try 'wormpit-workshop --help'\n");
  const test_support::RunResult lyrics = test_support::RunCommand(kApp + "wormpit-tool", "ims x.ims --lyrics=1");
  EXPECT_EQ(lyrics.status, 2);
  EXPECT_NE(lyrics.output.find("--lyrics takes no value"), std::string::npos) << lyrics.output;
}

TEST(CommandLineTest, OnlyAnOptionNameBeforeTheEqualsSignSplits) {
  char program[] = "p", pal[] = "--pal=a=b.pal", plain[] = "x=y", dashes[] = "--=z", flag[] = "--lyrics";
  char* argv[] = {program, pal, plain, dashes, flag};
  // The list names the options that take no value. The split is at the first '=', so
  // "--pal=a=b.pal" gives "--pal" and "a=b.pal"; "x=y" has no dashes and "--=z" no name, so both
  // stay whole.
  EXPECT_EQ(pc::split_option_values(5, argv, {"--lyrics"}),
            (std::vector<std::string>{"p", "--pal", "a=b.pal", "x=y", "--=z", "--lyrics"}));
}

}  // namespace
}  // namespace install_test
