#pragma once
// UTF-8 decoding for text handed to the font code (see util/utf8.h).

#include "util/utf8.h"

namespace qv::font::detail {

using util::append_utf8;
using util::decode_utf8;
using util::is_valid_utf8;
using util::Utf8Char;
using util::utf8_lossy;

}  // namespace qv::font::detail
