#pragma once
// The frame every PdfEngine method follows, shared by the method files:
// argument converters that report the parameter's name, hash files, result
// lists, the shared borrow of self and the lock-release step, and the row a
// method contributes to the class's method table.

#include <Python.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "python/binder.h"
#include "python/gil.h"
#include "python/pdf_engine.h"

namespace qv::python {

// One method of the PdfEngine class; its text signature comes from params.
struct MethodRow {
  const char* name;
  PyCFunctionWithKeywords fn;
  std::span<const Param> params;
};

// Argument converters: each sets the Python error (prefixed with the
// parameter's name where it is a TypeError) and returns nullopt/false.

// A view of the string's UTF-8 text; the caller keeps the string alive.
std::optional<std::string_view> text_view_arg(PyObject* o, std::string_view name);
// An owned copy of a str argument.
std::optional<std::string> text_arg(PyObject* o, std::string_view name);
// Absent or None: no value; otherwise an owned copy.
bool optional_text_arg(PyObject* o, std::string_view name, std::optional<std::string>& out);
// An int (or __index__) in 0..2^32-1; absent gives the default.
std::optional<std::uint32_t> u32_arg(PyObject* o, std::string_view name, std::uint32_t fallback);
// Owned copies of the texts of a sequence (not a str).
std::optional<std::vector<std::string>> text_list_arg(PyObject* o, std::string_view name);

// Hash files: nothing when no path is given; false with the ValueError set.
bool write_hash(const std::optional<std::string>& hash_path, const std::string& hex);
bool hash_bytes(const std::optional<std::string>& hash_path, std::span<const std::uint8_t> bytes);
// Before a file method renders: the hash file can be written and is not the
// output itself (false with the ValueError set).
bool check_hash(const std::optional<std::string>& hash_path, const std::filesystem::path& output);
// The digest of the bytes the tap saw written, for the file methods.
bool hash_written(const std::optional<std::string>& hash_path, engine::OutputTap& tap);

// New references, or null with the error set.
PyObject* path_list(const std::vector<std::filesystem::path>& paths);
PyObject* png_list(const engine::PngPages& pages);
// Takes over every new reference in `items`, also on failure.
PyObject* tuple_of(std::initializer_list<PyObject*> items);

// Binds the call and borrows self shared; nullopt with the error set.
template <std::size_t N>
std::optional<PdfEngineBorrow> enter(PyObject* self, const Signature& sig, PyObject* args, PyObject* kwargs,
                                     std::array<PyObject*, N>& slots) {
  if (!bind_arguments(sig, args, kwargs, slots)) return std::nullopt;
  return borrow_pdf_engine(self);
}

// Runs the engine operation without the interpreter lock.
template <typename F>
auto released(F&& op) {
  GilRelease release;
  return op();
}

#define QV_SIGNATURE(var, full, ...)                        \
  constexpr Param var##_params[] = {__VA_ARGS__};           \
  constexpr Signature var{full, var##_params}

}  // namespace qv::python
