/*
 * Starts one Python interpreter for the test program and evaluates expressions against a report
 * object in it. Registration happens during static initialisation and googletest calls SetUp
 * before the first test, so py_eval is for use inside tests, once the interpreter is up.
 */
#include "py_env.h"

#include <gtest/gtest.h>

#include "python/py_ref.h"

namespace {

// Up for the whole program; never finalised.
class PythonEnvironment : public ::testing::Environment {
 public:
  // The 0 leaves Python's signal handlers uninstalled, so an interrupt still ends the test program
  // in the usual way.
  void SetUp() override { Py_InitializeEx(0); }
};

::testing::Environment* const python_environment = ::testing::AddGlobalTestEnvironment(new PythonEnvironment);

}  // namespace

// The interpreter's own arenas look leaked to the leak checker.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpython3.11.so\n"; }

namespace qv::traces::testing {

using python::PyRef;

std::string py_eval(PyObject* report, const std::string& expression) {
  // Each call gets a new dictionary, so no name carries over. It holds its own references to what
  // is put in, so the caller keeps its reference to the report. Passing it as globals too lets
  // lambdas and comprehensions in the expression see r.
  PyRef globals = PyRef::steal(PyDict_New());
  PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
  PyDict_SetItemString(globals.get(), "r", report);
  PyRef result = PyRef::steal(PyRun_String(expression.c_str(), Py_eval_input, globals.get(), globals.get()));
  if (!result) {
    PyObject *type, *value, *tb;
    // Fetching clears the pending error, so it cannot leak into the next call, and hands over
    // three references that must be released.
    PyErr_Fetch(&type, &value, &tb);
    PyRef t = PyRef::steal(type), v = PyRef::steal(value), b = PyRef::steal(tb);
    PyRef text = PyRef::steal(PyObject_Str(v.get()));
    return std::string("error: ") + (text ? PyUnicode_AsUTF8(text.get()) : "?");
  }
  PyRef text = PyRef::steal(PyObject_Repr(result.get()));
  // The UTF-8 buffer belongs to text, so it is copied into the returned string before text lets go
  // of it.
  return PyUnicode_AsUTF8(text.get());
}

}  // namespace qv::traces::testing
