#pragma once
// Releases the interpreter lock for the lifetime of the guard. Engine work
// that reads only C++ data runs inside one; nothing in its scope may touch a
// Python object.

#include <Python.h>

namespace qv::python {

class GilRelease {
 public:
  GilRelease() : state_(PyEval_SaveThread()) {}
  GilRelease(const GilRelease&) = delete;
  GilRelease& operator=(const GilRelease&) = delete;
  ~GilRelease() { PyEval_RestoreThread(state_); }

 private:
  PyThreadState* state_;
};

}  // namespace qv::python
