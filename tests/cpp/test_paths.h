#pragma once
// Where the tests find the source tree and the build tree. The paths are
// compiled into one small object of each build (test_paths.cpp), so every
// other test object is the same whichever folder the tree is checked out in.

namespace qv::test {
const char* source_dir();
const char* binary_dir();
}  // namespace qv::test

#define QV_SOURCE_DIR (::qv::test::source_dir())
#define QV_BINARY_DIR (::qv::test::binary_dir())
