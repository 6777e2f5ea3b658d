#pragma once
// Small helpers for building the report objects.

#include <Python.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/py_ref.h"

namespace qv::traces::py {

using python::PyRef;

inline PyObject* str(std::string_view s) {
  return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
}
inline PyObject* opt_str(const std::optional<std::string>& s) {
  if (!s) Py_RETURN_NONE;
  return str(*s);
}
inline PyObject* u64(std::uint64_t v) { return PyLong_FromUnsignedLongLong(v); }
inline PyObject* i64(std::int64_t v) { return PyLong_FromLongLong(v); }
inline PyObject* opt_i64(const std::optional<std::int64_t>& v) {
  if (!v) Py_RETURN_NONE;
  return i64(*v);
}
inline PyObject* f32(float v) { return PyFloat_FromDouble(static_cast<double>(v)); }
inline PyObject* opt_f32(const std::optional<float>& v) {
  if (!v) Py_RETURN_NONE;
  return f32(*v);
}
inline PyObject* boolean(bool b) { return PyBool_FromLong(b ? 1 : 0); }
inline PyObject* none() { Py_RETURN_NONE; }

// The interned string of a NUL-terminated key (borrowed; null with the
// error set). Reports repeat a few dozen literal keys per record, so they are
// made once and kept.
PyObject* key_object(const char* key);

// A new reference to the interned string of a literal text.
inline PyObject* literal_str(const char* text) {
  PyObject* o = key_object(text);
  Py_XINCREF(o);
  return o;
}

// Sets d[key] = value, taking over the new reference; false on failure
// (also when value is already null).
inline bool set(PyObject* d, const char* key, PyObject* value) {
  PyRef v = PyRef::steal(value);
  if (!v) return false;
  PyObject* k = key_object(key);
  return k != nullptr && PyDict_SetItem(d, k, v.get()) == 0;
}
inline bool append(PyObject* list, PyObject* value) {
  PyRef v = PyRef::steal(value);
  return v && PyList_Append(list, v.get()) == 0;
}

// The key objects of one report, by index into a fixed list of texts: made
// once per report, so that filling a record looks nothing up per key.
template <std::size_t N>
class KeyTable {
 public:
  // False with the error set.
  bool init(const std::array<const char*, N>& texts) {
    for (std::size_t i = 0; i < N; ++i) {
      keys_[i] = PyRef::borrow(key_object(texts[i]));
      if (!keys_[i]) return false;
    }
    return true;
  }
  PyObject* operator[](std::size_t i) const { return keys_[i].get(); }

 private:
  std::array<PyRef, N> keys_;
};

// Sets d[key] = value, taking over the new reference; false on failure
// (also when value is already null).
inline bool put(PyObject* d, PyObject* key, PyObject* value) {
  PyRef v = PyRef::steal(value);
  return v && PyDict_SetItem(d, key, v.get()) == 0;
}

// A dictionary with room for n entries without growing; null with the
// error set.
inline PyObject* presized_dict(std::size_t n) { return _PyDict_NewPresized(static_cast<Py_ssize_t>(n)); }

// Equal values of one report as one Python object each: the objects are
// immutable, so records may share them. Direct-mapped, so bounded: a clash
// replaces the slot. The caller picks the slot (a hash of the key below
// 2^slot_bits).
template <class Key>
class SharedObjects {
 public:
  explicit SharedObjects(unsigned slot_bits) : slots_(std::size_t{1} << slot_bits) {}
  SharedObjects(const SharedObjects&) = delete;
  SharedObjects& operator=(const SharedObjects&) = delete;
  ~SharedObjects() {
    for (Slot& s : slots_) Py_XDECREF(s.object);
  }

  // The object kept for `key` in `slot`, made by make() when the slot holds
  // none or another key's: a new reference, or null with the error set.
  template <class Make>
  PyObject* get(std::size_t slot, const Key& key, Make&& make) {
    Slot& s = slots_[slot];
    if (s.object == nullptr || !(s.key == key)) {
      PyObject* made = make();
      if (made == nullptr) return nullptr;
      Py_XDECREF(s.object);
      s = {key, made};
    }
    Py_INCREF(s.object);
    return s.object;
  }

