#include "layout/paragraph/paragraph.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "paragraph_support.h"

namespace qv::layout {
namespace {

using test::named;
using test::PerfCapture;

Pt pt(double v) { return Pt::from_milli(static_cast<__int128>(v * 1000 + (v >= 0 ? 0.5 : -0.5))); }

style::TextStyle ten_pt() {
  style::TextStyle s;
  s.font_size = pt(10);
  return s;
}

// `n` lines of "aa" separated by hard line feeds.
Pt times_lines(Pt line, std::int64_t n) { return Pt::from_milli(line.to_milli() * n); }

std::string hard_lines(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += i == 0 ? "aa" : "\naa";
  return out;
}

TEST(ParagraphRecord, Defaults) {
  const Paragraph p("");
  EXPECT_EQ(p.style(), style::TextStyle::default_style());
  EXPECT_EQ(*p.style().font_name, "Helvetica");
  EXPECT_EQ(p.style().font_size, pt(12));
  EXPECT_EQ(p.style().line_height, pt(14.4));
  EXPECT_EQ(p.pagination(), BreakProps{});
  EXPECT_EQ(p.pagination().orphans, 2u);
  EXPECT_EQ(p.pagination().widows, 2u);
  EXPECT_EQ(p.type_name(), "quirevane::flowable::Paragraph");
  EXPECT_FALSE(p.tag_role());
  EXPECT_FALSE(p.font_registry());
  EXPECT_FALSE(p.continuation());
  EXPECT_EQ(p.text_align, LineAlign::Left);
  EXPECT_FALSE(p.text_align_last.has_value());
  EXPECT_FALSE(p.is_absolute());
  EXPECT_FALSE(p.is_fixed());
  EXPECT_EQ(p.z_index(), 0);
}

TEST(ParagraphRecord, Setters) {
  Paragraph p = Paragraph("x").with_tag("");
  ASSERT_TRUE(p.tag_role());
  EXPECT_EQ(*p.tag_role(), "");
  p = std::move(p).with_tag("H1");
  EXPECT_EQ(*p.tag_role(), "H1");
  auto registry = std::make_shared<const font::FontRegistry>();
  p = std::move(p).with_font_registry(registry);
  EXPECT_EQ(p.font_registry(), registry);
  ASSERT_NE(p.run_fonts(), nullptr);
  p = std::move(p).with_font_registry(nullptr);
  EXPECT_FALSE(p.font_registry());
  EXPECT_EQ(p.run_fonts(), nullptr);
}

// The tag record is shared until written: a setter gives the paragraph a
// copy of its own and leaves the paragraphs sharing the old one alone.
TEST(ParagraphRecord, TagFieldsAreCopiedOnWrite) {
  const auto de = std::make_shared<const std::string>("de");
  const Paragraph a = Paragraph("x").with_tag("P").with_tag_lang(de);
  Paragraph b = Paragraph("y").with_shared_tag_record(a.shared_tag_record());
  EXPECT_EQ(b.tag_role(), a.tag_role());
  EXPECT_EQ(b.tag_lang(), de);
  b = std::move(b).with_tag_lang(std::make_shared<const std::string>("fr"));
  b = std::move(b).with_language_runs({LanguageRun{0, 1, de}});
  EXPECT_EQ(*b.tag_lang(), "fr");
  EXPECT_EQ(b.tag_role(), a.tag_role());
  ASSERT_NE(b.language_runs(), nullptr);
  EXPECT_EQ(a.tag_lang(), de);
  EXPECT_EQ(a.language_runs(), nullptr);
  b = std::move(b).with_language_runs({});
  EXPECT_EQ(b.language_runs(), nullptr);
  // A language without a role: no role, the language kept.
  const Paragraph c = Paragraph("z").with_tag_lang(de);
  EXPECT_FALSE(c.tag_role());
  EXPECT_EQ(c.tag_lang(), de);
}

// The resolved fonts carry the registry they were resolved against and the
// width of a space, which measures as the width cache would have it.
TEST(ParagraphRecord, ResolvedFontsHoldTheirRegistry) {
  const auto registry = test::registry_of({}, {test::kDejaVuSans});
  style::TextStyle s = ten_pt();
  s.font_name = std::make_shared<const std::string>("DejaVu Sans");
  s.letter_spacing = pt(0.5);
  s.word_spacing = pt(2);
  const Paragraph p = Paragraph("a b").with_style(s).with_font_registry(registry);
  ASSERT_NE(p.run_fonts(), nullptr);
  EXPECT_EQ(p.run_fonts()->registry, registry);
  ASSERT_TRUE(p.run_fonts()->space_width.has_value());
  ResolvedRunFonts plain = *p.run_fonts();
  plain.space_width.reset();
  const Pt measured = TextMeasurer{&p.style(), registry.get(), &plain, nullptr, "layout.text.width"}.measure(" ");
  EXPECT_GT(measured, Pt());
  EXPECT_EQ(*p.run_fonts()->space_width, measured);
  EXPECT_EQ(p.measure_text(" "), measured);

  const Paragraph shared = Paragraph("c").with_style(s).with_resolved_fonts(registry, p.shared_run_fonts());
  EXPECT_EQ(shared.run_fonts(), p.run_fonts());
  const auto other = std::make_shared<const font::FontRegistry>();
  const Paragraph moved = Paragraph("c").with_style(s).with_resolved_fonts(other, p.shared_run_fonts());
  EXPECT_EQ(moved.font_registry(), other);
  ASSERT_NE(moved.run_fonts(), nullptr);
  EXPECT_EQ(*moved.run_fonts()->fonts.primary, *p.run_fonts()->fonts.primary);
  EXPECT_EQ(p.font_registry(), registry);  // the source keeps its own
  const Paragraph made = Paragraph("c").with_style(s).with_resolved_fonts(registry, nullptr);
  ASSERT_NE(made.run_fonts(), nullptr);
  EXPECT_EQ(made.font_registry(), registry);
  const Paragraph none = Paragraph("c").with_style(s).with_resolved_fonts(nullptr, p.shared_run_fonts());
  EXPECT_FALSE(none.font_registry());
  EXPECT_EQ(none.run_fonts(), nullptr);
}

TEST(ParagraphRecord, CloneSharesCaches) {
  const Paragraph p = Paragraph("aa bb cc").with_style(ten_pt()).with_tag("P");
  const Size before = p.wrap(LayoutContext{}, pt(20), pt(100));
  const FlowablePtr copy = p.clone_box();
  const auto& c = dynamic_cast<const Paragraph&>(*copy);
  EXPECT_EQ(c.line_cache(), p.line_cache());
  EXPECT_EQ(c.width_cache(), p.width_cache());
  EXPECT_EQ(c.tag_role(), p.tag_role());
  PerfCapture perf;
  EXPECT_EQ(c.wrap(LayoutContext{}, pt(20), pt(100)), before);
  c.layout_lines(pt(50));  // fills the shared cache for the source too
  p.layout_lines(pt(50));
  const auto records = perf.records();
  const auto counts = named(records, "perf.counts", "layout.text.counts");
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts[0]["counts"]["cache_hit"], 1);
  EXPECT_EQ(counts[1]["counts"]["cache_miss"], 1);
  EXPECT_EQ(counts[2]["counts"]["cache_hit"], 1);
  // Only the middle layout measured anything.
  EXPECT_FALSE(named(records, "perf.counts", "layout.text.width").empty());
}

TEST(ParagraphRecord, AlignmentResolution) {
  using style::Direction;
  using style::TextAlign;
  using style::TextAlignLast;
  struct AlignCase {
    TextAlign align;
    Direction dir;
    LineAlign expected;
  };
  for (const AlignCase& c : std::vector<AlignCase>{{TextAlign::Start, Direction::Ltr, LineAlign::Left},
                                                   {TextAlign::Start, Direction::Rtl, LineAlign::Right},
                                                   {TextAlign::End, Direction::Ltr, LineAlign::Right},
                                                   {TextAlign::End, Direction::Rtl, LineAlign::Left},
                                                   {TextAlign::Center, Direction::Rtl, LineAlign::Center},
                                                   {TextAlign::Left, Direction::Rtl, LineAlign::Left},
                                                   {TextAlign::JustifyAll, Direction::Ltr, LineAlign::Justify}}) {
    EXPECT_EQ(resolve_text_align(c.align, c.dir), c.expected) << static_cast<int>(c.align);
  }
  struct LastCase {
    TextAlignLast last;
    TextAlign align;
    Direction dir;
    std::optional<LineAlign> expected;
  };
  for (const LastCase& c : std::vector<LastCase>{
           {TextAlignLast::Auto, TextAlign::Left, Direction::Ltr, std::nullopt},
           {TextAlignLast::Auto, TextAlign::Justify, Direction::Ltr, LineAlign::Left},
           {TextAlignLast::Auto, TextAlign::Justify, Direction::Rtl, LineAlign::Right},
           {TextAlignLast::Auto, TextAlign::JustifyAll, Direction::Rtl, LineAlign::Justify},
           {TextAlignLast::Start, TextAlign::Center, Direction::Rtl, LineAlign::Right},
           {TextAlignLast::End, TextAlign::Center, Direction::Ltr, LineAlign::Right},
           {TextAlignLast::Justify, TextAlign::Left, Direction::Ltr, LineAlign::Justify}}) {
    EXPECT_EQ(resolve_text_align_last(c.last, c.align, c.dir), c.expected) << static_cast<int>(c.last);
  }
  EXPECT_TRUE(white_space_preserves_spaces(style::WhiteSpace::PreWrap));
  EXPECT_TRUE(white_space_preserves_spaces(style::WhiteSpace::BreakSpaces));
  EXPECT_FALSE(white_space_preserves_spaces(style::WhiteSpace::PreLine));
  EXPECT_FALSE(white_space_preserves_spaces(style::WhiteSpace::NoWrap));
}

TEST(ParagraphWrap, SizeFromLines) {
  // Empty: one empty line.
  EXPECT_EQ(Paragraph("").wrap(LayoutContext{}, pt(100), pt(5)), (Size{Pt(), pt(14.4)}));
  const Paragraph p = Paragraph("aa bb aaaaaaaaaa").with_style(ten_pt());
  // Lines "aa bb" (30) and the overflowing "aaaaaaaaaa" (60): the width is
  // capped at the offer, the height counts every line whatever the room.
  EXPECT_EQ(p.wrap(LayoutContext{}, pt(40), pt(1)), (Size{pt(40), pt(24)}));
  EXPECT_EQ(p.wrap(LayoutContext{}, pt(100), pt(1)), (Size{pt(96), pt(12)}));
}

TEST(ParagraphWrap, WritesSpanThroughRecorder) {
  const Paragraph p("abc");
  PerfCapture perf(42);
  p.wrap(LayoutContext{}, pt(100), pt(100));
  const auto spans = named(perf.records(), "perf.span", "layout.text.wrap");
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0]["doc_id"], 42);
}

