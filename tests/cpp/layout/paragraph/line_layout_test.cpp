/*
 * Checks how text is cut into lines, both by Paragraph::layout_lines and by break_item_lines,
 * which takes words mixed with boxes. make() builds a paragraph from a text, a mode and a style,
 * and lines_of() reduces its layout to text and break flag; mixed_lines() does the like for a
 * short notation of boxes and words. Most expected lines rest on the fixed 6 pt character of
 * ten_pt(), so widths can be worked out by counting characters. Layouts are cached per width
 * inside the paragraph, and for the cache tests the order of the calls matters.
 */
#include "layout/paragraph/line_layout.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "layout/paragraph/paragraph.h"
#include "paragraph_support.h"

namespace qv::layout {
namespace {

using test::named;
using test::PerfCapture;

// Adds half a unit away from zero before the cast cuts the fraction, so 12.5 gives 12500
// thousandths and -12 gives -12000.
Pt pt(double v) { return Pt::from_milli(static_cast<__int128>(v * 1000 + (v >= 0 ? 0.5 : -0.5))); }

// Without a registry at 10 pt every character measures 6 pt, a space too.
style::TextStyle ten_pt() {
  style::TextStyle s;
  s.font_size = pt(10);
  return s;
}

// Collapse is the state with neither paragraph flag set; the other two set one flag each, so the
// flags are never combined here.
enum class Mode { Collapse, Preserve, NoWrap };

Paragraph make(const std::string& text, Mode mode, style::TextStyle s = ten_pt()) {
  Paragraph p = Paragraph(text).with_style(std::move(s));
  p.preserve_spaces = mode == Mode::Preserve;
  p.no_wrap = mode == Mode::NoWrap;
  return p;
}

// hard tells how the line began, not how it ended: "a\nb" gives "a" with false and "b" with true.
struct Line {
  std::string text;
  bool hard = false;
  friend bool operator==(const Line&, const Line&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, so it has to
// stay in the namespace of Line.
void PrintTo(const Line& l, std::ostream* os) { *os << "{\"" << l.text << "\", " << (l.hard ? "hard" : "soft") << "}"; }

std::vector<Line> lines_of(const Paragraph& p, Pt width) {
  std::vector<Line> out;
  for (const TextLine& l : *p.layout_lines(width)) out.push_back(Line{l.text, l.after_hard_break});
  return out;
}

// UTF-8 for U+00A0, U+00AD and U+2026. They take two, two and three bytes but count as one
// character each, which matters wherever byte offsets and widths meet.
constexpr const char* kNbsp = "\xC2\xA0";
constexpr const char* kShy = "\xC2\xAD";
constexpr const char* kEllipsis = "\xE2\x80\xA6";

TEST(LineBreaking, ModesTable) {
  // Starts from ten_pt() and changes one property, so that the 6 pt per character still holds for
  // the changed styles.
  const auto with = [](auto f) {
    style::TextStyle s = ten_pt();
    f(s);
    return s;
  };
  const style::TextStyle break_all = with([](style::TextStyle& s) { s.word_break = style::WordBreak::BreakAll; });
  const style::TextStyle ellipsis = with([](style::TextStyle& s) { s.text_overflow = style::TextOverflow::Ellipsis; });
  struct Case {
    const char* name;
    std::string text;
    Mode mode;
    style::TextStyle style;
    double width;
    std::vector<Line> expected;
  };
  const std::string nb = kNbsp;
  // A line may be exactly as wide as the limit: at 30 pt it holds five characters. Break-all cuts
  // a word only if it would not fit a line of its own: "bbbb" (24) moves down whole, while twelve
  // b's (72) become 5, 5 and 2. The word after a cut one starts a new line, although "bb c" would
  // fit. A collapsed segment of spaces gives no line, and the line after it still counts as
  // following a hard break. The ellipsis takes its 6 pt from the text: 30 pt leave "abcd", and 11
  // pt leave no letter.
  const std::vector<Case> cases = {
      {"empty collapse", "", Mode::Collapse, ten_pt(), 100, {{"", false}}},
      {"empty preserve", "", Mode::Preserve, ten_pt(), 100, {{"", false}}},
      {"empty no-wrap", "", Mode::NoWrap, ten_pt(), 100, {{"", false}}},
      {"word and line feed", "word\n", Mode::Collapse, ten_pt(), 100, {{"word", false}, {"", true}}},
      {"word and line feed, preserved", "word\n", Mode::Preserve, ten_pt(), 100, {{"word", false}, {"", true}}},
      {"word and line feed, no-wrap", "word\n", Mode::NoWrap, ten_pt(), 100, {{"word", false}, {"", true}}},
      {"two spaces collapse", "a  b", Mode::Collapse, ten_pt(), 100, {{"a b", false}}},
      {"tab collapses", "a\tb", Mode::Collapse, ten_pt(), 100, {{"a b", false}}},
      {"edges trimmed", "  a b  ", Mode::Collapse, ten_pt(), 100, {{"a b", false}}},
      {"spaces-only segment gives no line", "a\n \nb", Mode::Collapse, ten_pt(), 100, {{"a", false}, {"b", true}}},
      {"empty segment gives an empty line", "a\n\nb", Mode::Collapse, ten_pt(), 100,
       {{"a", false}, {"", true}, {"b", true}}},
      {"spaces only, collapse", "   ", Mode::Collapse, ten_pt(), 100, {{"", false}}},
      {"spaces only, preserved", "   ", Mode::Preserve, ten_pt(), 100, {{"   ", false}}},
      {"spaces only, no-wrap", "   ", Mode::NoWrap, ten_pt(), 100, {{"   ", false}}},
      {"carriage return is no separator", "a\rb", Mode::NoWrap, ten_pt(), 100, {{"a\rb", false}}},
      // "aa bb" is 30 pt; at 24 pt the no-break space offers the break.
      {"no-break space separates", "aa" + nb + "bb", Mode::Collapse, ten_pt(), 100, {{"aa bb", false}}},
      {"no-break space breaks", "aa" + nb + "bb", Mode::Collapse, ten_pt(), 24, {{"aa", false}, {"bb", false}}},
      {"no-break space breaks, preserved", "aa" + nb + "bb", Mode::Preserve, ten_pt(), 24,
       {{"aa" + nb, false}, {"bb", false}}},
      {"preserved keeps runs and trailing space", "aa  bb", Mode::Preserve, ten_pt(), 30,
       {{"aa  ", false}, {"bb", false}}},
      {"preserved, no break point grows", "aaaaaaa", Mode::Preserve, ten_pt(), 30, {{"aaaaaaa", false}}},
      {"preserved, break-all cuts", "aaaaaaa", Mode::Preserve, break_all, 30, {{"aaaaa", false}, {"aa", false}}},
      {"preserved, line feed then wrap", "a\nbb cc", Mode::Preserve, ten_pt(), 24,
       {{"a", false}, {"bb ", true}, {"cc", false}}},
      {"overflowing word stands alone", "aa aaaaaaaa bb", Mode::Collapse, ten_pt(), 30,
       {{"aa", false}, {"aaaaaaaa", false}, {"bb", false}}},
      {"break-all moves a fitting word whole", "aa bbbb", Mode::Collapse, break_all, 30,
       {{"aa", false}, {"bbbb", false}}},
      {"break-all cuts a long word", "aa bbbbbbbbbbbb c", Mode::Collapse, break_all, 30,
       {{"aa", false}, {"bbbbb", false}, {"bbbbb", false}, {"bb", false}, {"c", false}}},
      {"no-wrap keeps long lines", "aa bb cc dd", Mode::NoWrap, ten_pt(), 12, {{"aa bb cc dd", false}}},
      // 6 pt a character: a line breaks after a hyphen between letters.
      {"hyphens break a long word", "aaa-bbb-ccc", Mode::Collapse, ten_pt(), 30,
       {{"aaa-", false}, {"bbb-", false}, {"ccc", false}}},
      {"a hyphenated word fills the line", "x aa-bb-cc", Mode::Collapse, ten_pt(), 42,
       {{"x aa-", false}, {"bb-cc", false}}},
      {"a fitting hyphenated word stays whole", "aa-bb cc", Mode::Collapse, ten_pt(), 40,
       {{"aa-bb", false}, {"cc", false}}},
      {"no break before a digit", "10-20-30", Mode::Collapse, ten_pt(), 20, {{"10-20-30", false}}},
      {"no break at a leading or doubled hyphen", "-ab--cd", Mode::Collapse, ten_pt(), 20, {{"-ab--cd", false}}},
      {"the hyphen U+2010 breaks before digits", "ab\xE2\x80\x90" "12", Mode::Collapse, ten_pt(), 20,
       {{"ab\xE2\x80\x90", false}, {"12", false}}},
      {"preserved breaks after a hyphen", "aaa-bbb", Mode::Preserve, ten_pt(), 30, {{"aaa-", false}, {"bbb", false}}},
      {"ellipsis, fits", "abcde", Mode::NoWrap, ellipsis, 30, {{"abcde", false}}},
      {"ellipsis, longest prefix", "abcdefghij", Mode::NoWrap, ellipsis, 30, {{std::string("abcd") + kEllipsis, false}}},
      {"ellipsis, prefix search per segment", "abcdefghij\nab", Mode::NoWrap, ellipsis, 20,
       {{std::string("ab") + kEllipsis, false}, {"ab", true}}},
      {"ellipsis alone", "abcdefghij", Mode::NoWrap, ellipsis, 6, {{kEllipsis, false}}},
      {"ellipsis alone below one character", "abcdefghij", Mode::NoWrap, ellipsis, 0.5, {{kEllipsis, false}}},
      {"ellipsis, no prefix fits", "abcdefghij", Mode::NoWrap, ellipsis, 11, {{kEllipsis, false}}},
  };
  for (const Case& c : cases) {
    const Paragraph p = make(c.text, c.mode, c.style);
    EXPECT_EQ(lines_of(p, pt(c.width)), c.expected) << c.name;
  }
}

// A text without characters still gives one line in each mode, with its lengths at zero and no
// hard break before it. Callers can therefore count on a first line.
TEST(LineBreaking, EmptyLineHasNoWidth) {
  for (Mode mode : {Mode::Collapse, Mode::Preserve, Mode::NoWrap}) {
    const LineLayout lines = make("", mode).layout_lines(pt(100));
    ASSERT_EQ(lines->size(), 1u);
    EXPECT_EQ((*lines)[0], (TextLine{"", Pt(), Pt(), Pt(), false}));
  }
}

// soft_hyphen_fragments joins as many pieces as fit the budget together with the hyphen character,
// and then starts the next fragment. The result is empty when the word cannot or may not be split
// this way, which is different from a list with one fragment.
TEST(LineBreaking, SoftHyphensTable) {
  const std::string shy = kShy;
  struct Case {
    const char* name;
    std::string word;
    style::Hyphens hyphens;
    std::optional<std::string> hyphenate_character;
    double budget;
    std::optional<std::vector<std::string>> expected;
  };
  // The limit is inclusive: at 18 "aa-" measures exactly 18 and is taken. The last fragment gets
  // no hyphen and is accepted at any width, as with seven b's (42) in 30. An earlier fragment that
  // is too wide makes the whole split fail, even if a good one came before it.
  const std::vector<Case> cases = {
      // "aaa-" (24) and "bbcc" (24) fit 30, "aaabb-" (36) does not.
      {"P1- then P2P3", "aaa" + shy + "bb" + shy + "cc", style::Hyphens::Manual, {}, 30,
       std::vector<std::string>{"aaa-", "bbcc"}},
      {"auto as manual", "aaa" + shy + "bb" + shy + "cc", style::Hyphens::Auto, {}, 30,
       std::vector<std::string>{"aaa-", "bbcc"}},
      {"custom hyphenate character", "aaa" + shy + "bb" + shy + "cc", style::Hyphens::Manual, "=", 30,
       std::vector<std::string>{"aaa=", "bbcc"}},
      {"three fragments", "aa" + shy + "bb" + shy + "cc", style::Hyphens::Manual, {}, 18,
       std::vector<std::string>{"aa-", "bb-", "cc"}},
      {"hyphens none", "aaa" + shy + "bb", style::Hyphens::None, {}, 30, std::nullopt},
      {"no soft hyphen", "aaaaaaa", style::Hyphens::Manual, {}, 30, std::nullopt},
      {"first piece with hyphen too wide", "aaaaa" + shy + "bb", style::Hyphens::Manual, {}, 30, std::nullopt},
      {"final piece accepted too wide", "aa" + shy + "bbbbbbb", style::Hyphens::Manual, {}, 30,
       std::vector<std::string>{"aa-", "bbbbbbb"}},
      {"middle piece too wide gives up", "aa" + shy + "bbbbbbb" + shy + "c", style::Hyphens::Manual, {}, 30,
       std::nullopt},
  };
  for (const Case& c : cases) {
    style::TextStyle s = ten_pt();
    s.hyphens = c.hyphens;
    // When unset, the hyphen character is "-"; a set one replaces it at the end of the fragments.
    s.hyphenate_character = c.hyphenate_character;
    // The paragraph has no text of its own: the word is passed in, and the paragraph supplies just
    // the style.
    const Paragraph p = make("", Mode::Collapse, s);
    EXPECT_EQ(p.soft_hyphen_fragments(c.word, pt(c.budget)), c.expected) << c.name;
  }
}

TEST(LineBreaking, SoftHyphensInLines) {
  const std::string shy = kShy;
  const std::string word = "aaa" + shy + "bb" + shy + "cc";
  // Broken at the soft hyphen; the next word starts a new line.
  EXPECT_EQ(lines_of(make(word + " d", Mode::Collapse), pt(30)),
            (std::vector<Line>{{"aaa-", false}, {"bbcc", false}, {"d", false}}));
  // A word that fits keeps its unused soft hyphens, which measure nothing.
  const LineLayout fits = make(word, Mode::Collapse).layout_lines(pt(100));
  // The text of a line can thus still contain soft hyphens, which whoever draws or compares it has
  // to expect.
  EXPECT_EQ((*fits)[0].text, word);
  // Seven letters at 6 pt make 42; the two soft hyphens add nothing.
  EXPECT_EQ((*fits)[0].text_width, pt(42));
  // With hyphens none the word stays whole and overflows.
  style::TextStyle none = ten_pt();
  none.hyphens = style::Hyphens::None;
  EXPECT_EQ(lines_of(make(word, Mode::Collapse, none), pt(30)), (std::vector<Line>{{word, false}}));
  // Giving up falls back to breaking between characters where allowed.
  style::TextStyle anywhere = ten_pt();
  anywhere.line_break = style::LineBreak::Anywhere;
  // "aaaaa-" needs 36 pt, so the split at the soft hyphen fails at 24 and four characters are
  // taken instead. The unused soft hyphen stays inside the second piece, which measures 18.
  EXPECT_EQ(lines_of(make("aaaaa" + shy + "bb", Mode::Collapse, anywhere), pt(24)),
            (std::vector<Line>{{"aaaa", false}, {"a" + shy + "bb", false}}));
}

// The flag cannot be read off the text, since a line may end in "-" for two reasons: "aa-" from a
// soft hyphen sets it, while "aaa-" from a written hyphen does not.
TEST(LineBreaking, LinesEndingAtASoftHyphenSaySo) {
  const std::string shy = kShy;
  // Pairs the text of each line with its flag, so that one comparison covers both.
  const auto breaks = [](const LineLayout& lines) {
    std::vector<std::pair<std::string, bool>> out;
    for (const TextLine& l : *lines) out.emplace_back(l.text, l.soft_hyphen_break);
    return out;
  };
  using V = std::vector<std::pair<std::string, bool>>;
  // Each piece but the last ends at a soft hyphen; a hard hyphen, a break
  // between characters and a fitting word with unused soft hyphens do not.
  EXPECT_EQ(breaks(make("aa" + shy + "bb" + shy + "cc d", Mode::Collapse).layout_lines(pt(18))),
            (V{{"aa-", true}, {"bb-", true}, {"cc", false}, {"d", false}}));
  EXPECT_EQ(breaks(make("aaa-bbb", Mode::Collapse).layout_lines(pt(30))), (V{{"aaa-", false}, {"bbb", false}}));
  style::TextStyle anywhere = ten_pt();
  anywhere.line_break = style::LineBreak::Anywhere;
  EXPECT_EQ(breaks(make("aaaaaa", Mode::Collapse, anywhere).layout_lines(pt(24))),
            (V{{"aaaa", false}, {"aa", false}}));
  EXPECT_EQ(breaks(make("a" + shy + "b", Mode::Collapse).layout_lines(pt(100))), (V{{"a" + shy + "b", false}}));
}

// Widths are counted in characters, so 18 pt hold three. A piece has at least one character even
// if that is too wide, as at 1 pt, so the split always moves on. An empty word gives one empty
// piece, not an empty list.
TEST(LineBreaking, SplitWordAtChars) {
  const Paragraph p = make("", Mode::Collapse);
  EXPECT_EQ(p.split_word_at_chars("abcdefg", pt(18)), (std::vector<std::string>{"abc", "def", "g"}));
  EXPECT_EQ(p.split_word_at_chars("ab", pt(1)), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(p.split_word_at_chars("", pt(10)), (std::vector<std::string>{""}));
  // Pieces hold whole characters, multi-byte ones included.
  EXPECT_EQ(p.split_word_at_chars("\xC3\xA9\xC3\xA9\xE2\x82\xAC", pt(12)),
            (std::vector<std::string>{"\xC3\xA9\xC3\xA9", "\xE2\x82\xAC"}));
}

TEST(LineBreaking, Collectors) {
  // The list holds the byte offset where each character starts: the two-byte one at 1 pushes "b"
  // to 3. The end of the text, 7, is not in it, so an empty text gives an empty list.
  EXPECT_EQ(collect_char_boundaries("a\xC3\xA9" "b\xE2\x82\xAC"), (std::vector<std::size_t>{0, 1, 3, 4}));
  EXPECT_EQ(collect_char_boundaries(""), (std::vector<std::size_t>{}));
  const std::string shy = kShy;
  // A soft hyphen at the start and two in a row both leave an empty piece, so the pieces are one
  // more than the hyphens. They are views into this string, which must outlive them.
  const std::string hyphenated = shy + "a" + shy + shy + "b";
  EXPECT_EQ(collect_soft_hyphen_pieces(hyphenated), (std::vector<std::string_view>{"", "a", "", "b"}));
  const style::TextStyle s = ten_pt();
  // The measurer holds a pointer to the style, so the style has to live at least as long.
  const TextMeasurer m{&s};
  WordWidthMap map;
  // Space, tab and no-break space all separate words here, a run of them counts once, and those at
  // the ends give no empty word.
  const std::string segment = std::string(" ab\t") + kNbsp + "c  ab ";
  const auto words = collect_measured_words(segment, map, m);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].text, "ab");
  EXPECT_EQ(words[1].text, "c");
  EXPECT_EQ(words[2].width, pt(12));
  // Three words but two entries: the map holds one width per distinct word, and the second "ab"
  // shares the first one's.
  EXPECT_EQ(map.size(), 2u);
}

// Zero, negative and 1 pt widths are all raised to or kept at 1 pt before the cache key is made,
// so they meet in one entry.
TEST(LineBreaking, WidthsAtOrBelowOnePointShareOneKey) {
  const Paragraph p = make("abc def", Mode::Collapse);
  const LineLayout a = p.layout_lines(Pt());
  const LineLayout b = p.layout_lines(pt(-5));
  const LineLayout c = p.layout_lines(pt(1));
  // Comparing the pointers shows that the second and third call returned the stored layout and did
  // not build an equal one.
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a.get(), c.get());
  const auto keys = p.line_cache()->with([](LineLayoutCache& cache) { return cache.entries(); });
  ASSERT_TRUE(keys.has_value());
  ASSERT_EQ(keys->size(), 1u);
  // The key is the width in thousandths of a point, so 1 pt is 1000.
  EXPECT_EQ((*keys)[0].first, 1000u);
  // Every character overflows the 1 pt line on its own: one word per line.
  EXPECT_EQ(a->size(), 2u);
  // Halves of a thousandth round up.
  EXPECT_EQ(layout_width_key(clamp_layout_width(Pt::from_raw(309237645312 + 2147484))), 72001u);
}

// A plain indent applies to the first line, and hanging turns the choice around, to the lines
// other than the first. With each line set, a line after a hard break counts as a first line too,
// so "dd" is indented, and with both set it is not.
TEST(LineBreaking, IndentRules) {
  struct Case {
    const char* name;
    style::Length indent;
    bool hanging, each_line;
    std::string text;
    double width;
    // Must be as long as texts, since both are read with the same index below.
    std::vector<double> indents;  // per line
    std::vector<std::string> texts;
  };
  const style::Length twelve = style::Length::points(pt(12));
  // The indent is taken off the room for the words: at 40 pt, 50 percent leaves 20, too little for
  // "aa bb" (30). Lines without an indent have the full width, so "bb cc" fits 30 exactly.
  const std::vector<Case> cases = {
      // First line 30 - 12 = 18 wide: "aa" only.
      {"first line", twelve, false, false, "aa bb cc\ndd", 30, {12, 0, 0}, {"aa", "bb cc", "dd"}},
      {"hanging", twelve, true, false, "aa bb cc\ndd", 30, {0, 12, 12}, {"aa bb", "cc", "dd"}},
      {"each line", twelve, false, true, "aa bb cc\ndd", 30, {12, 0, 12}, {"aa", "bb cc", "dd"}},
      {"each line hanging", twelve, true, true, "aa bb cc\ndd", 30, {0, 12, 0}, {"aa bb", "cc", "dd"}},
      // A negative indent widens the first line: 30 + 12 = 42.
      {"negative", style::Length::points(pt(-12)), false, false, "aaa bbb c", 30, {-12, 0}, {"aaa bbb", "c"}},
      // A percentage resolves against the clamped width.
      {"percent", style::Length::percent(0.5f), false, false, "aa bb", 40, {20, 0}, {"aa", "bb"}},
  };
  for (const Case& c : cases) {
    style::TextStyle s = ten_pt();
    s.text_indent = c.indent;
    s.text_indent_hanging = c.hanging;
    s.text_indent_each_line = c.each_line;
    const LineLayout lines = make(c.text, Mode::Collapse, s).layout_lines(pt(c.width));
    ASSERT_EQ(lines->size(), c.indents.size()) << c.name;
    for (std::size_t i = 0; i < lines->size(); ++i) {
      const TextLine& l = (*lines)[i];
      EXPECT_EQ(l.text, c.texts[i]) << c.name << " line " << i;
      EXPECT_EQ(l.indent, pt(c.indents[i])) << c.name << " line " << i;
      // A positive indent counts towards the width of the line, a negative one does not: "aa"
      // behind 12 pt is 24 wide, while "aaa bbb" at -12 stays at 42.
      const Pt expected_width = l.indent > Pt() ? l.text_width.add(l.indent) : l.text_width;
      EXPECT_EQ(l.width, expected_width) << c.name << " line " << i;
    }
  }
}

// The cache holds four widths and drops the one stored first. 60 pushes out 20, the sixth call
// stores 20 again and pushes out 30, so the seventh call is a hit and the eighth a miss. A hit
// does not store anything.
TEST(LineBreaking, CacheIsFirstInFirstOutWithCounters) {
  // Has to exist before the first layout call, so that its records cover all eight.
  PerfCapture perf;
  const Paragraph p = make("aa bb cc dd ee", Mode::Collapse);
  for (double w : {20.0, 30.0, 40.0, 50.0, 60.0, 20.0}) p.layout_lines(pt(w));
  p.layout_lines(pt(20));  // the sixth call stored 20 again: now a hit
  p.layout_lines(pt(30));  // evicted by the reinsertion of 20
  const auto records = perf.records();
  const auto counts = named(records, "perf.counts", "layout.text.counts");
  ASSERT_EQ(counts.size(), 8u);
  const std::vector<const char*> outcome = {"cache_miss", "cache_miss", "cache_miss", "cache_miss",
                                            "cache_miss", "cache_miss", "cache_hit",  "cache_miss"};
  for (std::size_t i = 0; i < counts.size(); ++i) {
    // The three entries are the bytes, the lines and one outcome, so a call never reports a hit
    // and a miss together.
    EXPECT_EQ(counts[i]["counts"].size(), 3u);
    EXPECT_EQ(counts[i]["counts"]["bytes"], 14);
    EXPECT_EQ(counts[i]["counts"][outcome[i]], 1) << i;
    EXPECT_EQ(counts[i]["doc_id"], 7);
  }
  EXPECT_EQ(counts[0]["counts"]["lines"], 5);  // at 20 pt one word per line
  // The span is recorded for the cache hit as well, hence eight and not seven.
  EXPECT_EQ(named(records, "perf.span", "layout.text.lines").size(), 8u);
}

// Lays the same width out twice, so that both a miss and a hit are shown to record nothing while
// no recorder is set.
TEST(LineBreaking, NoRecordsWithoutRecorder) {
  const Paragraph p = make("aa bb", Mode::Collapse);
  PerfCapture perf;
  {
    const auto saved = set_layout_recorder(std::nullopt);
    p.layout_lines(pt(20));
    p.layout_lines(pt(20));
    // Puts the earlier recorder back before the block ends; the setting is not tied to the
    // paragraph and would otherwise stay off for later code.
    restore_layout_recorder(saved);
  }
  EXPECT_TRUE(perf.records().empty());
}

// Storing a key again moves it to the end instead of adding an entry: 1 2 3 4 becomes 2 3 4 1, and
// adding 5 then drops 2, not 1.
TEST(LineLayoutCache, ReinsertMovesToEnd) {
  LineLayoutCache cache;
  // The content does not matter here: one default line is enough to have something to store.
  const auto layout = [] { return std::make_shared<const std::vector<TextLine>>(1); };
  for (std::uint64_t k : {1, 2, 3, 4}) cache.insert(k, layout());
  cache.insert(1, layout());
  cache.insert(5, layout());
  std::vector<std::uint64_t> keys;
  for (const auto& e : cache.entries()) keys.push_back(e.first);
  EXPECT_EQ(keys, (std::vector<std::uint64_t>{3, 4, 1, 5}));
  EXPECT_FALSE(cache.find(2).has_value());
}

}  // namespace
}  // namespace qv::layout

