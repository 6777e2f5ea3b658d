/*
 * Chooses the fonts for a run of text and derives the measures that depend on that choice. Each
 * requested family is first turned into the name of its bold or slanted variant, then checked
 * against the registry and the standard fonts; the first name to survive becomes the primary and
 * later ones the fallbacks. The unit sizes, the resolved chain and the baseline build on this
 * selection, so they agree with the font the text is drawn in. Names travel as shared strings, and
 * an unchanged name is passed on as the same string.
 */
#include "layout/paragraph/font_selection.h"

#include <array>
#include <initializer_list>
#include <tuple>

#include "font/standard_fonts.h"

namespace qv::layout {
namespace {

// The ranking in resolve_font_variant repeats this limit of 600 for registered faces; the two must
// change together.
bool is_bold(std::uint16_t weight) { return weight >= 600; }

bool is_italic(style::FontStyleValue s) {
  return s.kind == style::FontStyleValue::Kind::Italic || s.kind == style::FontStyleValue::Kind::Oblique;
}

// The fixed variants, made once: every bold Helvetica shares one string.
struct StandardVariants {
  SharedString bold, bold_italic, italic;
};

// Expects a key already normalised by normalize_font_key. Returns null for other names, including
// ones that already name a variant such as Helvetica-Bold. The results are static, so the pointer
// stays valid.
const StandardVariants* standard_variants(std::string_view key) {
  static const StandardVariants courier{style::make_shared_string("Courier-Bold"),
                                        style::make_shared_string("Courier-BoldOblique"),
                                        style::make_shared_string("Courier-Oblique")};
  static const StandardVariants helvetica{style::make_shared_string("Helvetica-Bold"),
                                          style::make_shared_string("Helvetica-BoldOblique"),
                                          style::make_shared_string("Helvetica-Oblique")};
  static const StandardVariants times{style::make_shared_string("Times-Bold"),
                                      style::make_shared_string("Times-BoldItalic"),
                                      style::make_shared_string("Times-Italic")};
  if (key == "courier") return &courier;
  if (key == "helvetica") return &helvetica;
  if (key == "times-roman") return &times;
  return nullptr;
}

// Within each list the order is the preference: a family registered with both " Bold" and "
// SemiBold" gives the bold one.
constexpr std::array<std::string_view, 4> kBoldItalicSuffixes = {" Bold Italic", " BoldItalic", "-BoldItalic",
                                                                 " Italic Bold"};
constexpr std::array<std::string_view, 4> kBoldSuffixes = {" Bold", " SemiBold", " Semibold", "-Bold"};
constexpr std::array<std::string_view, 3> kItalicSuffixes = {" Italic", " Oblique", "-Italic"};

const SharedString& standard_family(font::FontClass font_class) {
  static const SharedString times = style::make_shared_string("Times-Roman");
  static const SharedString courier = style::make_shared_string("Courier");
  switch (font_class) {
    case font::FontClass::Serif: return times;
    case font::FontClass::Mono: return courier;
    case font::FontClass::Sans: break;
  }
  return style::helvetica_name();
}

bool usable(const font::FontRegistry& registry, const std::string& name) {
  return registry.get(name) != nullptr || is_base14_font_name(name);
}

}  // namespace

// The table holds lower-case keys, so the name is normalised before it is compared.
bool is_base14_font_name(std::string_view name) {
  static constexpr std::array<std::string_view, 14> kNames = {
      "courier",   "courier-bold", "courier-oblique",  "courier-boldoblique",  "helvetica",
      "helvetica-bold", "helvetica-oblique", "helvetica-boldoblique", "times-roman", "times-bold",
      "times-italic", "times-bolditalic", "symbol", "zapfdingbats"};
  const std::string key = font::normalize_font_key(name);
  for (std::string_view n : kNames) {
    if (n == key) return true;
  }
  return false;
}

// Tries the fixed standard variants, then an exact registered face, then the variant suffixes
// against the family's grouped faces. A null name is looked up as Helvetica, but the paths that
// return the name unchanged return the null; the callers here substitute Helvetica or skip nulls
// beforehand.
SharedString resolve_font_variant(const font::FontRegistry* registry, const SharedString& name,
                                  std::uint16_t weight, style::FontStyleValue font_style) {
  const bool bold = is_bold(weight);
  const bool italic = is_italic(font_style);
  const std::string& n = name ? *name : *style::helvetica_name();
  // This comes before any registry lookup, so Helvetica at weight 700 in italic is
  // Helvetica-BoldOblique whatever is registered.
  if (const StandardVariants* fixed = standard_variants(font::normalize_font_key(n))) {
    if (!bold && !italic) return name;
    if (bold && italic) return fixed->bold_italic;
    return bold ? fixed->bold : fixed->italic;
  }
  if (registry == nullptr) return name;
  // The usual request: a face registered under the name in exactly the
  // weight and slant asked for.
  if (const font::RegisteredFont* direct = registry->get(n); direct != nullptr && !bold) {
    // The registry's weight and slant queries take an index, which is the distance of the face
    // from the start of fonts(). This relies on get returning a pointer into that same array.
    const auto index = static_cast<std::size_t>(direct - registry->fonts().data());
    if (registry->font_weight(index) == weight && registry->font_italic(index) == italic) return name;
  }
  // Shared by the lambdas below: after a successful try it holds the name that was found, and the
  // next try overwrites it.
  std::string candidate;
  // With want null any registered face will do; otherwise the name has to lead to exactly that
  // face.
  const auto try_suffixes = [&](auto const& suffixes, const font::RegisteredFont* want) -> bool {
    for (std::string_view suffix : suffixes) {
      candidate.assign(n).append(suffix);
      const font::RegisteredFont* found = registry->get(candidate);
      if (found != nullptr && (want == nullptr || found == want)) return true;
    }
    return false;
  };
  // A bold slanted request settles for a bold name, then for a slanted one, when no name carries
  // both.
  const auto try_variant_suffixes = [&](const font::RegisteredFont* want) {
    if (bold && italic) {
      return try_suffixes(kBoldItalicSuffixes, want) || try_suffixes(kBoldSuffixes, want) ||
             try_suffixes(kItalicSuffixes, want);
    }
    if (bold) return try_suffixes(kBoldSuffixes, want);
    return italic && try_suffixes(kItalicSuffixes, want);
  };
  // The variant names of the family (" Bold", " Italic", ...), as fonts
  // that carry the style in their family name are found.
  std::optional<std::string> suffixed;
  std::optional<std::size_t> suffixed_face;
  if ((bold || italic) && try_variant_suffixes(nullptr)) {
    // Copied, not moved or referenced, because the second round of suffixes further down reuses
    // candidate.
    suffixed = candidate;
    suffixed_face = static_cast<std::size_t>(registry->get(candidate) - registry->fonts().data());
  }
  // The faces grouped under the family's typographic name: the one font
  // matching picks. It wins over the variant name only when it answers the
  // request better; a bold slanted request ranks boldness before slant, as
  // the variant names always did.
  const auto rank = [&](std::size_t face) {
    // The tuple compares from left to right and the smaller one is better. For 700 italic, an
    // upright 700 face has not_bold false and so beats a slanted 400 face, although its slant is
    // off.
    const bool slant_off = registry->font_italic(face) != italic;
    const int weight_rank = font::weight_match_rank(weight, registry->font_weight(face));
    const bool not_bold = bold && italic && registry->font_weight(face) < 600;
    return std::tuple{not_bold, slant_off, weight_rank};
  };
  std::optional<std::size_t> face = registry->match_family_face(n, weight, italic);
  if (face && bold && italic) {
    // The first match may be a slanted face that is not bold, so the upright match is ranked
    // against it.
    if (const auto upright = registry->match_family_face(n, weight, false); upright && rank(*upright) < rank(*face)) {
      face = upright;
    }
  }
  // The comparison is strict, so on a tie the suffixed name stays. Without a suffixed name the
  // family face is taken whatever its rank.
  if (face && (!suffixed_face || rank(*face) < rank(*suffixed_face))) {
    const font::RegisteredFont* want = &registry->fonts()[*face];
    if (registry->get(n) == want) return name;
    // The search runs again with the chosen face as target, since an earlier suffix may lead to
    // another face. If no suffix leads to it, its own registered name is used.
    if (try_variant_suffixes(want)) return style::make_shared_string(std::move(candidate));
    return style::make_shared_string(want->name);
  }
  return suffixed ? style::make_shared_string(std::move(*suffixed)) : name;
}

// Null names are skipped, so the result can be shorter than the style's list, but it holds no
// nulls and keeps the order.
std::vector<SharedString> collect_font_candidates(const font::FontRegistry* registry,
                                                  const style::TextStyle& style) {
  std::vector<SharedString> out;
  out.reserve(style.fallback_font_names.size());
  for (const SharedString& name : style.fallback_font_names) {
    if (!name) continue;
    out.push_back(resolve_font_variant(registry, name, style.font_weight, style.font_style));
  }
  return out;
}

RunFonts select_run_font(const font::FontRegistry* registry, const style::TextStyle& style) {
  const SharedString& requested = style.font_name ? style.font_name : style::helvetica_name();
  SharedString primary = resolve_font_variant(registry, requested, style.font_weight, style.font_style);
  std::vector<SharedString> fallbacks = collect_font_candidates(registry, style);
  // The names cannot be checked without a registry, so the requested family stays primary even if
  // it is not a standard font.
  if (registry == nullptr) return RunFonts{std::move(primary), std::move(fallbacks)};

  RunFonts out;
  // Whichever name is kept first becomes the primary, so a fallback moves up when the requested
  // family is dropped.
  const auto keep = [&](SharedString name) {
    if (!usable(*registry, *name)) {
      // A common family the registry does not hold stands for its class:
      // Courier New is drawn in Courier (or what stands in for it), not in
      // the sans face the list ends with.
      const std::optional<font::FontClass> font_class = font::font_class_of_family(*name);
      if (!font_class) return;
      // standard_family gives the regular name, so the weight and style are applied again: an
      // unregistered Courier New in bold becomes Courier-Bold. The result is a standard name and
      // needs no second check.
      name = resolve_font_variant(registry, standard_family(*font_class), style.font_weight, style.font_style);
    }
    if (!out.primary) {
      out.primary = std::move(name);
    } else {
      out.fallbacks.push_back(std::move(name));
    }
  };
  // The requested family has to go first, as the order of these calls decides the primary.
  keep(std::move(primary));
  for (SharedString& name : fallbacks) keep(std::move(name));
  // Nothing usable: Helvetica in the requested weight and style, as a list
  // ending in sans-serif would give.
  if (!out.primary) {
    out.primary = resolve_font_variant(registry, style::helvetica_name(), style.font_weight, style.font_style);
  }
  return out;
}

style::FontUnitSizes font_unit_sizes(const font::FontRegistry* registry, const style::TextStyle& style) {
  style::FontUnitSizes out;
  const SharedString primary = select_run_font(registry, style).primary;
  if (!primary) return out;
  // A registered face takes precedence over a standard font of the same name. A metric it lacks
  // keeps the default in out and is not looked up in the standard tables.
  if (const font::RegisteredFont* face = registry != nullptr ? registry->get(*primary) : nullptr) {
    const font::FontMetrics& m = face->metrics();
    if (m.x_height > 0) out.ex = static_cast<float>(m.x_height) / 1000.0f;
    // The widths start at character 32, the space, so "0" (48) is at index 16.
    if (const std::uint16_t zero = m.widths['0' - 32]; zero > 0) out.ch = static_cast<float>(zero) / 1000.0f;
    return out;
  }
  if (const auto standard = font::standard_font(*primary)) {
    // The x-heights of the standard faces' metric files, in thousandths.
    using F = font::StandardFont;
    switch (*standard) {
      case F::Courier:
      case F::CourierOblique: out.ex = 0.426f; break;
      case F::CourierBold:
      case F::CourierBoldOblique: out.ex = 0.439f; break;
      case F::Helvetica:
      case F::HelveticaOblique: out.ex = 0.523f; break;
      case F::HelveticaBold:
      case F::HelveticaBoldOblique: out.ex = 0.532f; break;
      case F::TimesRoman: out.ex = 0.448f; break;
      case F::TimesBold: out.ex = 0.461f; break;
      case F::TimesItalic: out.ex = 0.441f; break;
      case F::TimesBoldItalic: out.ex = 0.462f; break;
      case F::Symbol:
      case F::ZapfDingbats: break;
    }
    // Thousandths become a fraction of the font size: the 556 of Helvetica gives 0.556, or 5.56 pt
    // at 10 pt.
    if (const std::int32_t zero = font::standard_advance(*standard, U'0'); zero > 0) {
      out.ch = static_cast<float>(zero) / 1000.0f;
    }
  }
  return out;
}

ResolvedRunFonts resolve_run_fonts(const font::FontRegistry* registry, const style::TextStyle& style) {
  ResolvedRunFonts out{select_run_font(registry, style), {}, {}, nullptr, std::nullopt};
  out.fallback_names.reserve(out.fonts.fallbacks.size());
  // Dereferencing is fine here because select_run_font puts no null names among the fallbacks.
  for (const SharedString& name : out.fonts.fallbacks) out.fallback_names.push_back(*name);
  if (registry != nullptr) {
    out.chain = registry->make_chain(out.fonts.primary, out.fonts.fallbacks, style.font_weight,
                                     is_italic(style.font_style));
  }
  return out;
}

bool needs_fallback_runs(const font::FontRegistry& registry, const ResolvedRunFonts& fonts, std::string_view text) {
  // The chain is empty without a registry, and then the text stays one run.
  if (fonts.chain.names.empty()) return false;
  return !registry.primary_draws_all(fonts.chain, text);
}

void record_font_resolution(canvas::Canvas& canvas, const font::FontRegistry* registry,
                            std::string_view requested, std::string_view run_font,
                            std::string_view primary) {
  if (requested == run_font && run_font == primary) return;
  canvas.meta_str(kFontRequestedNameKey, requested);
  // A request counts as usable if it is itself the primary, is registered, or is a standard name.
  // Helvetica drawn in a primary of Helvetica-Bold is thus "variant_resolution", while an unknown
  // family drawn in a Helvetica primary is "unregistered_primary_fallback".
  const bool request_usable = requested == primary ||
                              (registry != nullptr && registry->get(requested) != nullptr) ||
                              is_base14_font_name(requested);
  const bool in_primary = run_font == primary;
  std::string_view reason;
  if (request_usable) {
    reason = in_primary ? "variant_resolution" : "glyph_fallback";
  } else {
    reason = in_primary ? "unregistered_primary_fallback" : "unregistered_primary_glyph_fallback";
  }
  canvas.meta_str(kFontFallbackReasonKey, reason);
}

}  // namespace qv::layout