TEST(ParagraphWrap, Vertical) {
  style::TextStyle s;
  s.writing_mode = style::WritingMode::VerticalRl;
  const Paragraph p = Paragraph("abcde").with_style(s);
  // Columns of 2 at 30 pt: 3 columns of the 14.4 pt pitch.
  EXPECT_EQ(p.wrap(LayoutContext{}, pt(100), pt(30)), (Size{pt(43.2), pt(28.8)}));
  EXPECT_EQ(p.wrap(LayoutContext{}, pt(20), pt(30)).width, pt(20));
  EXPECT_FALSE(p.split(LayoutContext{}, pt(100), pt(15)).has_value());
  EXPECT_EQ(p.preferred_width(), pt(14.4));
  s.line_height_normal = false;
  s.line_height = pt(0.25);
  EXPECT_EQ(Paragraph("a").with_style(s).preferred_width(), pt(1));
}

TEST(ParagraphLineHeight, Table) {
  QV_REQUIRE_FIXTURE_FONTS();
  const auto registry = test::registry_of({"qv_para.ttf"}, {test::kDejaVuSans});
  const font::RegisteredFont* dejavu = registry->get("DejaVu Sans");
  ASSERT_NE(dejavu, nullptr);
  const font::FontMetrics& dm = dejavu->metrics();
  const std::int32_t dejavu_units = dm.ascender + dm.line_gap - dm.descender;
  struct Case {
    const char* name;
    const char* font;
    bool with_registry;
    bool normal;
    Pt expected;
  };
  const std::vector<Case> cases = {
      {"no registry: 1.2 em", "Helvetica", false, true, pt(14.4)},
      {"not normal: the style's value", "Qv Para", true, false, pt(20)},
      // 900 + 100 + 300 = 1.3 em of 12 pt.
      {"fixture metrics", "Qv Para", true, true, pt(15.6)},
      {"DejaVu metrics", "DejaVu Sans", true, true,
       std::max(pt(14.4), pt(12).mul_div(dejavu_units, 1000))},
      {"font not in the registry", "Nowhere", true, true, pt(14.4)},
  };
  for (const Case& c : cases) {
    style::TextStyle s;
    s.font_name = style::make_shared_string(c.font);
    s.line_height_normal = c.normal;
    if (!c.normal) s.line_height = pt(20);
    Paragraph p = Paragraph("a").with_style(s);
    if (c.with_registry) p = std::move(p).with_font_registry(registry);
    EXPECT_EQ(p.line_height(), c.expected) << c.name;
    EXPECT_EQ(p.wrap(LayoutContext{}, pt(100), pt(100)).height, c.expected) << c.name;
  }
}

