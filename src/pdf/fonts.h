#pragma once
// Font resources: every font name a content stream selects becomes one font
// resource "F<n>", registered (and its object numbers reserved) at first use
// and written by PdfWriter::finish.
//
// Without a registry, or for a name the registry does not hold, a font is a
// non-embedded standard Type1 font (an error for the profiles that require
// embedded fonts).

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/command.h"
#include "pdf/options.h"
#include "pdf/pdf_writer.h"

namespace qv::pdf {

// The key of a font name: trimmed, double then single quotes stripped from
// both ends, ASCII lower case. The registry's own key, so that the writer and
// the registry never disagree about a name.
std::string normalize_font_key(std::string_view name);

// Trimmed and unquoted; a name the registry holds becomes that font's primary
// name.
std::string canonical_font_name(const font::FontRegistry* registry, std::string_view name);

// One of the fourteen standard PDF font names, compared by key.
bool is_standard14_font(std::string_view name);

// ASCII letters, digits and '-' kept, spaces as '-', the rest dropped; an
// empty result becomes "Helvetica".
std::string sanitize_pdf_font_name(std::string_view name);

// Registers the font for the current document; fails (invalid input) when a
// profile that requires embedded fonts meets a font it cannot embed.
Status ensure_font_resource(PdfWriter& writer, std::string_view requested);

// Adds the fonts that DrawString commands draw with (forms included, each
// starting at "Helvetica").
void collect_command_fonts(std::span<const canvas::Command> commands, std::set<std::string>& names);

// For profiles that require embedded fonts: every font drawn with must be
// registered; the first one that is not (in byte order) fails.
Status collect_document_fonts(std::span<const canvas::Page> pages, const font::FontRegistry* registry,
                              PdfProfile profile);

// The "jit.fonts" record, then every font's objects in key order (embedded
// fonts: pdf/font_objects.h).
Status write_font_objects(PdfWriter& writer);

// The /Font sub-dictionary entries in key order: resource name and the
// number of the font dictionary object.
std::vector<NamedObject> font_resource_entries(const PdfWriter& writer);
// The entry a text block in the requested font names, once registered.
std::optional<NamedObject> font_resource_entry(const PdfWriter& writer, std::string_view requested);

}  // namespace qv::pdf
