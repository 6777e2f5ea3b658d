/*
 * Turns the font names that drawing commands select into numbered font resources, and writes their
 * objects at the end. A name is resolved by canonical_font_name and then reduced to a key by
 * normalize_font_key; the key indexes w.fonts, so spellings that resolve alike share one entry.
 * ensure_font_resource picks the font kind and reserves object numbers, which the lookup functions
 * can hand out before write_font_objects fills them in. collect_document_fonts stands apart: it
 * checks whole pages against the registry and touches no writer state.
 */
#include "pdf/fonts.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "diag/diag_log.h"
#include "font/font_registry.h"
#include "pdf/detail/registry_lookup.h"
#include "pdf/detail/text_util.h"
#include "pdf/font_objects.h"
#include "util/utf8.h"

namespace qv::pdf {
namespace {

// Removes every repeat of q and treats each end on its own, so an unmatched quote goes too. The
// result is a view into the argument and lives no longer than it does.
std::string_view strip_char(std::string_view s, char q) {
  while (!s.empty() && s.front() == q) s.remove_prefix(1);
  while (!s.empty() && s.back() == q) s.remove_suffix(1);
  return s;
}

// Trimmed, then double quotes, then single quotes stripped from both ends.
std::string_view clean_font_name(std::string_view name) {
  // The order decides mixed quoting: "'Arial'" with double quotes outside becomes Arial, but with
  // single quotes outside the inner double quotes stay. Spaces inside the quotes also stay,
  // because trimming comes first.
  return strip_char(strip_char(detail::trim_unicode_whitespace(name), '"'), '\'');
}

util::IoError invalid(std::string message) {
  return util::IoError{util::IoErrorKind::InvalidInput, std::move(message)};
}

std::string registry_required(PdfProfile p) {
  return std::string(profile_name(p)) + " requires a font registry for embedded font resolution";
}

std::string unresolved_font(PdfProfile p, std::string_view name) {
  return std::string(profile_name(p)) + " requires embedded fonts; unresolved font '" + std::string(name) +
         "'. register an embeddable font asset.";
}

// The length of the run of object numbers a font reserves. It has to agree with what
// write_font_objects writes for the kind, since dictionary_object computes from it as well.
std::uint64_t object_count(PdfFontKind kind) {
  switch (kind) {
    case PdfFontKind::Standard: return 1;
    case PdfFontKind::Simple: return 3;
    case PdfFontKind::Composite: return 5;
  }
  return 1;
}

// The font dictionary takes the last number of the run. With first_object 10 it is 10 for a
// standard font, 12 for a simple one and 14 for a composite one.
std::uint64_t dictionary_object(const PdfFontEntry& e) {
  return e.first_object + object_count(e.kind) - 1;
}

// Every command list starts again at Helvetica, so a font set inside a form does not leak out and
// one set outside does not reach in. Names are gathered as written, without normalizing. Forms
// nested deeper than kMaxFormDepth are not entered, the same limit at which write_form_xobject
// stops writing them.
void collect(std::span<const canvas::Command> commands, std::set<std::string>& names, unsigned depth) {
  std::string current = "Helvetica";
  for (const canvas::Command& c : commands) {
    if (const auto* f = c.get_if<canvas::cmd::SetFontName>()) {
      current = f->name;
    } else if (c.is<canvas::cmd::DrawString>()) {
      names.insert(current);
    } else if (depth < kMaxFormDepth) {
      if (const auto* d = c.get_if<canvas::cmd::DefineForm>()) collect(d->commands, names, depth + 1);
      if (const auto* d = c.get_if<canvas::cmd::DefineIsolatedForm>()) collect(d->commands, names, depth + 1);
    }
  }
}

// PDF/A, PDF/UA and WTPDF: a shown character without a glyph would be
// written as glyph 0, which their validators reject.
bool requires_every_glyph(PdfProfile p) {
  const auto v = static_cast<unsigned>(p);
  // The range test depends on the declaration order of PdfProfile: an enumerator placed between
  // Pdfa1a and Pdfa4f falls under the rule without a change here.
  return (v >= static_cast<unsigned>(PdfProfile::Pdfa1a) && v <= static_cast<unsigned>(PdfProfile::Pdfa4f)) ||
         p == PdfProfile::Pdfua1 || p == PdfProfile::Pdfua2 || p == PdfProfile::Wtpdf1r ||
         p == PdfProfile::Wtpdf1a;
}

// Characters a text engine passes over without a glyph of their own.
bool is_default_ignorable(char32_t c) {
  // Covers control characters, the soft hyphen, zero-width and direction marks, variation
  // selectors and tag characters. A line feed in a shown text therefore does not fail the glyph
  // check.
  return c < 0x20 || c == 0x7F || c == 0xAD || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF ||
         (c >= 0xE0000 && c <= 0xE0FFF);
}

std::string character_text(char32_t c) {
  std::string out;
  util::append_utf8(out, c);
  return out;
}

// The first shown character (in command order) that its registered font
// has no glyph for.
std::optional<char32_t> missing_glyph(std::span<const canvas::Command> commands,
                                      const font::FontRegistry& registry, unsigned depth) {
  const font::RegisteredFont* font = detail::find_registered_font(&registry, "Helvetica");
  const auto check = [&](std::string_view text) -> std::optional<char32_t> {
    // A font the registry does not hold is passed over, as there is nothing to look glyphs up in;
    // unresolved names are reported by collect_document_fonts before this walk starts.
    if (font == nullptr) return std::nullopt;
    // The loop has no step of its own: next_code_point moves i past the character it decodes.
    for (std::size_t i = 0; i < text.size();) {
      const char32_t c = detail::next_code_point(text, i);
      if (!is_default_ignorable(c) && !registry.glyph_index(*font, c)) return c;
    }
    return std::nullopt;
  };
  for (const canvas::Command& c : commands) {
    std::optional<char32_t> missing;
    if (const auto* f = c.get_if<canvas::cmd::SetFontName>()) {
      font = detail::find_registered_font(&registry, f->name);
    } else if (const auto* d = c.get_if<canvas::cmd::DrawString>()) {
      missing = check(d->text);
    } else if (const auto* t = c.get_if<canvas::cmd::DrawStringTransformed>()) {
      missing = check(t->text);
    } else if (depth < kMaxFormDepth) {
      // A form is checked where it is defined, whether or not it is drawn later. The recursive
      // call keeps its own current font, so the font of this list is unchanged afterwards.
      if (const auto* d = c.get_if<canvas::cmd::DefineForm>()) missing = missing_glyph(d->commands, registry, depth + 1);
      if (const auto* d = c.get_if<canvas::cmd::DefineIsolatedForm>()) {
        missing = missing_glyph(d->commands, registry, depth + 1);
      }
    }
    if (missing) return missing;
  }
  return std::nullopt;
}

}  // namespace

std::string normalize_font_key(std::string_view name) { return font::normalize_font_key(name); }

std::string canonical_font_name(const font::FontRegistry* registry, std::string_view name) {
  const std::string_view cleaned = clean_font_name(name);
  // Only a registered font changes its name here. Any other name keeps its letter case, as lower
  // case is applied to the key alone.
  if (registry != nullptr) {
    if (const font::RegisteredFont* found = detail::find_registered_font(registry, cleaned)) return found->name;
  }
  return std::string(cleaned);
}

bool is_standard14_font(std::string_view name) {
  // The entries are compared with a normalized key, so they have to be in lower case.
  // "Times-Roman" matches through its key, while "Times" does not.
  static constexpr std::array<std::string_view, 14> kNames = {
      "courier",      "courier-bold",         "courier-oblique", "courier-boldoblique",
      "helvetica",    "helvetica-bold",       "helvetica-oblique", "helvetica-boldoblique",
      "times-roman",  "times-bold",           "times-italic",    "times-bolditalic",
      "symbol",       "zapfdingbats"};
  const std::string key = normalize_font_key(name);
  for (std::string_view n : kNames) {
    if (key == n) return true;
  }
  return false;
}

// Works byte by byte, so each byte of a non-ASCII character is dropped, and a name made only of
// such characters ends as Helvetica. Different names can give the same result: "Noto Sans_X" and
// "Noto SansX" both become Noto-SansX.
std::string sanitize_pdf_font_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
      out.push_back(c);
    } else if (c == ' ') {
      out.push_back('-');
    }
  }
  if (out.empty()) out = "Helvetica";
  return out;
}

