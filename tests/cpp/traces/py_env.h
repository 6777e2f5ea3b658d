#pragma once
// The embedded interpreter of the report tests, and a way to check a report
// with Python expressions over it.

#include <Python.h>

#include <string>

namespace qv::traces::testing {

// repr() of `expression` evaluated with the report bound to `r`; the error
// text when evaluation fails.
std::string py_eval(PyObject* report, const std::string& expression);

}  // namespace qv::traces::testing