TEST(ParagraphPreferredWidth, WidestSegmentUnwrapped) {
  const Paragraph p = Paragraph("aa  bb\nccccc\n").with_style(ten_pt());
  EXPECT_EQ(p.preferred_width(), pt(36));  // "aa  bb" measured as it stands
  style::TextStyle s = ten_pt();
  s.text_indent = style::Length::points(pt(50));
  EXPECT_EQ(Paragraph("abc").with_style(s).preferred_width(), pt(18));
  EXPECT_EQ(Paragraph("").preferred_width(), Pt());
}

TEST(ParagraphPreferredWidth, TextGivenItsPreferredWidthStaysOnOneLine) {
  // Whole texts are measured with kerning and one rounding, while lines are
  // fitted word by word: the preferred width must hold what the breaker
  // adds up, or a box sized to it wraps its last word.
  const std::filesystem::path liberation = "/usr/share/fonts/truetype/liberation2";
  struct Case {
    const char* font;
    std::filesystem::path file;  // empty: a standard font
  } cases[] = {
      {"Liberation Sans", liberation / "LiberationSans-Regular.ttf"},
      {"Liberation Serif", liberation / "LiberationSerif-Regular.ttf"},
      {"DejaVu Sans", test::kDejaVuSans},
      {"Helvetica", {}},
      {"Times-Roman", {}},
  };
  const char* texts[] = {"Grand Total", "$6,228.20", "To Tyre We Vow Yet", "a  b\tc"};
  for (const Case& c : cases) {
    auto registry = std::make_shared<font::FontRegistry>();
    if (!c.file.empty()) {
      // scripts/install-deps installs the Liberation fonts (fonts-liberation2).
      ASSERT_TRUE(std::filesystem::exists(c.file)) << c.file;
      ASSERT_FALSE(registry->register_file(c.file, font::FontSourceKind::File).has_value()) << c.font;
    }
    for (const char* text : texts) {
      for (const double size : {13.5, 11.0, 9.75}) {
        style::TextStyle s;
        s.font_name = style::make_shared_string(c.font);
        s.font_size = pt(size);
        const Paragraph p = Paragraph(text).with_style(s).with_font_registry(registry);
        const std::optional<Pt> width = p.preferred_width();
        ASSERT_TRUE(width);
        EXPECT_EQ(p.layout_lines(*width)->size(), 1u) << c.font << " " << size << " " << text;
        EXPECT_GE(*width, p.measure_text(text)) << c.font << " " << text;
      }
    }
  }
}

