#pragma once
// The instance record of every class of the module and the borrows a call
// takes of it. After the object header an instance holds its C++ value and
// a borrow counter: 0 when free, n > 0 while n shared borrows are open, -1
// while one exclusive borrow is open. The counter is read and written only
// with the interpreter lock held; a call that releases the lock keeps its
// borrow open, so a conflicting call fails at once instead of waiting.

#include <Python.h>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "python/convert.h"
#include "python/errors.h"

namespace qv::python {

template <typename T>
struct Instance {
  PyObject_HEAD
  T* value;  // owned; destroyed with the instance
  Py_ssize_t borrow;
};

// The destructor slot of every class.
template <typename T>
void instance_dealloc(PyObject* self) {
  auto* inst = reinterpret_cast<Instance<T>*>(self);
  delete inst->value;
  inst->value = nullptr;
  PyTypeObject* type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);  // heap types: every instance holds its type
}

// A new instance of `type` owning `value`, with a free borrow counter; null
// with the interpreter's error (the value then destroyed) on failure.
template <typename T>
PyObject* new_instance(PyTypeObject* type, std::unique_ptr<T> value) {
  PyObject* o = type->tp_alloc(type, 0);
  if (o == nullptr) return nullptr;
  auto* inst = reinterpret_cast<Instance<T>*>(o);
  inst->value = value.release();
  inst->borrow = 0;
  return o;
}

enum class BorrowKind { Shared, Exclusive };

// An open borrow of an instance: holds a reference to it and releases the
// counter when it ends.
template <typename T>
class Borrow {
 public:
  Borrow(PyObject* o, BorrowKind kind) : o_(o), kind_(kind) {}
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;
  Borrow(Borrow&& other) noexcept : o_(std::exchange(other.o_, nullptr)), kind_(other.kind_) {}
  Borrow& operator=(Borrow&&) = delete;
  ~Borrow() {
    if (o_ == nullptr) return;
    auto* inst = reinterpret_cast<Instance<T>*>(o_);
    if (kind_ == BorrowKind::Shared) {
      --inst->borrow;
    } else {
      inst->borrow = 0;
    }
    Py_DECREF(o_);
  }

  T& value() const { return *reinterpret_cast<Instance<T>*>(o_)->value; }
  T* operator->() const { return &value(); }
  PyObject* object() const { return o_; }

 private:
  PyObject* o_;
  BorrowKind kind_;
};

// Borrows `o` as an instance of `type` (or a subtype): TypeError "'{type}'
// object cannot be converted to '{class_name}'" for anything else,
// RuntimeError "Already mutably borrowed" (shared while exclusive) or
// "Already borrowed" (exclusive while any) on a conflict.
template <typename T>
std::optional<Borrow<T>> borrow_instance(PyObject* o, PyTypeObject* type, std::string_view class_name,
                                         BorrowKind kind) {
  if (!PyObject_TypeCheck(o, type)) {
    raise_conversion_error(o, class_name);
    return std::nullopt;
  }
  auto* inst = reinterpret_cast<Instance<T>*>(o);
  if (kind == BorrowKind::Shared) {
    if (inst->borrow == -1) {
      PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
      return std::nullopt;
    }
    ++inst->borrow;
  } else {
    if (inst->borrow != 0) {
      PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
      return std::nullopt;
    }
    inst->borrow = -1;
  }
  Py_INCREF(o);
  return std::optional<Borrow<T>>(std::in_place, o, kind);
}

}  // namespace qv::python
