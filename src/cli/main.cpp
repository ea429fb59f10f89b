// tovanel-cli: the search, the quick search and the dictionary importer on the console.
#include "cli/clitool.h"

#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

int main(int argc, char** argv) {
  // A closed pipe then shows up as EPIPE on write, which the tool ends on quietly.
  ::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tovanel::cli::RunCliTool(args, STDOUT_FILENO, STDERR_FILENO);
}
