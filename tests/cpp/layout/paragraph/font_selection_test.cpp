/*
 * Checks the way from a requested family, weight and style to the font names used for drawing.
 * resolve_font_variant turns one name into its bold or italic face, select_run_font applies that
 * to a style's primary and fallback names and drops the unusable ones, and record_font_resolution
 * notes on the canvas why a run left the requested font. The tests are tables of cases, many of
 * them run with and without a registry, because without one a name cannot be checked and is kept.
 */
#include "layout/paragraph/font_selection.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "paragraph_support.h"

namespace qv::layout {
namespace {

using style::FontStyleValue;

FontStyleValue italic() { return FontStyleValue{FontStyleValue::Kind::Italic, 0}; }
// Oblique asks for the same faces as italic: Times-Roman at 900 becomes Times-BoldItalic with this
// style, although the face is named Italic.
FontStyleValue oblique() { return FontStyleValue{FontStyleValue::Kind::Oblique, 1200}; }

// Copies the strings out of their shared handles, so that lists compare by text.
std::vector<std::string> names(const std::vector<SharedString>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(*s);
  return out;
}

// An empty registry must give the same answers as no registry, so each case runs both ways. Bold
// starts at weight 600: 599 still gives plain Helvetica. The lookup ignores case, surrounding
// spaces and quotes, and the result has the standard spelling, so "helvetica" at 800 italic
// becomes Helvetica-BoldOblique.
TEST(FontVariant, StandardFamiliesWithAndWithoutRegistry) {
  const font::FontRegistry empty;
  struct Case {
    std::string name;
    std::uint16_t weight;
    FontStyleValue style;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Helvetica", 700, FontStyleValue::normal(), "Helvetica-Bold"},
      {"Helvetica", 600, FontStyleValue::normal(), "Helvetica-Bold"},
      {"Helvetica", 599, FontStyleValue::normal(), "Helvetica"},
      {"Helvetica", 400, oblique(), "Helvetica-Oblique"},
      {"helvetica", 800, italic(), "Helvetica-BoldOblique"},
      {"'Times-Roman'", 400, italic(), "Times-Italic"},
      {"  TIMES-ROMAN  ", 700, FontStyleValue::normal(), "Times-Bold"},
      {"\"Times-Roman\"", 900, oblique(), "Times-BoldItalic"},
      {"Courier", 700, italic(), "Courier-BoldOblique"},
      {"Courier", 400, italic(), "Courier-Oblique"},
      // Not a standard family: unchanged without a matching registered face.
      {"Times", 400, italic(), "Times"},
      {"Symbol", 700, FontStyleValue::normal(), "Symbol"},
  };
  for (const Case& c : cases) {
    const SharedString name = style::make_shared_string(c.name);
    EXPECT_EQ(*resolve_font_variant(nullptr, name, c.weight, c.style), c.expected) << c.name;
    EXPECT_EQ(*resolve_font_variant(&empty, name, c.weight, c.style), c.expected) << c.name << " (registry)";
  }
  // Nothing asked for: the very same shared string.
  const SharedString plain = style::make_shared_string("Anything");
  EXPECT_EQ(resolve_font_variant(&empty, plain, 400, FontStyleValue::normal()), plain);
}

// For a family that is not standard, a variant is the requested name plus a suffix, taken when the
// registry holds such a face. The order of the suffixes decides: Bold wins over SemiBold, and a
// bold italic request with no face for both takes Bold before Italic. The answer keeps the
// spelling of the request, so "qv para" gives "qv para Bold".
TEST(FontVariant, RegistrySuffixes) {
  QV_REQUIRE_FIXTURE_FONTS();
  struct Case {
    const char* name;
    std::vector<std::string> fonts;
    std::string family;
    std::uint16_t weight;
    FontStyleValue style;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"SemiBold when no Bold", {"qv_para.ttf", "qv_para_semibold.ttf"}, "Qv Para", 700, FontStyleValue::normal(),
       "Qv Para SemiBold"},
      {"Bold comes first", {"qv_para.ttf", "qv_para_semibold.ttf", "qv_para_bold.ttf"}, "Qv Para", 700,
       FontStyleValue::normal(), "Qv Para Bold"},
      {"italic", {"qv_para.ttf", "qv_para_italic.ttf"}, "Qv Para", 400, italic(), "Qv Para Italic"},
      {"oblique picks the italic list", {"qv_para.ttf", "qv_para_italic.ttf"}, "Qv Para", 400, oblique(),
       "Qv Para Italic"},
      {"bold-italic falls to bold", {"qv_para_bold.ttf", "qv_para_italic.ttf"}, "Qv Para", 700, italic(),
       "Qv Para Bold"},
      {"bold-italic falls to italic", {"qv_para.ttf", "qv_para_italic.ttf"}, "Qv Para", 700, italic(),
       "Qv Para Italic"},
      {"candidate spelled as requested", {"qv_para_bold.ttf"}, "qv para", 700, FontStyleValue::normal(),
       "qv para Bold"},
      {"no variant registered", {"qv_para.ttf"}, "Qv Para", 700, italic(), "Qv Para"},
  };
  for (const Case& c : cases) {
    const auto registry = test::registry_of(c.fonts);
    const SharedString family = style::make_shared_string(c.family);
    EXPECT_EQ(*resolve_font_variant(registry.get(), family, c.weight, c.style), c.expected) << c.name;
    // With no registry there is nothing to look a suffix up in, so the family comes back as it was
    // asked for, whatever the weight and style.
    EXPECT_EQ(*resolve_font_variant(nullptr, family, c.weight, c.style), c.family) << c.name << " (no registry)";
  }
}

// The first fourteen names are the complete set in mixed case; the last shows that outer spaces
// and quotes are ignored.
TEST(FontSelection, Base14Names) {
  for (const char* n : {"Courier", "courier-bold", "Courier-Oblique", "COURIER-BOLDOBLIQUE", "Helvetica",
                        "Helvetica-Bold", "helvetica-oblique", "Helvetica-BoldOblique", "Times-Roman", "Times-Bold",
                        "Times-Italic", "Times-BoldItalic", "Symbol", "ZapfDingbats", " 'Symbol' "}) {
    EXPECT_TRUE(is_base14_font_name(n)) << n;
  }
  // Near misses: a bare "Times" is not enough, and a space does not stand for the hyphen.
  for (const char* n : {"Times", "Arial", "Helvetica Bold", "", "Zapf Dingbats"}) EXPECT_FALSE(is_base14_font_name(n)) << n;
}

TEST(FontSelection, SelectRunFont) {
  QV_REQUIRE_FIXTURE_FONTS();
  const auto registry = test::registry_of({"qv_para.ttf", "qv_para_bold.ttf", "qv_greek.ttf"});
  // The weight applies to the primary and the fallbacks alike, so one bold style can change
  // several names.
  const auto style_of = [](std::string primary, std::vector<std::string> more, std::uint16_t weight = 400) {
    style::TextStyle s;
    s.font_name = style::make_shared_string(std::move(primary));
    for (auto& m : more) s.fallback_font_names.push_back(style::make_shared_string(std::move(m)));
    s.font_weight = weight;
    return s;
  };
  struct Case {
    const char* name;
    style::TextStyle style;
    bool with_registry;
    std::string primary;
    std::vector<std::string> fallbacks;
  };
  // With a registry, names that are neither registered, standard nor a known alias drop out, and
  // the first one left becomes the primary: from Nowhere, Qv Greek, Missing, Courier remain Qv
  // Greek as primary and Courier as fallback. If none is left, Helvetica is used. Repeated names
  // are not merged.
  const std::vector<Case> cases = {
      {"nothing usable", style_of("Nowhere", {"Missing"}), true, "Helvetica", {}},
      {"unchecked without registry", style_of("Nowhere", {"Missing", "Qv Para"}, 700), false, "Nowhere",
       {"Missing", "Qv Para"}},
      {"standard variant without registry", style_of("Helvetica", {"Courier"}, 700), false, "Helvetica-Bold",
       {"Courier-Bold"}},
      {"first usable becomes primary", style_of("Nowhere", {"Qv Greek", "Missing", "Courier"}), true, "Qv Greek",
       {"Courier"}},
      {"variants checked", style_of("Qv Para", {"Qv Greek"}, 700), true, "Qv Para Bold", {"Qv Greek"}},
      {"repeats stay", style_of("Qv Para", {"Qv Para", "qv para"}), true, "Qv Para", {"Qv Para", "qv para"}},
      // A common family the registry lacks keeps its class.
      {"alias to its class", style_of("Courier New", {"Helvetica"}), true, "Courier", {"Helvetica"}},
      {"alias in its weight", style_of("Georgia", {"Consolas"}, 700), true, "Times-Bold", {"Courier-Bold"}},
      {"alias unchecked without registry", style_of("Menlo", {}), false, "Menlo", {}},
  };
  for (const Case& c : cases) {
    const RunFonts f = select_run_font(c.with_registry ? registry.get() : nullptr, c.style);
    EXPECT_EQ(*f.primary, c.primary) << c.name;
    EXPECT_EQ(names(f.fallbacks), c.fallbacks) << c.name;
    // Candidates are counted before unusable names are dropped: one per fallback of the style.
    // "nothing usable" has one candidate, Missing, but ends with no fallback.
    EXPECT_EQ(names(collect_font_candidates(c.with_registry ? registry.get() : nullptr, c.style)).size(),
              c.style.fallback_font_names.size())
        << c.name;
  }
  const ResolvedRunFonts resolved = resolve_run_fonts(registry.get(), style_of("Qv Para", {"Qv Greek"}));
  EXPECT_EQ(resolved.fallback_names, (std::vector<std::string>{"Qv Greek"}));
}

// The reason depends on whether the request itself was usable and on whether the run is drawn in
// the primary font or in another one. A request that was replaced by its own bold face is reported
// as a variant, not as a fallback.
TEST(FontResolution, ReasonsTable) {
  QV_REQUIRE_FIXTURE_FONTS();
  const auto registry = test::registry_of({"qv_para.ttf", "qv_greek.ttf"});
  struct Case {
    const char* name;
    // requested is the name from the style, primary the font selected for it, and run the font
    // that this piece of text is drawn in.
    std::string requested, run, primary;
    std::optional<std::string> reason;
  };
  const std::vector<Case> cases = {
      {"drawn as requested", "Qv Para", "Qv Para", "Qv Para", std::nullopt},
      {"glyph fallback after a registered request", "Qv Para", "Qv Greek", "Qv Para", "glyph_fallback"},
      {"unregistered request, run in primary", "Nowhere", "Qv Para", "Qv Para", "unregistered_primary_fallback"},
      {"unregistered request, run in fallback", "Nowhere", "Qv Greek", "Qv Para",
       "unregistered_primary_glyph_fallback"},
      {"bold standard variant", "Helvetica", "Helvetica-Bold", "Helvetica-Bold", "variant_resolution"},
      {"request equal to primary counts as usable", "Nowhere", "Qv Greek", "Nowhere", "glyph_fallback"},
  };
  for (const Case& c : cases) {
    canvas::Canvas canvas(canvas::Pt::from_milli(100000), canvas::Pt::from_milli(100000));
    record_font_resolution(canvas, registry.get(), c.requested, c.run, c.primary);
    const auto& cmds = canvas.commands();
    // No reason means that no command at all is recorded, so text drawn as requested leaves no
    // trace on the canvas.
    if (!c.reason) {
      EXPECT_TRUE(cmds.empty()) << c.name;
      continue;
    }
    // Guards the two indexed reads below. The name comes first and the reason second, and the
    // order is part of what is checked.
    ASSERT_EQ(cmds.size(), 2u) << c.name;
    EXPECT_EQ(cmds[0], canvas::Command(canvas::cmd::Meta{"font.requested_name", c.requested})) << c.name;
    EXPECT_EQ(cmds[1], canvas::Command(canvas::cmd::Meta{"font.fallback_reason", *c.reason})) << c.name;
  }
}

}  // namespace
}  // namespace qv::layout
