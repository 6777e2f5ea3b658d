#include "python_env.h"

#include <gtest/gtest.h>

#include "python/pdf_engine.h"
#include "python/watermark_spec.h"

// The interpreter stays up for the whole test program: type objects and
// module state are process-wide and never torn down.
class PythonEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    Py_InitializeEx(0);
    // Expressions of the tests may name the class.
    PyDict_SetItemString(PyEval_GetBuiltins(), "WatermarkSpec", qv::python::watermark_spec_type_object());
  }
};

static ::testing::Environment* const python_environment =
    ::testing::AddGlobalTestEnvironment(new PythonEnvironment);

// The interpreter is never finalised, and its own arenas look leaked to the
// leak checker of sanitizer builds; allocations of this system's code made
// outside the interpreter are still checked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpython3.11.so\n"; }

namespace qv::python::testing {

PyRef eval(const std::string& expression) {
  PyRef globals = PyRef::steal(PyDict_New());
  PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
  PyRef result = PyRef::steal(PyRun_String(expression.c_str(), Py_eval_input, globals.get(), globals.get()));
  if (!result) PyErr_Print();
  return result;
}

std::string pending_error_type() {
  PyObject* type = PyErr_Occurred();
  if (type == nullptr) return "";
  return reinterpret_cast<PyTypeObject*>(type)->tp_name;
}

std::string take_error() {
  if (!PyErr_Occurred()) return "";
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* tb = nullptr;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  PyRef t = PyRef::steal(type);
  PyRef v = PyRef::steal(value);
  PyRef b = PyRef::steal(tb);
  PyRef text = PyRef::steal(PyObject_Str(v.get()));
  if (!text) {
    PyErr_Clear();
    return "<unprintable>";
  }
  return PyUnicode_AsUTF8(text.get());
}

std::optional<engine::EngineSettings> settings_for(const std::string& kwargs, std::string* error) {
  PyRef dict = eval(kwargs);
  if (!dict) return std::nullopt;
  PyRef args = PyRef::steal(PyTuple_New(0));
  auto options = bind_pdf_engine_options(args.get(), dict.get());
  std::optional<engine::EngineBuilder> builder;
  if (options) builder = pdf_engine_settings(*options);
  if (!builder) {
    std::string message = take_error();
    if (error != nullptr) *error = message;
    return std::nullopt;
  }
  return builder->settings();
}

}  // namespace qv::python::testing
