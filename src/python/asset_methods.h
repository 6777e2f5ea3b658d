#pragma once
// The asset operations: kind parsing, loading an asset from a local path or
// (when asked) a web URL with the font checks, the methods of Asset and
// AssetBundle, and the module functions build_features, vendored_asset,
// fetch_asset and concat_css.

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>

#include "assets/asset.h"
#include "text_values.h"

namespace qv::python {

// Trimmed, ASCII lower-cased; the error names the text as given, quoted.
TextResult<assets::AssetKind> parse_asset_kind(std::string_view text);

// The name an asset gets when none is given.
std::string derive_asset_name(std::string_view source);

// Loads the asset; nullopt with the Python error set. Local sources are read
// only when they are regular files below the asset layer's size cap.
std::optional<assets::Asset> load_asset(const std::string& source, assets::AssetKind kind,
                                        const std::optional<std::string>& name, bool trusted, bool remote);

// The class tables (null-terminated, process lifetime).
PyMethodDef* asset_methods();
PyMethodDef* asset_bundle_methods();
// Sets the six kind names as class attributes of AssetKind; false with the
// Python error set.
bool add_asset_kind_attributes(PyObject* type);

// Module functions.
extern PyMethodDef kBuildFeaturesDef;
extern PyMethodDef kVendoredAssetDef;
extern PyMethodDef kFetchAssetDef;
extern PyMethodDef kConcatCssDef;

}  // namespace qv::python
