/*
 * Checks that an errno value becomes an IoError whose text is the system message followed by the
 * number, and that ENOENT maps to NotFound while EACCES and EISDIR map to Other.
 */
#include "util/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace qv::util {
namespace {

TEST(OsIoError, SystemTextThenTheNumber) {
  struct Case {
    int err;
    std::string message;
    IoErrorKind kind;
  } cases[] = {
      {ENOENT, "No such file or directory (os error 2)", IoErrorKind::NotFound},
      {EACCES, "Permission denied (os error 13)", IoErrorKind::Other},
      {EISDIR, "Is a directory (os error 21)", IoErrorKind::Other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(os_error_message(c.err), c.message);
    const IoError e = os_io_error(c.err);
    EXPECT_EQ(e.display(), c.message);
    EXPECT_EQ(e.kind, c.kind);
  }
}

}  // namespace
}  // namespace qv::util
