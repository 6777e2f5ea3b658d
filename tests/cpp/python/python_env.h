#pragma once
// The embedded interpreter the tests of the Python layer run in, and small
// helpers to make Python values from source text.

#include <Python.h>

#include <optional>
#include <string>

#include "engine/engine.h"
#include "python/py_ref.h"

namespace qv::python::testing {

// Evaluates a Python expression; null (after printing the error) on failure.
PyRef eval(const std::string& expression);

// The message of the pending exception (and clears it), or "" without one.
std::string take_error();
// The type name of the pending exception, without clearing it.
std::string pending_error_type();

// The settings the PdfEngine constructor stores for keyword arguments given
// as the text of a dict expression, e.g. "dict(margin=10)"; nullopt with
// the error's text in `error` when a step fails.
std::optional<engine::EngineSettings> settings_for(const std::string& kwargs, std::string* error = nullptr);

}  // namespace qv::python::testing