namespace qv::layout {
namespace {

// Shows that the advances of the registered font decide the breaks, with a text that the estimate
// would break differently: four characters at 6 pt are 24 and fit 29, but the real "WW" is 30 by
// itself.
TEST(LineBreaking, WidthsComeFromTheRegistry) {
  QV_REQUIRE_FIXTURE_FONTS();
  const auto registry = test::registry_of({"qv_para.ttf"});
  style::TextStyle s = ten_pt();
  s.font_name = style::make_shared_string("Qv Para");
  // "W" is 15 pt, "a" 5 pt and a space 2.5 pt: "WW" alone overflows 29 pt
  // (the 0.6 em estimate would have kept "WW a" on one line).
  const Paragraph p = Paragraph("WW a  a").with_style(s).with_font_registry(registry);
  const LineLayout lines = p.layout_lines(pt(29));
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ((*lines)[0].text, "WW");
  EXPECT_EQ((*lines)[0].text_width, pt(30));
  EXPECT_EQ((*lines)[1].text, "a a");
  // Two letters at 5 pt and one space at 2.5 pt; the doubled space of the text was collapsed
  // before measuring.
  EXPECT_EQ((*lines)[1].width, pt(12.5));
  // wrap() reports the width it was offered, not that of the widest line (30 here), and a height
  // of two lines.
  EXPECT_EQ(p.wrap(LayoutContext{}, pt(29), pt(100)), (Size{pt(29), p.line_height().mul_div(2, 1)}));
}

// Mixed content: "[N]" is a box N pt wide, "|" a forced break, "_" before
// a thing a space before it (6 pt); every character of a word is 6 pt.
std::vector<std::string> mixed_lines(const std::string& spec, double width, style::TextStyle s = ten_pt()) {
  TextMeasurer m;
  m.style = &s;
  const TextMeasurer* measurer = &m;
  // The items made below hold views into these strings, so the list must be complete before the
  // first item is built and stay unchanged until the lines are put together.
  std::vector<std::string> tokens;
  std::string token;
  // Plain spaces just separate the tokens, and a run of them gives no empty token; a space in the
  // text itself has to be written as "_".
  for (char c : spec) {
    if (c == ' ') {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token.push_back(c);
    }
  }
  if (!token.empty()) tokens.push_back(token);
  std::vector<LineItem> items;
  for (std::string& t : tokens) {
    LineItem item;
    // The mark is cut off before the token is read, and something must follow it, since the tests
    // below look at the first character of the rest.
    const bool spaced = t[0] == '_';
    const std::string_view body = std::string_view(t).substr(spaced ? 1 : 0);
    if (body == "|") {
      item.kind = LineItem::Kind::Break;
      // Makes a break with nothing before it on its line count as a line, which is printed as
      // "<empty>".
      item.keep_empty_line = true;
    } else if (body.front() == '[') {
      item.kind = LineItem::Kind::Box;
      // Drops the two brackets and reads the number between them, so "[30]" is 30 pt wide.
      item.width = pt(std::stod(std::string(body.substr(1, body.size() - 2))));
      // A box has no text to break; its own notation is kept here so that the result can print it.
      item.text = body;
    } else {
      item.text = body;
      item.width = measurer->measure(body);
      item.measurer = measurer;
      item.style = &s;
      // Comes from the style: it decides whether a word too wide for a line may be cut between
      // characters or has to overflow.
      item.word_breaks = allows_word_breaks(s);
    }
    // The width of one space in ten_pt(), so the sums in the tables hold for styles of that size.
    if (spaced) item.space_before = pt(6);
    items.push_back(item);
  }
  std::vector<std::string> out;
  // A piece refers to its item by index, and a word that is cut appears as several pieces on
  // different lines.
  for (const ItemLine& line : break_item_lines(items, pt(width))) {
    std::string text;
    for (const LinePiece& piece : line.pieces) {
      // The space before a thing is printed only inside a line; at a line start it is dropped.
      if (!text.empty() && items[piece.item].space_before > Pt()) text.push_back(' ');
      text += items[piece.item].kind == LineItem::Kind::Box ? std::string(items[piece.item].text)
                                                          : piece_text(items[piece.item], piece);
    }
    out.push_back(line.empty_break ? "<empty>" : text);
  }
  return out;
}

// Widths add up as they are written: "[30] ab" is 30 + 6 + 12 = 48, and " cd" would make 66, over
// 60. Where no "_" stands, the things touch, yet the line may still break between them. A written
// hyphen lets a word fill the rest of a line: "[12] aaaa-" is 48. A word that must be cut between
// characters first moves to a line of its own and is cut there, 5 and 3 at 30 pt.
TEST(MixedLineBreaking, BoxesAndWordsTable) {
  style::TextStyle all = ten_pt();
  all.word_break = style::WordBreak::BreakAll;
  struct Case {
    const char* name;
    std::string spec;
    double width;
    std::vector<std::string> lines;
    style::TextStyle style = ten_pt();
  };
  const std::vector<Case> cases = {
      {"words and boxes fill lines", "[30] _ab _cd _[30]", 60, {"[30] ab", "cd [30]"}},
      {"a box wider than the line stands alone", "[90] _ab", 60, {"[90]", "ab"}},
      {"no space: a line may still end before a box", "abcd [20]", 30, {"abcd", "[20]"}},
      {"no space between things, both fit", "ab [12]", 30, {"ab[12]"}},
      {"a hyphen after letters offers a break", "[12] _aaaa-bbbb-cccc", 60, {"[12] aaaa-", "bbbb-cccc"}},
      {"no break before digits", "[12] _2018-05-10", 30, {"[12]", "2018-05-10"}},
      {"forced breaks and an empty line", "ab | | _cd", 60, {"ab", "<empty>", "cd"}},
      {"a word too wide is cut where word-break allows", "[6] _abcdefgh", 30, {"[6]", "abcde", "fgh"}, all},
      {"kept whole otherwise", "[6] _abcdefgh", 30, {"[6]", "abcdefgh"}},
  };
  for (const Case& c : cases) EXPECT_EQ(mixed_lines(c.spec, c.width, c.style), c.lines) << c.name;
}

TEST(MixedLineBreaking, SoftHyphensCutAWordTooWideForItsLine) {
  // "ab" SHY "cd" SHY "ef": 6 pt a character, the hyphen too.
  const std::string word = "ab\xC2\xAD" "cd\xC2\xAD" "ef";
  // On its own line "abcd-" would need 30, so the first cut at 24 pt comes after "ab"; the rest,
  // "cdef", is exactly 24.
  EXPECT_EQ(mixed_lines("[6] _" + word, 24), (std::vector<std::string>{"[6]", "ab-", "cdef"}));
  // Soft hyphens are not used to fill up a started line: "[6] ab-" would be exactly 30, but the
  // word first moves down and is cut there. This differs from written hyphens.
  EXPECT_EQ(mixed_lines("[6] _" + word, 30), (std::vector<std::string>{"[6]", "abcd-", "ef"}));
  // Whole on a line of its own when it fits there.
  EXPECT_EQ(mixed_lines("[6] _" + word, 42), (std::vector<std::string>{"[6]", word}));
  style::TextStyle none = ten_pt();
  none.hyphens = style::Hyphens::None;
  // With hyphens off the word measures 36, overflows the 30 pt line and stays in one piece.
  EXPECT_EQ(mixed_lines("[6] _" + word, 30, none), (std::vector<std::string>{"[6]", word}));
}

// The breaker a paragraph uses is the one for mixed content: the same words
// give the same lines either way.
TEST(MixedLineBreaking, ParagraphLinesEqualMixedLines) {
  const std::vector<std::pair<std::string, double>> cases = {
      {"aa bbb-cccc dd eeeeeeeeeeee f-g-h-i", 40},
      {"one two three four five six seven", 50},
      {"x aaaa-bbbb-cccc", 60},
  };
  for (const auto& [text, width] : cases) {
    std::string spec;
    // Rewrites the text in the notation of mixed_lines: "aa bb" becomes "aa _bb". The texts need
    // single spaces, since a doubled one would leave a "_" with nothing after it.
    for (std::size_t start = 0; start < text.size();) {
      // For the last word find() returns npos, which the minimum turns into the end of the text;
      // start then passes the end and the loop stops.
      const std::size_t end = std::min(text.find(' ', start), text.size());
      spec += (start == 0 ? "" : " _") + text.substr(start, end - start);
      start = end + 1;
    }
    std::vector<std::string> para;
    const LineLayout layout = make(text, Mode::Collapse).layout_lines(pt(width));
    for (const TextLine& l : *layout) para.push_back(l.text);
    EXPECT_EQ(mixed_lines(spec, width), para) << text;
  }
}

}  // namespace
}  // namespace qv::layout
