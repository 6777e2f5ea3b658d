/*
 * Turns the fonts, XObjects, colour spaces and graphics states of a PDF resource dictionary into
 * tables keyed by resource name. The page loader walks the four sections in turn and hands each
 * font it does not find in the optional cache to the font loader, which fills in widths, code
 * mappings and the embedded program. Small helpers follow references and convert numbers, giving
 * an empty result for missing or malformed values so that callers can keep a default. The program
 * table and the cache belong to the caller and carry over between calls.
 */
#include "pdfread/fonts.h"

#include <algorithm>
#include <cmath>

#include "pdfread/color_space.h"
#include "pdfread/detail/text_util.h"
#include "pdfread/glyph_names.h"

namespace qv::pdfread {

namespace {

// A missing key and a value that cannot be resolved both give nothing, so callers treat a broken
// entry as an absent one.
std::optional<PdfObject> resolved_entry(PdfDocument& doc, const PdfObject& dict, std::string_view key) {
  auto v = doc.get(dict, key);
  if (!v) return std::nullopt;
  auto r = resolve_pdf_object(doc, *v);
  if (!r) return std::nullopt;
  return std::move(*r);
}

std::optional<std::vector<std::uint8_t>> stream_bytes(PdfDocument& doc, const PdfObject& object) {
  auto s = resolve_pdf_object(doc, object);
  if (!s || !s->is(PdfObjectKind::Stream)) return std::nullopt;
  auto data = doc.decoded_stream(*s);
  if (!data) return std::nullopt;
  return std::move(*data);
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Widths written per W array: ranges of 65536 CIDs repeat without limit in
// a hostile file, so the work is bounded; past it the array is not read on.
constexpr std::uint64_t kWidthBudget = std::uint64_t{1} << 22;

// Reads both forms of a W array into one map. For example, [10 [500 600] 20 22 700] sets 10 to
// 500, 11 to 600, and 20, 21 and 22 to 700. A CID named twice keeps the later width.
void read_w_array(PdfDocument& doc, const PdfObject& w, std::unordered_map<std::uint16_t, float>& widths) {
  const std::vector<PdfObject> items = doc.array_items(w);
  std::uint64_t budget = kWidthBudget;
  const std::size_t n = items.size();
  std::size_t i = 0;
  while (i < n && budget > 0) {
    const auto first = pdf_object_as_u16(doc, items[i]);
    if (!first) {
      ++i;
      continue;
    }
    if (i + 1 >= n) break;
    auto next = resolve_pdf_object(doc, items[i + 1]);
    if (next && next->is(PdfObjectKind::Array)) {
      const std::vector<PdfObject> ws = doc.array_items(*next);
      for (std::size_t j = 0; j < ws.size(); ++j) {
        const auto v = pdf_object_as_float(doc, ws[j]);
        // A bad width leaves its CID on the default but still takes up its position, so the widths
        // after it do not shift.
        if (!v) continue;
        if (j > 65535 || *first + j > 65535) break;
        widths[static_cast<std::uint16_t>(*first + j)] = std::max(*v, 0.0f);
      }
      i += 2;
      continue;
    }
    // If the second item is neither an array nor a CID, the step is one item, not three. That item
    // is then tried as a new start, which lets the loop find the next good group: in [5 /x 7
    // [400]] CID 7 still gets 400.
    const auto last = pdf_object_as_u16(doc, items[i + 1]);
    if (!last) {
      ++i;
      continue;
    }
    if (i + 2 >= n) break;
    if (const auto v = pdf_object_as_float(doc, items[i + 2])) {
      // The counter is 32 bits wide because a 16-bit one would wrap at 65535 and never pass a last
      // CID of 65535. The budget is shared by all ranges of the array, enough for 64 full ones. A
      // range whose last is below its first writes nothing.
      for (std::uint32_t c = *first; c <= *last && budget > 0; ++c, --budget) {
        widths[static_cast<std::uint16_t>(c)] = std::max(*v, 0.0f);
      }
    }
    i += 3;
  }
}

}  // namespace

util::Result<PdfObject, std::string> resolve_pdf_object(PdfDocument& doc, const PdfObject& object) {
  auto r = doc.resolve(object);
  if (!r) return util::unexpected("pdf raster error: " + r.error().message);
  return std::move(*r);
}

std::optional<float> pdf_object_as_float(PdfDocument& doc, const PdfObject& object) {
  auto r = resolve_pdf_object(doc, object);
  if (!r || !r->is_number()) return std::nullopt;
  const float v = r->number();
  // NaN must stop here: the std::max(v, 0) that callers apply would return it unchanged.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<std::uint16_t> pdf_object_as_u16(PdfDocument& doc, const PdfObject& object) {
  auto r = resolve_pdf_object(doc, object);
  if (!r) return std::nullopt;
  if (r->is(PdfObjectKind::Integer)) {
    if (r->integer() < 0 || r->integer() > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(r->integer());
  }
  if (r->is(PdfObjectKind::Real)) {
    const float v = r->real();
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    // The test comes before rounding, so -0.4 is refused, 12.5 becomes 13, and the cast always
    // fits.
    if (!(v >= 0.0f && v <= 65535.0f)) return std::nullopt;
    return static_cast<std::uint16_t>(std::round(v));
  }
  return std::nullopt;
}

// The steps depend on their order: slashes and quotes go first because the subset prefix is
// recognised only when the plus sign stands at index 6. ABCDEF+Arial becomes Arial, while AB+Arial
// stays whole.
std::string normalize_base_font_name(const std::string& raw) {
  std::string s = detail::utf8_lossy(raw);
  std::string_view v = detail::trim_white(s);
  while (!v.empty() && v.front() == '/') v.remove_prefix(1);
  for (char q : {'"', '\''}) {
    while (!v.empty() && v.front() == q) v.remove_prefix(1);
    while (!v.empty() && v.back() == q) v.remove_suffix(1);
  }
  const std::size_t plus = v.find('+');
  if (plus == 6 && std::all_of(v.begin(), v.begin() + 6, is_ascii_letter)) v.remove_prefix(7);
  return std::string(v);
}

// Tries the three keys in this order and takes the first stream that decodes to at least one byte;
// an unreadable or empty one passes on to the next key. A null result means that no embedded
// program was found.
FontProgram load_font_program(PdfDocument& doc, const PdfObject& descriptor) {
  auto d = resolve_pdf_object(doc, descriptor);
  if (!d || !d->is(PdfObjectKind::Dictionary)) return nullptr;
  for (const char* key : {"FontFile2", "FontFile3", "FontFile"}) {
    auto v = doc.get(*d, key);
    if (!v) continue;
    auto bytes = stream_bytes(doc, *v);
    if (bytes && !bytes->empty()) return std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  }
  return nullptr;
}

// Fails only when the font object itself cannot be resolved. Anything else that is wrong leaves
// the affected field at its default, and an object that is no dictionary gives a default PdfFont.
util::Result<PdfFont, std::string> load_pdf_font(PdfDocument& doc, const PdfObject& font_object) {
  auto resolved = resolve_pdf_object(doc, font_object);
  if (!resolved) return util::unexpected(resolved.error());
  PdfFont f;
  if (!resolved->is(PdfObjectKind::Dictionary)) return f;
  const PdfObject& dict = *resolved;

  if (auto bf = doc.get(dict, "BaseFont"); bf && bf->is(PdfObjectKind::Name)) {
    f.base_font = normalize_base_font_name(bf->bytes());
  }
  if (auto tu = doc.get(dict, "ToUnicode")) {
    if (auto bytes = stream_bytes(doc, *tu)) f.to_unicode = parse_to_unicode_cmap(*bytes);
  }
  const auto subtype = doc.get(dict, "Subtype");
  const bool type0 = subtype && subtype->is_name("Type0");
  std::optional<PdfObject> descendant;
  // A Type0 font keeps its descriptor, widths and glyph map in its descendant, so only the first
  // item of DescendantFonts is used. Without a usable one, the font has no program and every width
  // is the default.
  if (type0) {
    if (auto df = resolved_entry(doc, dict, "DescendantFonts"); df && df->is(PdfObjectKind::Array)) {
      auto items = doc.array_items(*df);
      if (!items.empty()) {
        if (auto first = resolve_pdf_object(doc, items[0]); first && first->is(PdfObjectKind::Dictionary)) {
          descendant = std::move(*first);
        }
      }
    }
    if (descendant) {
      if (auto fd = doc.get(*descendant, "FontDescriptor")) f.program = load_font_program(doc, *fd);
    }
  } else if (auto fd = doc.get(dict, "FontDescriptor")) {
    f.program = load_font_program(doc, *fd);
  }

  if (type0) {
    const auto enc = resolved_entry(doc, dict, "Encoding");
    if (enc && (enc->is_name("Identity-H") || enc->is_name("Identity-V"))) {
      f.two_byte = true;
    } else {
      // With any other encoding the code length is inferred from the ToUnicode map: a code above
      // 255 cannot come from a single byte. This needs to_unicode to be filled in already; an
      // empty map gives one-byte codes.
      f.two_byte = std::any_of(f.to_unicode.begin(), f.to_unicode.end(), [](const auto& e) { return e.first > 255; });
    }
    f.default_width = 1000.0f;
    if (descendant) {
      if (auto dw = doc.get(*descendant, "DW")) {
        if (auto v = pdf_object_as_float(doc, *dw)) f.default_width = std::max(*v, 0.0f);
      }
      if (auto w = resolved_entry(doc, *descendant, "W"); w && w->is(PdfObjectKind::Array)) {
        read_w_array(doc, *w, f.widths);
      }
      if (auto map = resolved_entry(doc, *descendant, "CIDToGIDMap")) {
        if (map->is_name("Identity")) {
          f.cid_to_gid = CidToGidMap{CidToGidMap::Kind::Identity, {}};
        } else if (map->is(PdfObjectKind::Stream)) {
          if (auto bytes = doc.decoded_stream(*map); bytes && bytes->size() >= 2) {
            CidToGidMap table{CidToGidMap::Kind::Table, {}};
            table.table.reserve(bytes->size() / 2);
            // Each glyph id is two bytes, high byte first: 00 05 01 02 gives glyph 5 for CID 0 and
            // 258 for CID 1. An odd last byte is ignored.
            for (std::size_t i = 0; i + 1 < bytes->size(); i += 2) {
              table.table.push_back(static_cast<std::uint16_t>(((*bytes)[i] << 8) | (*bytes)[i + 1]));
            }
            f.cid_to_gid = std::move(table);
          }
        }
      }
    }
    // Everything below concerns simple fonts, whose codes index Widths and Differences directly.
    return f;
  }

  f.default_width = 500.0f;
  if (auto fd = resolved_entry(doc, dict, "FontDescriptor"); fd && fd->is(PdfObjectKind::Dictionary)) {
    if (auto mw = doc.get(*fd, "MissingWidth")) {
      if (auto v = pdf_object_as_float(doc, *mw)) f.default_width = std::max(*v, 0.0f);
    }
  }
  std::uint32_t first_char = 0;
  if (auto fc = doc.get(dict, "FirstChar")) first_char = pdf_object_as_u16(doc, *fc).value_or(0);
  if (auto w = resolved_entry(doc, dict, "Widths"); w && w->is(PdfObjectKind::Array)) {
    const auto items = doc.array_items(*w);
    // Item i belongs to code first_char + i: with FirstChar 32, the second item is the width of
    // code 33. An item that is no number leaves its code on the default width.
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 65535 || first_char + i > 65535) break;
      if (auto v = pdf_object_as_float(doc, items[i])) {
        f.widths[static_cast<std::uint16_t>(first_char + i)] = std::max(*v, 0.0f);
      }
    }
  }
  if (auto enc = resolved_entry(doc, dict, "Encoding")) {
    if (enc->is_name("WinAnsiEncoding")) {
      f.win_ansi = true;
    } else if (enc->is(PdfObjectKind::Dictionary)) {
      if (auto base = resolved_entry(doc, *enc, "BaseEncoding"); base && base->is_name("WinAnsiEncoding")) {
        f.win_ansi = true;
      }
      if (auto diffs = resolved_entry(doc, *enc, "Differences"); diffs && diffs->is(PdfObjectKind::Array)) {
        // A number sets the current code and each name takes that code and moves it on by one: [65
        // /A /B 97 /a] maps 65, 66 and 97. An unknown name still advances the code, or the names
        // after it would land one too low.
        std::uint32_t code = 0;
        for (const PdfObject& e : doc.array_items(*diffs)) {
          if (auto c = pdf_object_as_u16(doc, e)) {
            code = *c;
            continue;
          }
          auto r = resolve_pdf_object(doc, e);
          if (!r || !r->is(PdfObjectKind::Name)) continue;
          // The map's key is one byte, so without this test code 256 would overwrite the entry for
          // 0.
          if (code <= 255) {
            if (auto text = glyph_name_to_unicode(r->bytes())) f.differences[static_cast<std::uint8_t>(code)] = *text;
          }
          if (code < 65535) ++code;
        }
      }
    }
  }
  return f;
}

util::Result<PdfPageResources, std::string> load_pdf_page_resources(PdfDocument& doc, const PdfObject& resources,
                                                                     FontProgramTable& programs,
                                                                     PdfFontCache* loaded_fonts) {
  PdfPageResources out;
  auto res = resolve_pdf_object(doc, resources);
  if (!res) return util::unexpected(res.error());
  if (!res->is(PdfObjectKind::Dictionary)) return out;
  // Separates three outcomes: an unresolvable section is an error that ends the load, a missing or
  // non-dictionary one is an empty optional to be skipped, and otherwise the dictionary is
  // returned.
  auto section = [&](std::string_view key) -> util::Result<std::optional<PdfObject>, std::string> {
    auto v = doc.get(*res, key);
    if (!v) return std::optional<PdfObject>{};
    auto r = resolve_pdf_object(doc, *v);
    if (!r) return util::unexpected(r.error());
    if (!r->is(PdfObjectKind::Dictionary)) return std::optional<PdfObject>{};
    return std::optional<PdfObject>{std::move(*r)};
  };
  auto fonts = section("Font");
  if (!fonts) return util::unexpected(fonts.error());
  if (*fonts) {
    for (auto& [key, value] : doc.entries(**fonts)) {
      if (loaded_fonts != nullptr && value.is(PdfObjectKind::Reference)) {
        // A hit does not touch the program table, because the load that filled the cache entry
        // already offered its program. Pass the same table along with a cache that is kept between
        // pages.
        if (auto hit = loaded_fonts->find(value.reference()); hit != loaded_fonts->end()) {
          out.fonts.insert_or_assign(detail::utf8_lossy(key), hit->second.clone());
          continue;
        }
      }
      auto font = load_pdf_font(doc, value);
      if (!font) return util::unexpected(font.error());
      if (font->program && !programs.contains(font->base_font)) programs.emplace(font->base_font, font->program);
      // Only indirect fonts have an object id to be cached under. The clone has to be taken before
      // the next line moves the font away.
      if (loaded_fonts != nullptr && value.is(PdfObjectKind::Reference)) loaded_fonts->emplace(value.reference(), font->clone());
      out.fonts.insert_or_assign(detail::utf8_lossy(key), std::move(*font));
    }
  }
  auto xobjects = section("XObject");
  if (!xobjects) return util::unexpected(xobjects.error());
  if (*xobjects) {
    for (auto& [key, value] : doc.entries(**xobjects)) {
      // Only the object id is kept and nothing is loaded here; an XObject that is not a reference
      // is left out.
      if (value.is(PdfObjectKind::Reference)) out.xobjects.insert_or_assign(detail::utf8_lossy(key), value.reference());
    }
  }
  auto spaces = section("ColorSpace");
  if (!spaces) return util::unexpected(spaces.error());
  if (*spaces) {
    for (auto& [key, value] : doc.entries(**spaces)) {
      if (auto cs = parse_pdf_color_space(doc, value)) out.color_spaces.insert_or_assign(detail::utf8_lossy(key), std::move(*cs));
    }
  }
  auto gstates = section("ExtGState");
  if (!gstates) return util::unexpected(gstates.error());
  if (*gstates) {
    for (auto& [key, value] : doc.entries(**gstates)) {
      auto g = resolve_pdf_object(doc, value);
      if (!g) return util::unexpected(g.error());
      if (!g->is(PdfObjectKind::Dictionary)) continue;
      auto alpha = [&](std::string_view k) {
        auto a = doc.get(*g, k);
        // A missing, non-numeric or non-finite alpha counts as 1, fully opaque. The finite test
        // matters because std::clamp would let NaN through; 1.5 is clamped to 1.
        const float v = a && a->is_number() && std::isfinite(a->number()) ? a->number() : 1.0f;
        return std::clamp(v, 0.0f, 1.0f);
      };
      out.ext_g_states.insert_or_assign(detail::utf8_lossy(key), std::make_pair(alpha("ca"), alpha("CA")));
    }
  }
  return out;
}

}  // namespace qv::pdfread