// Writes nothing to the file; it only reserves. Each failure returns before the counter, the
// object numbers or the font maps change, so a refused font leaves no half-made entry.
Status ensure_font_resource(PdfWriter& w, std::string_view requested) {
  const font::FontRegistry* registry = w.font_registry.get();
  const std::string resolved = canonical_font_name(registry, requested);
  const std::string key = normalize_font_key(resolved);
  // A known font keeps its kind and numbers, but still has to be noted for the current document,
  // which may not be the one that registered it.
  if (w.fonts.contains(key)) {
    w.document_fonts[w.document_index].insert(resolved);
    return util::Ok{};
  }
  const PdfProfile profile = w.options.pdf_profile;
  PdfFontKind kind = PdfFontKind::Standard;
  const font::RegisteredFont* registered = detail::find_registered_font(registry, resolved);
  if (requires_embedded_fonts(profile)) {
    if (registry == nullptr) return util::unexpected(invalid(registry_required(profile)));
    if (!registered) return util::unexpected(invalid(unresolved_font(profile, resolved)));
    // Embedding is compulsory here, even for a standard name such as Helvetica. Composite needs
    // both Unicode support and a font without CFF outlines; the rest become simple fonts.
    kind = w.options.unicode_support && !registered->is_cff ? PdfFontKind::Composite : PdfFontKind::Simple;
  } else if (!is_standard14_font(resolved) && w.options.unicode_support && registered) {
    kind = registered->is_cff ? PdfFontKind::Simple : PdfFontKind::Composite;
  }
  // A font file registered by path is read on first use; one that changed
  // since it was registered has no bytes to embed.
  if (kind != PdfFontKind::Standard) {
    if (auto why = registered->data.unavailable()) return util::unexpected(invalid(std::move(*why)));
  }
  PdfFontEntry entry;
  entry.name = resolved;
  entry.resource_name = std::string("F").append(std::to_string(w.font_counter));
  w.font_counter = saturating_add(w.font_counter, 1);
  entry.kind = kind;
  // The numbers must form one consecutive run, because dictionary_object finds the dictionary by
  // adding to the first.
  entry.first_object = w.new_object_ids(object_count(kind));
  w.fonts.emplace(key, std::move(entry));
  w.document_fonts[w.document_index].insert(resolved);
  return util::Ok{};
}