namespace qv::layout {

// Passing null for fonts makes this resolve them from the style on each call, so a caller that
// already holds them should hand them in.
canvas::Pt line_baseline(const font::FontRegistry* registry, const ResolvedRunFonts* fonts,
                         const style::TextStyle& style, canvas::Pt line_height) {
  using canvas::Pt;
  if (registry == nullptr) return style.font_size;
  // The font the text is drawn in: a family name alone (the default
  // included) may name no registered face.
  ResolvedRunFonts local;
  // The local record is declared outside this block because fonts points to it until the metrics
  // are read.
  if (fonts == nullptr) {
    local = resolve_run_fonts(registry, style);
    fonts = &local;
  }
  const std::string& name = fonts->fonts.primary ? *fonts->fonts.primary
                            : style.font_name    ? *style.font_name
                                                 : *style::helvetica_name();
  const font::RegisteredFont* font = registry->get(name);
  const std::int32_t ascender = font != nullptr ? font->metrics().ascender : 718;
  const std::int32_t descender = font != nullptr ? font->metrics().descender : -207;
  // A descender is normally negative, so it is negated to a depth; values of the wrong sign count
  // as zero. Helvetica at 10 pt gives an ascent of 7.18 pt and a descent of 2.07 pt.
  const Pt ascent = style.font_size.mul_div(std::max<std::int32_t>(ascender, 0), 1000);
  const Pt descent = style.font_size.mul_div(std::max<std::int32_t>(-descender, 0), 1000);
  // Half the leading, rounded down to a thousandth of a point.
  const __int128 leading = __int128{line_height.to_milli()} - ascent.add(descent).to_milli();
  // Integer division cuts towards zero, so negative leading needs its own form to round down: -1
  // gives -1, and -250 gives -125. With the 10 pt figures above and a 12 pt line, leading is 2750,
  // half is 1375 and the baseline lies 8.555 pt down.
  const __int128 half = leading >= 0 ? leading / 2 : -((1 - leading) / 2);
  return ascent.add(Pt::from_milli(static_cast<std::int64_t>(half)));
}

}  // namespace qv::layout