TEST(ParagraphLongWords, CutBetweenCharactersOnlyWhenAsked) {
  // No registry at 10 pt: 6 pt per character, a space 6 pt.
  const Paragraph plain = Paragraph("ab cdefghijkl mn").with_style(ten_pt());
  const Paragraph cut = plain.with_long_words_broken();
  std::vector<std::string> plain_lines, cut_lines;
  for (const TextLine& l : *plain.layout_lines(pt(30))) plain_lines.push_back(l.text);
  for (const TextLine& l : *cut.layout_lines(pt(30))) cut_lines.push_back(l.text);
  // Laid out first at the same width, the copy does not reuse the lines of
  // the original, nor does the original see the copy's.
  EXPECT_EQ(plain_lines, (std::vector<std::string>{"ab", "cdefghijkl", "mn"}));
  EXPECT_EQ(cut_lines, (std::vector<std::string>{"ab", "cdefg", "hijkl", "mn"}));
  EXPECT_EQ(plain.layout_lines(pt(30))->size(), 3u);
  // Its lines are its own; the widths of words are the same for both, and
  // measured once.
  EXPECT_NE(cut.line_cache(), plain.line_cache());
  EXPECT_EQ(cut.width_cache(), plain.width_cache());
  EXPECT_EQ(cut.with_long_words_broken().width_cache(), plain.width_cache());
  // The halves of a split keep cutting.
  auto parts = cut.split(LayoutContext{}, pt(30), pt(24));
  ASSERT_TRUE(parts);
  const auto& rest = dynamic_cast<const Paragraph&>(*parts->rest);
  EXPECT_TRUE(rest.break_long_words);
  std::vector<std::string> rest_lines;
  for (const TextLine& l : *rest.layout_lines(pt(18))) rest_lines.push_back(l.text);
  EXPECT_EQ(rest_lines, (std::vector<std::string>{"hij", "kl", "mn"}));
}

