#pragma once
// The property grammars: one reader per group of properties, giving the
// typed value or nothing.

#include <optional>

#include "css/token.h"
#include "css/values/property.h"
#include "css/values/value.h"

namespace qv::css::values::detail {

std::optional<PropertyValue> read_value(PropertyId id, ComponentSpan values);

}  // namespace qv::css::values::detail
