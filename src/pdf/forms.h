#pragma once
// Form XObjects, optional-content groups and the sub-dictionaries of the one
// resource dictionary (object 3) that every page names; each form names a
// dictionary of its own, of what its stream uses.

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
// `walk` gives the tagging of the body (none by default); the form's
// resource dictionary is what the body names. A form with tagged content is
// never shared by content, and its stream waits for the finish
// (write_tagged_forms), when its parent-tree key is known.
util::Result<std::optional<std::string>, util::IoError> write_form_xobject(
    PdfWriter& writer, std::string_view resource_id, canvas::Pt width, canvas::Pt height,
    std::span<const canvas::Command> commands, bool isolated, FormWalk walk = {});

// A form's /Resources dictionary: the fonts, XObjects, graphics states,
// shadings and optional-content groups it names; empty kinds are left out.
std::string form_resource_dict(const FormWalk& used);

// Writes the deferred streams of the forms with tagged content; the form of
// index i gets the parent-tree key first_key + i.
Status write_tagged_forms(PdfWriter& writer, std::uint64_t first_key);

// SipHash-1-3 (keys 0) over the length as 8 little-endian bytes and the bytes.
std::uint64_t form_content_hash(std::string_view bytes);

// "<< /Name N 0 R ... >>" (two spaces for an empty list); names escaped with
// escape_pdf_name when escape is set.
std::string build_resource_subdict(std::span<const NamedObject> entries, bool escape);

// The catalog's /OCProperties value over the group objects, in order; empty
// for no groups. The default configuration is named; its usage-application
// array (/AS) is written only where the profile allows one.
std::string build_oc_properties(std::span<const std::uint64_t> groups, PdfProfile profile);
// The profiles whose configurations may carry /AS: those without a
// conformance claim.
bool allows_usage_application(PdfProfile p);

// PDF/A-1 has no optional content: a document that marks any (nested forms
// included) is refused before its first page, naming the group and page.
bool forbids_optional_content(PdfProfile p);
Status check_optional_content(std::span<const canvas::Page> pages, PdfProfile profile);

// The body of one optional-content group object.
std::string ocg_object_body(std::string_view name);

}  // namespace qv::pdf
