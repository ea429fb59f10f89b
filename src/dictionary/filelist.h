// The merge's lister of a folder (the hidden file list of the window): the names of the
// plain files that match a mask, in alphabetical order without regard to case.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tovanel::dictionary {

class FileList {
 public:
  const std::string& Mask() const { return m_mask; }
  void SetMask(std::string mask) { m_mask = std::move(mask); }

  // Lists `folder` anew; throws InOutError ("File not found", ...) when it cannot be read.
  void SetDirectory(const std::string& folder);

  // Bare names of the last listing.
  const std::vector<std::string>& Items() const { return m_items; }

 private:
  std::string m_mask = "*.*";
  std::vector<std::string> m_items;
};

}  // namespace tovanel::dictionary