 private:
  struct Slot {
    Key key{};
    PyObject* object = nullptr;
  };
  std::vector<Slot> slots_;  // on the heap: builders live on the stack
};

// Equal texts as one string object each. The views must outlive the cache.
class SharedTexts {
 public:
  // 2^slot_bits slots.
  explicit SharedTexts(unsigned slot_bits) : mask_((std::size_t{1} << slot_bits) - 1), objects_(slot_bits) {}

  // A new reference, or null with the error set.
  PyObject* get(std::string_view text) {
    if (text.size() > kMaxTextBytes) return str(text);
    return objects_.get(slot_of(text), text, [&] { return str(text); });
  }

 private:
  // The length and the first and last eight bytes, mixed: the texts are
  // short names that mostly differ there, and a clash only costs a new
  // object (a byte-wise hash cost more than the rest of the lookup).
  std::size_t slot_of(std::string_view t) const {
    std::uint64_t head = 0, tail = 0;
    if (t.size() >= 8) {
      std::memcpy(&head, t.data(), 8);
      std::memcpy(&tail, t.data() + t.size() - 8, 8);
    } else {
      for (std::size_t i = 0; i < t.size(); ++i) head |= std::uint64_t{static_cast<unsigned char>(t[i])} << (8 * i);
    }
    std::uint64_t h = (head ^ (tail * 0x9E3779B97F4A7C15ull) ^ t.size()) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 32;
    return static_cast<std::size_t>(h) & mask_;
  }
  static constexpr std::size_t kMaxTextBytes = 64;
  std::size_t mask_;
  SharedObjects<std::string_view> objects_;
};

// Equal lengths (whole thousandths of a point) as one float object each.
class SharedLengths {
 public:
  // The float of milli / 1000 rounded to single precision: a new
  // reference, or null with the error set.
  PyObject* get(std::int64_t milli) {
    const auto h = static_cast<std::uint64_t>(milli) * 0x9E3779B97F4A7C15ull;
    return objects_.get(h >> 56, milli, [&] { return f32(static_cast<float>(static_cast<double>(milli) / 1000.0)); });
  }

 private:
  SharedObjects<std::int64_t> objects_{8};
};

// The dictionary of one kind of record, keys in a fixed order: made with
// room for every key, then filled by put() once per key in that order, so
// the dictionary never grows and its keys keep the order.
class RecordShape {
 public:
  // False with the error set.
  bool init(std::initializer_list<const char*> keys);
  // A new empty record, or null with the error set.
  PyObject* make() const { return presized_dict(keys_.size()); }
  // record[key i] = value, taking over the new reference; false on failure
  // (also when value is already null).
  bool put(PyObject* record, std::size_t i, PyObject* value) const { return py::put(record, keys_[i].get(), value); }

 private:
  std::vector<PyRef> keys_;
};

// Pauses the cyclic garbage collector while a report is built. A report is
// a tree of many thousand fresh containers that can form no cycle; left on,
// the collector would walk the growing tree again and again while it is
// made. The build runs no Python code and keeps the interpreter lock, so
// nothing else sees the pause. A collector already off stays off.
class CollectorPause {
 public:
  CollectorPause() : was_enabled_(PyGC_Disable() != 0) {}
  CollectorPause(const CollectorPause&) = delete;
  CollectorPause& operator=(const CollectorPause&) = delete;
  ~CollectorPause() {
    if (was_enabled_) PyGC_Enable();
  }

 private:
  bool was_enabled_;
};

// Milliseconds since the Unix epoch; 0 before it.
inline std::int64_t unix_ms_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  if (ns < 0) return 0;
  return (ns / 1'000'000'000) * 1000 + (ns % 1'000'000'000) / 1'000'000;
}

}  // namespace qv::traces::py
