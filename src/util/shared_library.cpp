/*
 * Wraps dlopen and dlsym so that failure comes back as null plus a sentence in `why`, which stays
 * untouched on success.
 */
#include "util/shared_library.h"

#include <dlfcn.h>

namespace qv::util {

namespace {

std::string with_reason(std::string text, const char* error) {
  if (error != nullptr) text += std::string(" (") + error + ")";
  return text;
}

}  // namespace

void* open_shared_library(const char* name, std::string& why) {
  void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) why = with_reason(std::string(name) + " could not be loaded", ::dlerror());
  return library;
}

// Clears any older error first, so that the message read after a failed look-up belongs to this
// symbol.
void* find_shared_function(void* library, const char* name, const char* symbol, std::string& why) {
  ::dlerror();
  void* found = ::dlsym(library, symbol);
  if (found == nullptr) why = with_reason(std::string(name) + " has no function " + symbol, ::dlerror());
  return found;
}

}  // namespace qv::util