void collect_command_fonts(std::span<const canvas::Command> commands, std::set<std::string>& names) {
  collect(commands, names, 0);
}

Status collect_document_fonts(std::span<const canvas::Page> pages, const font::FontRegistry* registry,
                              PdfProfile profile) {
  if (!requires_embedded_fonts(profile)) return util::Ok{};
  std::set<std::string> names;
  for (const canvas::Page& page : pages) collect_command_fonts(page.commands, names);
  // Pages that collect no font name pass even without a registry.
  if (names.empty()) return util::Ok{};
  if (registry == nullptr) return util::unexpected(invalid(registry_required(profile)));
  for (const std::string& name : names) {
    if (detail::find_registered_font(registry, name) == nullptr) {
      return util::unexpected(invalid(unresolved_font(profile, name)));
    }
  }
  // Names are settled for all pages before any glyph is looked up, so an unregistered font is
  // reported ahead of a missing character on an earlier page.
  if (!requires_every_glyph(profile)) return util::Ok{};
  for (std::size_t n = 0; n < pages.size(); ++n) {
    if (const auto c = missing_glyph(pages[n].commands, *registry, 0)) {
      char code[16];
      // At least four hexadecimal digits: 0x41 prints as U+0041 and 0x1F600 as U+1F600. Even eight
      // digits fit the buffer with the prefix and the terminator.
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*c));
      return util::unexpected(invalid(std::string(profile_name(profile)) +
                                      " requires a glyph for every character; the character '" +
                                      character_text(*c) + "' (" + code + ") on page " + std::to_string(n + 1) +
                                      " has none in any registered font. register a font that has it."));
    }
  }
  return util::Ok{};
}