struct SplitCase {
  std::size_t lines, fit;
  std::uint64_t orphans, widows;
  std::optional<std::size_t> first;    // lines in the first part; none: no split
  std::optional<std::size_t> relaxed;  // the same where the paginator relaxes the rules
};

// A cut keeps at least `orphans` lines before it and `widows` after it, or
// the paragraph is not cut; relaxed (a paragraph taller than an empty
// frame) it fills the frame, so that the rules never cost a page per line.
TEST(ParagraphSplit, OrphansAndWidowsTable) {
  const std::vector<SplitCase> cases = {
      {10, 4, 2, 2, 4, 4}, {5, 4, 2, 2, 3, 3}, {3, 2, 2, 2, std::nullopt, 2}, {2, 1, 2, 2, std::nullopt, 1},
      {10, 1, 2, 2, std::nullopt, 1}, {5, 4, 2, 3, 2, 2}, {4, 3, 2, 3, std::nullopt, 3},
      {3, 2, 2, 4, std::nullopt, 2}, {5, 4, 0, 0, 4, 4}, {5, 1, 0, 0, 1, 1},
      {3, 3, 2, 2, std::nullopt, std::nullopt}, {3, 5, 2, 2, std::nullopt, std::nullopt},
      {3, 0, 2, 2, std::nullopt, std::nullopt}, {1, 1, 2, 2, std::nullopt, std::nullopt},
      {6, 2, 5, 5, std::nullopt, 2}, {6, 3, UINT64_MAX, UINT64_MAX, std::nullopt, 3},
      {8, 5, 3, 3, 5, 5}, {8, 6, 3, 3, 5, 5}, {8, 2, 3, 3, std::nullopt, 2},
  };
  for (const bool relaxed : {false, true}) {
    const LayoutContext ctx = relaxed ? LayoutContext{}.with_relaxed_line_rules() : LayoutContext{};
    for (const SplitCase& c : cases) {
      Paragraph p(hard_lines(c.lines));
      p.break_props.orphans = c.orphans;
      p.break_props.widows = c.widows;
      // Room for `fit` lines of 14.4 pt and a little more.
      const Pt room = pt(14.4 * static_cast<double>(c.fit) + 0.5);
      const auto parts = p.split(ctx, pt(100), room);
      const std::string label = std::to_string(c.lines) + " lines, " + std::to_string(c.fit) + " fit, o" +
                                std::to_string(c.orphans) + " w" + std::to_string(c.widows) +
                                (relaxed ? " relaxed" : "");
      const std::optional<std::size_t> expected = relaxed ? c.relaxed : c.first;
      ASSERT_EQ(parts.has_value(), expected.has_value()) << label;
      if (!parts) continue;
      const auto& first = dynamic_cast<const Paragraph&>(*parts->first);
      const auto& rest = dynamic_cast<const Paragraph&>(*parts->rest);
      EXPECT_EQ(first.layout_lines(pt(100))->size(), *expected) << label;
      EXPECT_EQ(rest.layout_lines(pt(100))->size(), c.lines - *expected) << label;
    }
  }
  EXPECT_FALSE(Paragraph(hard_lines(4)).split(LayoutContext{}, pt(100), Pt()).has_value());
  EXPECT_FALSE(Paragraph(hard_lines(4)).split(LayoutContext{}, pt(100), pt(-30)).has_value());
}

