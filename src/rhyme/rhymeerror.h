// The rhyme layer's one error type: a query it cannot read (empty, no mora, text MeCab cannot
// read or MeCab missing), options that contradict the query, or a dictionary without sounds.
#pragma once

#include "dictionary/errors.h"

namespace tovanel::rhyme {

class RhymeError : public Error {
 public:
  using Error::Error;
};

}  // namespace tovanel::rhyme
