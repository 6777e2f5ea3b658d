#include "layout/paragraph/font_selection.h"

#include <array>
#include <initializer_list>

#include "font/standard_fonts.h"
#include "util/utf8.h"

namespace qv::layout {
namespace {

bool is_bold(std::uint16_t weight) { return weight >= 600; }

bool is_italic(style::FontStyleValue s) {
  return s.kind == style::FontStyleValue::Kind::Italic || s.kind == style::FontStyleValue::Kind::Oblique;
}

// The fixed variants, made once: every bold Helvetica shares one string.
struct StandardVariants {
  SharedString bold, bold_italic, italic;
};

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

constexpr std::array<std::string_view, 4> kBoldItalicSuffixes = {" Bold Italic", " BoldItalic", "-BoldItalic",
                                                                 " Italic Bold"};
constexpr std::array<std::string_view, 4> kBoldSuffixes = {" Bold", " SemiBold", " Semibold", "-Bold"};
constexpr std::array<std::string_view, 3> kItalicSuffixes = {" Italic", " Oblique", "-Italic"};

bool usable(const font::FontRegistry& registry, const std::string& name) {
  return registry.get(name) != nullptr || is_base14_font_name(name);
}

}  // namespace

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

SharedString resolve_font_variant(const font::FontRegistry* registry, const SharedString& name,
                                  std::uint16_t weight, style::FontStyleValue font_style) {
  const bool bold = is_bold(weight);
  const bool italic = is_italic(font_style);
  if (!bold && !italic) return name;
  const std::string& n = name ? *name : *style::helvetica_name();
  if (const StandardVariants* fixed = standard_variants(font::normalize_font_key(n))) {
    if (bold && italic) return fixed->bold_italic;
    return bold ? fixed->bold : fixed->italic;
  }
  if (registry == nullptr) return name;
  std::string candidate;
  const auto try_suffixes = [&](auto const& suffixes) -> bool {
    for (std::string_view suffix : suffixes) {
      candidate.assign(n).append(suffix);
      if (registry->get(candidate) != nullptr) return true;
    }
    return false;
  };
  bool found = false;
  if (bold && italic) {
    found = try_suffixes(kBoldItalicSuffixes) || try_suffixes(kBoldSuffixes) || try_suffixes(kItalicSuffixes);
  } else if (bold) {
    found = try_suffixes(kBoldSuffixes);
  } else {
    found = try_suffixes(kItalicSuffixes);
  }
  return found ? style::make_shared_string(std::move(candidate)) : name;
}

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
  if (registry == nullptr) return RunFonts{std::move(primary), std::move(fallbacks)};

  RunFonts out;
  const auto keep = [&](SharedString name) {
    if (!usable(*registry, *name)) return;
    if (!out.primary) {
      out.primary = std::move(name);
    } else {
      out.fallbacks.push_back(std::move(name));
    }
  };
  keep(std::move(primary));
  for (SharedString& name : fallbacks) keep(std::move(name));
  // Nothing usable: Helvetica in the requested weight and style, as a list
  // ending in sans-serif would give.
  if (!out.primary) {
    out.primary = resolve_font_variant(registry, style::helvetica_name(), style.font_weight, style.font_style);
  }
  return out;
}

ResolvedRunFonts resolve_run_fonts(const font::FontRegistry* registry, const style::TextStyle& style) {
  ResolvedRunFonts out{select_run_font(registry, style), {}};
  out.fallback_names.reserve(out.fonts.fallbacks.size());
  for (const SharedString& name : out.fonts.fallbacks) out.fallback_names.push_back(*name);
  out.standard_primary = registry != nullptr && registry->get(*out.fonts.primary) == nullptr &&
                         font::standard_font(*out.fonts.primary).has_value();
  return out;
}

bool needs_fallback_runs(const ResolvedRunFonts& fonts, std::string_view text) {
  if (!fonts.fallback_names.empty()) return true;
  if (!fonts.standard_primary) return false;
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const util::Utf8Char c = util::decode_utf8(text, pos);
    if (!font::winansi_byte(c.code)) return true;
    pos += c.length;
  }
  return false;
}

void record_font_resolution(canvas::Canvas& canvas, const font::FontRegistry* registry,
                            std::string_view requested, std::string_view run_font,
                            std::string_view primary) {
  if (requested == run_font && run_font == primary) return;
  canvas.meta_str(kFontRequestedNameKey, requested);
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