TEST(ParagraphSplit, HalvesCarryRecordFields) {
  Paragraph p = Paragraph(hard_lines(4)).with_tag("P");
  p.break_props.break_before = style::BreakValue::Page;
  p.break_props.break_after = style::BreakValue::Always;
  p.break_props.break_inside = style::BreakInside::AvoidColumn;
  p.text_align = LineAlign::Justify;
  p.text_align_last = LineAlign::Center;
  p.preserve_spaces = true;
  p.wrap(LayoutContext{}, pt(100), pt(100));
  const auto parts = p.split(LayoutContext{}, pt(100), pt(30));
  ASSERT_TRUE(parts.has_value());
  const auto& first = dynamic_cast<const Paragraph&>(*parts->first);
  const auto& rest = dynamic_cast<const Paragraph&>(*parts->rest);
  EXPECT_EQ(first.text(), "aa\naa");
  EXPECT_EQ(rest.text(), "aa\naa");
  EXPECT_EQ(first.pagination().break_before, style::BreakValue::Auto);
  EXPECT_EQ(first.pagination().break_after, style::BreakValue::Auto);
  EXPECT_EQ(rest.pagination().break_before, style::BreakValue::Auto);
  EXPECT_EQ(rest.pagination().break_after, style::BreakValue::Always);
  EXPECT_EQ(first.pagination().break_inside, style::BreakInside::AvoidColumn);
  EXPECT_EQ(rest.pagination().break_inside, style::BreakInside::AvoidColumn);
  EXPECT_FALSE(first.continuation());
  EXPECT_TRUE(rest.continuation());
  EXPECT_EQ(first.tag_role(), p.tag_role());
  EXPECT_TRUE(rest.preserve_spaces);
  EXPECT_EQ(rest.text_align, LineAlign::Justify);
  EXPECT_EQ(rest.text_align_last, LineAlign::Center);
  EXPECT_NE(first.line_cache(), p.line_cache());
  EXPECT_NE(rest.width_cache(), p.width_cache());
  EXPECT_NE(first.line_cache(), rest.line_cache());
  // At the width of the split the halves show the lines already laid out;
  // at another width each lays out anew into its new, empty cache.
  {
    PerfCapture same_width;
    EXPECT_EQ(first.wrap(LayoutContext{}, pt(100), pt(100)).height, pt(28.8));
    EXPECT_EQ(rest.wrap(LayoutContext{}, pt(100), pt(100)).height, pt(28.8));
    EXPECT_TRUE(named(same_width.records(), "perf.counts", "layout.text.counts").empty());
  }
  PerfCapture perf;
  first.wrap(LayoutContext{}, pt(90), pt(100));
  rest.wrap(LayoutContext{}, pt(90), pt(100));
  const auto counts = named(perf.records(), "perf.counts", "layout.text.counts");
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[0]["counts"]["cache_miss"], 1);
  EXPECT_EQ(counts[1]["counts"]["cache_miss"], 1);
}

TEST(ParagraphSplit, PageByPageCutsReuseTheFirstLayout) {
  // Hard breaks and soft wraps mixed, an indent on every line after a hard
  // break, justified: cut ten lines at a time, the parts show exactly the
  // lines of the first layout, and nothing is laid out again.
  style::TextStyle s = ten_pt();
  s.text_indent = style::Length::points(pt(5));
  s.text_indent_each_line = true;
  std::string text;
  for (int i = 0; i < 300; ++i) text += i == 0 ? "aa bb cc dd ee" : "\naa bb cc dd ee";
  Paragraph p = Paragraph(text).with_style(s);
  p.text_align = LineAlign::Justify;
  p.break_props.orphans = 1;
  p.break_props.widows = 1;
  const Pt width = pt(40);
  const LineLayout whole = p.layout_lines(width);
  ASSERT_GT(whole->size(), 600u);
  const Pt page = times_lines(p.line_height(), 10);

  PerfCapture perf;
  std::vector<TextLine> seen;
  std::unique_ptr<Flowable> rest;
  const Flowable* current = &p;
  while (auto parts = current->split(LayoutContext{}, width, page)) {
    const auto& first = dynamic_cast<const Paragraph&>(*parts->first);
    EXPECT_EQ(first.wrap(LayoutContext{}, width, page).height, page);
    const LineLayout lines = first.layout_lines(width);
    seen.insert(seen.end(), lines->begin(), lines->end());
    rest = std::move(parts->rest);
    current = rest.get();
    EXPECT_TRUE(dynamic_cast<const Paragraph&>(*current).continuation());
  }
  const LineLayout tail = dynamic_cast<const Paragraph&>(*current).layout_lines(width);
  seen.insert(seen.end(), tail->begin(), tail->end());
  EXPECT_EQ(seen, *whole);
  // One lookup, the cache hit of the first cut; no layout at all after it.
  const auto counts = named(perf.records(), "perf.counts", "layout.text.counts");
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0]["counts"]["cache_hit"], 1);

  // A part's text and its layout at another width are those of the text it
  // stands for.
  const auto parts = p.split(LayoutContext{}, width, page);
  ASSERT_TRUE(parts);
  const auto& first = dynamic_cast<const Paragraph&>(*parts->first);
  std::string joined;
  std::vector<bool> soft;
  for (std::size_t i = 0; i < 10; ++i) {
    if (i > 0) {
      joined += '\n';
      soft.push_back(!(*whole)[i].after_hard_break);
    }
    joined += (*whole)[i].text;
  }
  EXPECT_EQ(first.text(), joined);
  EXPECT_EQ(first.soft_line_feeds(), soft);
  // Wider, each of its lines stands alone, wrapped or not as it was.
  const LineLayout wide = first.layout_lines(pt(1000));
  ASSERT_EQ(wide->size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ((*wide)[i].text, (*whole)[i].text);
    EXPECT_EQ((*wide)[i].after_hard_break, (*whole)[i].after_hard_break);
  }
}

