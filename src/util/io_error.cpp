#include "util/io_error.h"

#include <cerrno>
#include <system_error>

namespace qv::util {

std::string os_error_message(int err) {
  // system_category().message is thread-safe, unlike strerror.
  return std::system_category().message(err) + " (os error " + std::to_string(err) + ")";
}

IoError os_io_error(int err) {
  return IoError{err == ENOENT ? IoErrorKind::NotFound : IoErrorKind::Other, os_error_message(err)};
}

}  // namespace qv::util
