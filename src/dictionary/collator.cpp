/*
 * Opens ICU's Japanese collator, sets its strength to secondary, and returns it in a smart pointer
 * whose deleter closes it with ucol_close.
 */
#include "dictionary/collator.h"

#include <unicode/ucol.h>

#include <stdexcept>

namespace tovanel::dictionary {

void CollatorCloser::operator()(UCollator* collator) const { ucol_close(collator); }

Collator OpenJapaneseCollator() {
  UErrorCode status = U_ZERO_ERROR;
  Collator collator(ucol_open("ja", &status));
  if (U_FAILURE(status)) throw std::runtime_error("no Japanese collation");
  ucol_setStrength(collator.get(), UCOL_SECONDARY);
  return collator;
}

}  // namespace tovanel::dictionary
