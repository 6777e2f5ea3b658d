/*
 * Turns errno values into IoError records and file modes into words for messages; the functions
 * keep no state of their own.
 */
#include "util/io_error.h"

#include <cerrno>
#include <system_error>

#include <sys/stat.h>

namespace qv::util {

std::string os_error_message(int err) {
  // system_category().message is thread-safe, unlike strerror.
  return std::system_category().message(err) + " (os error " + std::to_string(err) + ")";
}

IoError os_io_error(int err) {
  return IoError{err == ENOENT ? IoErrorKind::NotFound : IoErrorKind::Other, os_error_message(err)};
}

const char* file_type_name(mode_t mode) {
  if (S_ISDIR(mode)) return "directory";
  if (S_ISCHR(mode)) return "character device";
  if (S_ISBLK(mode)) return "block device";
  if (S_ISFIFO(mode)) return "FIFO";
  if (S_ISSOCK(mode)) return "socket";
  // A regular file would also end up here, as no test above matches it.
  return "special file";
}

}  // namespace qv::util
