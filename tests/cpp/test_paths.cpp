/*
 * Hands out two path macros, set for this build, as C strings.
 */
#include "test_paths.h"

namespace qv::test {
const char* source_dir() { return QV_TEST_SOURCE_DIR; }
const char* binary_dir() { return QV_TEST_BINARY_DIR; }
}  // namespace qv::test
