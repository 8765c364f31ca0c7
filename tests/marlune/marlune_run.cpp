/*
 * Builds the suites' shared directory entry, with fixed sizes of 50 and 100.
 */
#include "tests/marlune/marlune_run.h"

namespace marlunetest {

testsupport::CentralEntry PlainEntry(const std::string& name) {
  testsupport::CentralEntry entry;
  entry.Name = name;
  entry.CompressedSize = 50;
  entry.UncompressedSize = 100;
  return entry;
}

}  // namespace marlunetest