Status write_font_objects(PdfWriter& w) {
  if (w.debug_log) {
    std::string rec = R"({"type":"jit.fonts","docs":[)";
    bool first_doc = true;
    for (const auto& [doc, names] : w.document_fonts) {
      if (!first_doc) rec.push_back(',');
      first_doc = false;
      rec += R"({"doc_id":)" + std::to_string(doc) + R"(,"fonts":[)";
      bool first = true;
      for (const std::string& name : names) {
        if (!first) rec.push_back(',');
        first = false;
        const auto it = w.fonts.find(normalize_font_key(name));
        // The count belongs to the entry shared by all documents, so a font used in two of them
        // shows the same number under both.
        const std::size_t glyphs = it == w.fonts.end() ? 0 : it->second.glyph_text.size();
        rec += R"({"name":")" + diag::json_escape(name) + R"(","glyphs":)" + std::to_string(glyphs) + "}";
      }
      rec += "]}";
    }
    rec += "]}";
    w.debug_log.write_line(rec);
  }
  // The font programs are most of a small PDF: the buffer grows once for
  // them and for what follows them (descriptors, maps, the other finishing
  // objects and the cross-reference table).
  if (w.font_registry) {
    std::size_t embedded = 0;
    for (const auto& [key, entry] : w.fonts) {
      if (entry.kind == PdfFontKind::Standard) continue;
      if (const font::RegisteredFont* font = detail::find_registered_font(w.font_registry.get(), entry.name)) {
        // An estimate, not a limit: a font file of 100000 bytes with 200 recorded glyphs adds
        // 100000 + 1600 + 4096 = 105696.
        embedded += font->data.size() + 8 * entry.glyph_text.size() + 4096;
      }
    }
    // Twenty bytes is the size of one entry in a classic cross-reference table. With 500 offsets
    // the example above asks for 105696 + 10000 + 65536 = 181232 bytes.
    if (embedded > 0) w.sink->expect(embedded + 20 * w.offsets.size() + (std::size_t{1} << 16));
  }
  for (const auto& [key, entry] : w.fonts) {
    if (entry.kind == PdfFontKind::Standard) {
      const std::string body = "<< /Type /Font /Subtype /Type1 /BaseFont /" + sanitize_pdf_font_name(entry.name) +
                               " /Encoding /WinAnsiEncoding >>";
      if (Status st = w.write_object(entry.first_object, body); !st) return st;
      continue;
    }
    // Without a registry nothing can be embedded; the reserved numbers stay
    // free entries of the cross-reference table.
    if (!w.font_registry) continue;
    const font::RegisteredFont* font = detail::find_registered_font(w.font_registry.get(), entry.name);
    // ensure_font_resource gives an embedded kind only to a font it found, so this is reached when
    // the registry no longer answers to the name stored in the entry.
    if (font == nullptr) {
      return util::unexpected(
          util::IoError{util::IoErrorKind::NotFound, "font not found in registry: " + entry.name});
    }
    if (Status st = write_embedded_font_objects(w, entry, *font); !st) return st;
  }
  return util::Ok{};
}

// Repeats the name steps of ensure_font_resource, so any spelling accepted there finds the same
// entry here. The object number is valid as a reference before the object is written. A font not
// yet registered gives nullopt and is not added.
std::optional<NamedObject> font_resource_entry(const PdfWriter& w, std::string_view requested) {
  const auto it = w.fonts.find(normalize_font_key(canonical_font_name(w.font_registry.get(), requested)));
  if (it == w.fonts.end()) return std::nullopt;
  return NamedObject{it->second.resource_name, dictionary_object(it->second)};
}

// Lists the fonts of the whole writer and does not consult document_fonts, so fonts used only by
// other documents are included.
std::vector<NamedObject> font_resource_entries(const PdfWriter& w) {
  std::vector<NamedObject> out;
  out.reserve(w.fonts.size());
  for (const auto& [key, entry] : w.fonts) out.push_back({entry.resource_name, dictionary_object(entry)});
  return out;
}

}  // namespace qv::pdf
