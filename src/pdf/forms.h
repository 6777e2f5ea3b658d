#pragma once
// Form XObjects, optional-content groups and the sub-dictionaries of the one
// resource dictionary (object 3) that every page and form names.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "canvas/command.h"
#include "pdf/pdf_writer.h"

namespace qv::pdf {

// Defines a form once per resource_id: its body goes through the content
// stream writer and becomes a (possibly compressed) form stream. With
// reuse_xobjects, forms of equal isolation and content share one object (a
// hash match is confirmed by the bytes). Returns the form's name, nothing
// when the definition is nested too deeply to be written, or the body's
// error.
util::Result<std::optional<std::string>, util::IoError> write_form_xobject(
    PdfWriter& writer, std::string_view resource_id, canvas::Pt width, canvas::Pt height,
    std::span<const canvas::Command> commands, bool isolated);

// SipHash-1-3 (keys 0) over the length as 8 little-endian bytes and the bytes.
std::uint64_t form_content_hash(std::string_view bytes);

// "<< /Name N 0 R ... >>" (two spaces for an empty list); names escaped with
// escape_pdf_name when escape is set.
std::string build_resource_subdict(std::span<const NamedObject> entries, bool escape);

// The catalog's /OCProperties value over the group objects, in order; empty
// for no groups.
std::string build_oc_properties(std::span<const std::uint64_t> groups);

// The body of one optional-content group object.
std::string ocg_object_body(std::string_view name);

}  // namespace qv::pdf
