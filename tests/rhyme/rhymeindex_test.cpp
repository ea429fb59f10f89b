#include "rhyme/rhymeindex.h"

#include <gtest/gtest.h>

namespace tovanel::rhyme {
namespace {}  // namespace
}  // namespace tovanel::rhyme