TEST(ParagraphSplit, RestHasNoFirstLineIndent) {
  style::TextStyle s = ten_pt();
  s.text_indent = style::Length::points(pt(12));
  const Paragraph p = Paragraph(hard_lines(4)).with_style(s);
  const auto parts = p.split(LayoutContext{}, pt(100), pt(30));
  ASSERT_TRUE(parts.has_value());
  const auto& first = dynamic_cast<const Paragraph&>(*parts->first);
  const auto& rest = dynamic_cast<const Paragraph&>(*parts->rest);
  EXPECT_EQ((*first.layout_lines(pt(100)))[0].indent, pt(12));
  EXPECT_EQ((*rest.layout_lines(pt(100)))[0].indent, Pt());
}

// The halves of a split, laid out again at the cut width, give exactly the
// lines they were cut from: soft wraps stay soft (so justification, the
// last-line rule and each-line or hanging indents stay as they were), and
// neither half grows taller than the lines it holds.
void expect_halves_reproduce(const Paragraph& p, Pt width, const std::string& label) {
  // Every cut, also those that leave fewer lines than orphans and widows.
  const LayoutContext relaxed = LayoutContext{}.with_relaxed_line_rules();
  const LineLayout whole = p.layout_lines(width);
  const Pt lh = p.line_height();
  for (std::size_t fit = 1; fit < whole->size(); ++fit) {
    const Pt room = lh.mul_div(static_cast<std::int32_t>(fit), 1);
    const auto parts = p.split(relaxed, width, room);
    ASSERT_TRUE(parts.has_value()) << label << " fit " << fit;
    const auto& first = dynamic_cast<const Paragraph&>(*parts->first);
    const auto& rest = dynamic_cast<const Paragraph&>(*parts->rest);
    const std::vector<TextLine> a = *first.layout_lines(width);
    const std::vector<TextLine> b = *rest.layout_lines(width);
    ASSERT_EQ(a.size() + b.size(), whole->size()) << label << " fit " << fit;
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i], (*whole)[i]) << label << " fit " << fit << " first line " << i;
      EXPECT_EQ(first.is_last_line(a, i), p.is_last_line(*whole, i)) << label << " fit " << fit << " line " << i;
    }
    for (std::size_t i = 0; i < b.size(); ++i) {
      EXPECT_EQ(b[i], (*whole)[a.size() + i]) << label << " fit " << fit << " rest line " << i;
      EXPECT_EQ(rest.is_last_line(b, i), p.is_last_line(*whole, a.size() + i)) << label << " fit " << fit;
    }
    EXPECT_LE(first.wrap(LayoutContext{}, width, room).height, room) << label << " fit " << fit;
  }
}

TEST(ParagraphSplit, HalvesKeepTheirSoftWraps) {
  const auto with = [](auto f) {
    style::TextStyle s = ten_pt();
    s.text_indent = style::Length::points(pt(12));
    f(s);
    return s;
  };
  struct Case {
    const char* name;
    style::TextStyle style;
    bool preserve;
  };
  const std::vector<Case> cases = {
      {"first-line indent", with([](style::TextStyle&) {}), false},
      {"hanging", with([](style::TextStyle& s) { s.text_indent_hanging = true; }), false},
      {"each line", with([](style::TextStyle& s) { s.text_indent_each_line = true; }), false},
      {"each line hanging", with([](style::TextStyle& s) {
         s.text_indent_each_line = true;
         s.text_indent_hanging = true;
       }), false},
      {"break-all", with([](style::TextStyle& s) { s.word_break = style::WordBreak::BreakAll; }), false},
      {"preserved spaces", with([](style::TextStyle& s) { s.text_indent_each_line = true; }), true},
  };
  const std::string text =
      "lorem ipsum dolor sit amet consectetur\nadipiscing elit sed do eiusmod tempor incididunt ut labore "
      "\n\net dolore magna aliqua abcdefghijklmnop ut";
  for (const Case& c : cases) {
    Paragraph p = Paragraph(text).with_style(c.style);
    p.preserve_spaces = c.preserve;
    p.text_align = LineAlign::Justify;
    p.break_props.orphans = 1;
    p.break_props.widows = 1;
    expect_halves_reproduce(p, pt(90), c.name);
  }
}

