#pragma once
// The asset classes as Python sees them: AssetKind (class attributes only),
// Asset (created by the system, never from Python) and AssetBundle (an
// ordered list of assets). Their methods and attributes come with the asset
// operations; this file holds the class objects, the instance creation and
// the borrows.

#include <Python.h>

#include <optional>

#include "assets/asset.h"
#include "python/instance.h"

namespace qv::python {

// The class objects (created on first call, then reused); null with the
// interpreter's error when they cannot be created.
PyObject* asset_kind_type_object();
PyObject* asset_type_object();
PyObject* asset_bundle_type_object();

// A new Asset instance holding `asset`; null with the interpreter's error.
PyObject* new_asset_object(assets::Asset asset);
// A new AssetBundle instance of `type` holding `bundle`.
PyObject* new_asset_bundle_object(assets::AssetBundle bundle, PyTypeObject* type);

using AssetBorrow = Borrow<assets::Asset>;
using AssetBundleBorrow = Borrow<assets::AssetBundle>;

std::optional<AssetBorrow> borrow_asset(PyObject* o);
std::optional<AssetBundleBorrow> borrow_asset_bundle(PyObject* o);
std::optional<AssetBundleBorrow> borrow_asset_bundle_mut(PyObject* o);

}  // namespace qv::python
