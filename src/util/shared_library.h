#pragma once
// Libraries opened at run time, for what only some calls need: the import
// then does not pay for loading them and what they pull in. Opened
// libraries are never closed (what they loaded may have started threads or
// registered types that closing would leave dangling).

#include <string>

namespace qv::util {

// The library `name` (a soname, searched as the loader does), or null with
// `why` = "<name> could not be loaded (<loader's reason>)".
void* open_shared_library(const char* name, std::string& why);

// The address of `symbol` in `library` (opened as `name`) or the libraries
// it loaded, or null with `why` = "<name> has no function <symbol>".
void* find_shared_function(void* library, const char* name, const char* symbol, std::string& why);

// The same into a function pointer of the declared type; false when absent.
template <typename Fn>
bool find_shared_function(void* library, const char* name, const char* symbol, Fn& fn, std::string& why) {
  void* found = find_shared_function(library, name, symbol, why);
  if (found == nullptr) return false;
  fn = reinterpret_cast<Fn>(found);
  return true;
}

}  // namespace qv::util