TEST(ParagraphSplit, JustifiedTenLinesSplitFourSix) {
  // Ten wrapped lines of "aa bb" at 30 pt, no hard break.
  std::string text;
  for (int i = 0; i < 10; ++i) text += i == 0 ? "aa bb" : " aa bb";
  Paragraph p = Paragraph(text).with_style(ten_pt());
  p.text_align = LineAlign::Justify;
  const LineLayout whole = p.layout_lines(pt(30));
  ASSERT_EQ(whole->size(), 10u);
  const auto parts = p.split(LayoutContext{}, pt(30), pt(4 * 14.4 + 1));
  ASSERT_TRUE(parts.has_value());
  const auto& first = dynamic_cast<const Paragraph&>(*parts->first);
  const auto& rest = dynamic_cast<const Paragraph&>(*parts->rest);
  // The texts are joined with line feeds; the soft ones are marked.
  EXPECT_EQ(first.text(), "aa bb\naa bb\naa bb\naa bb");
  EXPECT_EQ(first.soft_line_feeds(), (std::vector<bool>{true, true, true}));
  EXPECT_TRUE(first.ends_in_soft_wrap());
  const LineLayout a = first.layout_lines(pt(30));
  const LineLayout b = rest.layout_lines(pt(30));
  ASSERT_EQ(a->size(), 4u);
  ASSERT_EQ(b->size(), 6u);
  for (const TextLine& l : *a) EXPECT_FALSE(l.after_hard_break);
  for (const TextLine& l : *b) EXPECT_FALSE(l.after_hard_break);
  // No line of the first part is a last line; the rest ends the paragraph.
  for (std::size_t i = 0; i < a->size(); ++i) EXPECT_FALSE(first.is_last_line(*a, i)) << i;
  for (std::size_t i = 0; i + 1 < b->size(); ++i) EXPECT_FALSE(rest.is_last_line(*b, i)) << i;
  EXPECT_TRUE(rest.is_last_line(*b, 5));
  EXPECT_EQ(first.text_align, LineAlign::Justify);
  // Splitting the rest again keeps the soft wraps too.
  expect_halves_reproduce(rest, pt(30), "rest");
}

TEST(ParagraphSplit, CutAtHardBreakKeepsEachLineIndent) {
  style::TextStyle s = ten_pt();
  s.text_indent = style::Length::points(pt(12));
  s.text_indent_each_line = true;
  const Paragraph p = Paragraph("aa bb\ncc dd ee").with_style(s);
  const LineLayout whole = p.layout_lines(pt(30));
  // "aa" (indented), "bb", then "cc" indented after the line feed, "dd ee".
  ASSERT_EQ(whole->size(), 4u);
  EXPECT_EQ((*whole)[2].indent, pt(12));
  const auto parts = p.split(LayoutContext{}, pt(30), pt(14.4 * 2 + 1));
  ASSERT_TRUE(parts.has_value());
  const auto& rest = dynamic_cast<const Paragraph&>(*parts->rest);
  EXPECT_TRUE(rest.starts_after_hard_break());
  EXPECT_EQ(*rest.layout_lines(pt(30)), std::vector<TextLine>(whole->begin() + 2, whole->end()));
}

TEST(ParagraphLayout, PoisonedLineCacheLaysOutWithoutIt) {
  const Paragraph p = Paragraph("aa bb").with_style(ten_pt());
  EXPECT_THROW(p.line_cache()->with([](LineLayoutCache&) -> int { throw 1; }), int);
  const LineLayout a = p.layout_lines(pt(20));
  const LineLayout b = p.layout_lines(pt(20));
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->size(), 2u);
}

}  // namespace
}  // namespace qv::layout
