// The rhyme layer's error type: a query it cannot read (empty, no mora, text MeCab cannot
// read or MeCab missing), options that contradict the query (RhymeOptionError: a command
// line asked for what the query cannot give), or a dictionary without sounds.
#pragma once

#include "dictionary/errors.h"

namespace tovanel::rhyme {

class RhymeError : public Error {
 public:
  using Error::Error;
};

class RhymeOptionError : public RhymeError {
 public:
  using RhymeError::RhymeError;
};

}  // namespace tovanel::rhyme
