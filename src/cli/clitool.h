// One run of tovanel-cli from its arguments to its exit status: 0 done (a closed output
// pipe included), 1 an error whose message went to stderr, 2 a usage error.
#pragma once

#include "rhyme/rhymeindex.h"

#include "cli/commandline.h"

#include <string>
#include <vector>

namespace tovanel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;

// `args` without the program name. Writes results to `out_fd` and captions, counts and
// messages to `err_fd`. Catches every error: this is the tool's boundary.
int RunCliTool(const std::vector<std::string>& args, int out_fd, int err_fd);

// The rhyme results as the tool prints them, one line each. text: for people; tsv: reading,
// key, morae, matching morae, surfaces joined by 、 (a pair's by a space), lowest cost, with
// a backslash, tab, line break or separator inside a field written as \\, \t, \n, \r, \、
// (\ ); json: one object per line.
std::string FormatRhymes(const rhyme::RhymeAnswer& answer, RhymeFormat format, bool pairs);

}  // namespace tovanel::cli
