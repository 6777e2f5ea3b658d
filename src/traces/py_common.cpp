#include "traces/py_common.h"

#include <cstring>

namespace qv::traces::py {
namespace {

struct KeySlot {
  const char* text = nullptr;
  PyObject* object = nullptr;
};

// Process-wide cache of key strings, touched only with the interpreter lock
// held: direct-mapped by the address of the key's text, and checked against
// the text itself, so a reused address never yields a stale key. Bounded:
// a clash replaces the slot.
constexpr std::size_t kSlotBits = 9;
KeySlot key_slots[std::size_t{1} << kSlotBits];

}  // namespace

PyObject* key_object(const char* key) {
  const auto address = reinterpret_cast<std::uintptr_t>(key);
  const std::size_t index =
      static_cast<std::size_t>(((address >> 3) * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
  KeySlot& slot = key_slots[index];
  if (slot.text == key && slot.object != nullptr) {
    const char* cached = PyUnicode_AsUTF8(slot.object);
    if (cached != nullptr && std::strcmp(cached, key) == 0) return slot.object;
    PyErr_Clear();
  }
  PyObject* made = PyUnicode_InternFromString(key);
  if (made == nullptr) return nullptr;
  Py_XDECREF(slot.object);
  slot.text = key;
  slot.object = made;
  return made;
}

bool RecordShape::init(std::initializer_list<const char*> keys) {
  keys_.clear();
  keys_.reserve(keys.size());
  for (const char* key : keys) {
    PyRef k = PyRef::borrow(key_object(key));
    if (!k) return false;
    keys_.push_back(std::move(k));
  }
  return true;
}

}  // namespace qv::traces::py
