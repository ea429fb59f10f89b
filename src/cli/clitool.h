// One run of tovanel-cli from its arguments to its exit status: 0 done (a closed output
// pipe included), 1 an error whose message went to stderr, 2 a usage error.
#pragma once

#include <string>
#include <vector>

namespace tovanel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;

// `args` without the program name. Writes results to `out_fd` and captions, counts and
// messages to `err_fd`. Catches every error: this is the tool's boundary.
int RunCliTool(const std::vector<std::string>& args, int out_fd, int err_fd);

}  // namespace tovanel::cli
