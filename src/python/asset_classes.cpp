/*
 * Builds the Python class objects for asset kinds, assets and bundles, and moves C++ values into
 * and out of their instances. Each class object sits in a function-local static that is filled on
 * first use. The creation and borrow functions for assets, and the borrows for bundles, reach
 * their class through those same accessors, so no separate setup call has to come first.
 */
#include "python/asset_classes.h"

#include <array>
#include <memory>
#include <string>

#include "python/asset_methods.h"
#include "python/binder.h"
#include "python/errors.h"
#include "python/type_objects.h"

namespace qv::python {
namespace {

// AssetKind is never instantiated; its record holds nothing.
struct NoValue {};

constexpr std::array<Param, 0> kAssetBundleParams{};
constexpr Signature kAssetBundleSignature{"AssetBundle.__new__()", kAssetBundleParams};

// Python's constructor for a bundle: it starts empty, and assets arrive later through add() or
// add_file(). The requested `type` is passed on, so the instance is made for the class that was
// called.
PyObject* asset_bundle_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 0> slots{};
    if (!bind_arguments(kAssetBundleSignature, args, kwargs, slots)) return nullptr;
    return new_asset_bundle_object(assets::AssetBundle{}, type);
  });
}

}  // namespace

PyObject* asset_kind_type_object() {
  // Process-wide: created once under the interpreter lock and kept.
  static PyObject* type = nullptr;
  if (type == nullptr) {
    PyObject* created = create_heap_type(ClassSpec{"_quirevane.AssetKind", nullptr,
                                                   static_cast<int>(sizeof(Instance<NoValue>)),
                                                   instance_dealloc<NoValue>, nullptr, nullptr, nullptr});
    // The attributes go on before the pointer is cached, so a half-filled class is never handed
    // out. On failure the static stays null and the next call starts again; Py_XDECREF also
    // accepts the null of a failed creation.
    if (created == nullptr || !add_asset_kind_attributes(created)) {
      Py_XDECREF(created);
      return nullptr;
    }
    type = created;
  }
  return type;
}

PyObject* asset_type_object() {
  static PyObject* type = nullptr;
  // A failed creation stores null, so a later call tries again.
  if (type == nullptr)
    type = create_heap_type(ClassSpec{"_quirevane.Asset", nullptr, static_cast<int>(sizeof(Instance<assets::Asset>)),
                                      instance_dealloc<assets::Asset>, nullptr, asset_methods(), nullptr});
  return type;
}

PyObject* asset_bundle_type_object() {
  static PyObject* type = nullptr;
  if (type == nullptr) {
    // Static because the spec receives only its address; a retry after a failed creation reuses
    // the same text.
    static const std::string doc = signature_docstring("AssetBundle", kAssetBundleParams);
    type = create_heap_type(ClassSpec{"_quirevane.AssetBundle", &doc, static_cast<int>(sizeof(Instance<assets::AssetBundle>)),
                                      instance_dealloc<assets::AssetBundle>, asset_bundle_new,
                                      asset_bundle_methods(), nullptr});
  }
  return type;
}

// Takes the asset by value and moves it into the heap object given to the instance, so a caller
// that still needs its own passes a copy, as add_file() does.
PyObject* new_asset_object(assets::Asset asset) {
  PyTypeObject* type = require_type(asset_type_object, "Asset");
  return new_instance(type, std::make_unique<assets::Asset>(std::move(asset)));
}

PyObject* new_asset_bundle_object(assets::AssetBundle bundle, PyTypeObject* type) {
  return new_instance(type, std::make_unique<assets::AssetBundle>(std::move(bundle)));
}

std::optional<AssetBorrow> borrow_asset(PyObject* o) {
  return borrow_instance<assets::Asset>(o, require_type(asset_type_object, "Asset"), "Asset", BorrowKind::Shared);
}

std::optional<AssetBundleBorrow> borrow_asset_bundle(PyObject* o) {
  return borrow_instance<assets::AssetBundle>(o, require_type(asset_bundle_type_object, "AssetBundle"),
                                              "AssetBundle", BorrowKind::Shared);
}

// Exclusive, for methods that change the list, such as add(); css() and assets_info() only read
// and take the shared borrow.
std::optional<AssetBundleBorrow> borrow_asset_bundle_mut(PyObject* o) {
  return borrow_instance<assets::AssetBundle>(o, require_type(asset_bundle_type_object, "AssetBundle"),
                                              "AssetBundle", BorrowKind::Exclusive);
}

}  // namespace qv::python
