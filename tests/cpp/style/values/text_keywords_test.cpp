/*
 * Checks the keyword properties of text layout: the parsers that turn text into enum values, the
 * text and token writers that store them in a DeclaredStyle, and the keyword writers for
 * transforms. A stored keyword is compared by its numeric code, while wide keywords are separate
 * states. Some properties share a field, and a shorthand fills several, so the order of calls
 * decides the result. The writer tests therefore run one style through a sequence, and reordering
 * the calls changes what is expected. Refused text leaves the earlier value in place.
 */
#include "style/values/text_keywords.h"

#include <gtest/gtest.h>

#include <string>

#include "css/parser.h"

namespace qv::style {
namespace {

css::TokenList tokens_of(std::string_view text) {
  return css::build_token_list(css::parse_component_values(text));
}

// Declared fields hold a keyword as an 8-bit code, so an enum value has to be cast before it can
// be compared.
template <class E>
std::uint8_t code(E v) {
  return static_cast<std::uint8_t>(v);
}

TEST(TextKeywordParsers, SingleKeywords) {
  EXPECT_EQ(parse_text_align_last("  JUSTIFY "), TextAlignLast::Justify);
  // match-parent has no value of its own here and falls back to Start.
  EXPECT_EQ(parse_text_align_last("match-parent"), TextAlignLast::Start);
  EXPECT_EQ(parse_text_align_last("justify-all"), std::nullopt);
  // "distribute" is accepted as another name for inter-character.
  EXPECT_EQ(parse_text_justify("distribute"), TextJustify::InterCharacter);
  EXPECT_EQ(parse_text_justify("Inter-Word"), TextJustify::InterWord);
  EXPECT_EQ(parse_text_justify("inter word"), std::nullopt);
  // Wide keywords are not the parsers' concern; the writers recognise them.
  EXPECT_EQ(parse_text_justify("inherit"), std::nullopt);
  // The result is a full WhiteSpace value, as there is no separate collapse type: preserve-breaks
  // becomes PreLine.
  EXPECT_EQ(parse_white_space_collapse("preserve-breaks"), WhiteSpace::PreLine);
  EXPECT_EQ(parse_line_break("anywhere"), LineBreak::Anywhere);
  EXPECT_EQ(parse_hyphens("MANUAL"), Hyphens::Manual);
}

TEST(TextWrapParser, Combinations) {
  using M = TextWrapMode;
  using S = TextWrapStyle;
  struct Case {
    const char* text;
    bool valid;
    M mode;
    S style;
  };
  // At most one mode and one style are allowed, in either order. A missing mode becomes Wrap and a
  // missing style Auto, so "balance" is Wrap with Balance. A repeated slot, an unknown word or a
  // var() refuses the whole text. In refused rows the mode and style columns are fillers that are
  // not read.
  const Case cases[] = {
      {"nowrap balance", true, M::NoWrap, S::Balance}, {"balance", true, M::Wrap, S::Balance},
      {"nowrap", true, M::NoWrap, S::Auto},            {"stable wrap", true, M::Wrap, S::Stable},
      {"NOWRAP  pretty", true, M::NoWrap, S::Pretty},  {"wrap wrap", false, M::Wrap, S::Auto},
      {"wrap nowrap", false, M::Wrap, S::Auto},        {"pretty balance", false, M::Wrap, S::Auto},
      {"wrap bogus", false, M::Wrap, S::Auto},         {"", false, M::Wrap, S::Auto},
      {"var(--w) balance", false, M::Wrap, S::Auto},
  };
  for (const Case& c : cases) {
    const auto r = parse_text_wrap(c.text);
    ASSERT_EQ(r.has_value(), c.valid) << c.text;
    if (r) {
      EXPECT_EQ(*r, std::pair(c.mode, c.style)) << c.text;
    }
  }
}

TEST(WhiteSpaceParser, Combinations) {
  using W = WhiteSpace;
  using M = TextWrapMode;
  struct Case {
    const char* text;
    bool valid;
    W ws;
    M mode;
  };
  // Collapse and wrap words combine into one WhiteSpace value plus a mode: "preserve" alone is
  // PreWrap, but with "nowrap" it becomes Pre. A classic keyword such as "pre" already settles
  // both and takes no second word, while "break-spaces" may be followed by "nowrap". BreakSpaces
  // and PreLine stay as they are with "nowrap", and only the mode changes.
  const Case cases[] = {
      {"nowrap", true, W::NoWrap, M::NoWrap},          {"pre", true, W::Pre, M::NoWrap},
      {"normal", true, W::Normal, M::Wrap},            {"pre-line", true, W::PreLine, M::Wrap},
      {"break-spaces", true, W::BreakSpaces, M::Wrap}, {"break-spaces nowrap", true, W::BreakSpaces, M::NoWrap},
      {"preserve", true, W::PreWrap, M::Wrap},         {"preserve nowrap", true, W::Pre, M::NoWrap},
      {"nowrap preserve", true, W::Pre, M::NoWrap},    {"preserve-breaks nowrap", true, W::PreLine, M::NoWrap},
      {"collapse wrap", true, W::Normal, M::Wrap},     {"collapse collapse", false, W::Normal, M::Wrap},
      {"nowrap wrap", false, W::Normal, M::Wrap},      {"pre nowrap", false, W::Normal, M::Wrap},
      {"var(--ws)", false, W::Normal, M::Wrap},        {"", false, W::Normal, M::Wrap},
  };
  for (const Case& c : cases) {
    const auto r = parse_white_space(c.text);
    ASSERT_EQ(r.has_value(), c.valid) << c.text;
    if (r) {
      EXPECT_EQ(*r, std::pair(c.ws, c.mode)) << c.text;
    }
  }
}

TEST(ShorthandWriters, ValuesKeywordsAndMarkers) {
  DeclaredStyle d;
  apply_text_wrap_text(d, "nowrap balance");
  EXPECT_EQ(d.text_wrap_mode.code, code(TextWrapMode::NoWrap));
  EXPECT_EQ(d.text_wrap_style.code, code(TextWrapStyle::Balance));

  // A var() cannot be split between mode and style yet, so both get the same raw text: a prefix
  // naming the shorthand, then the trimmed source in its own case. The typed values from the
  // previous call are cleared.
  apply_text_wrap_text(d, " VAR(--Wrap) balance ");
  const std::string wrap_marker = "__quirevane_text_wrap_shorthand__:VAR(--Wrap) balance";
  EXPECT_EQ(d.text_wrap_mode_raw, wrap_marker);
  EXPECT_EQ(d.text_wrap_style_raw, wrap_marker);
  EXPECT_FALSE(d.text_wrap_mode.is_set());
  EXPECT_FALSE(d.text_wrap_style.is_set());
  EXPECT_EQ(text_wrap_shorthand_marker(" VAR(--Wrap) balance\t"), wrap_marker);

  apply_text_wrap_text(d, "wrap wrap");  // dropped
  // The refused text has left the stored marker alone.
  EXPECT_EQ(d.text_wrap_mode_raw, wrap_marker);

  // white-space writes the wrap mode as well, so it replaces the marker there. One text-wrap
  // marker can thus survive in the style field only.
  apply_white_space_text(d, "pre-wrap");
  EXPECT_EQ(d.white_space.code, code(WhiteSpace::PreWrap));
  EXPECT_EQ(d.text_wrap_mode.code, code(TextWrapMode::Wrap));
  EXPECT_FALSE(d.text_wrap_mode_raw.has_value());
  EXPECT_EQ(d.text_wrap_style_raw, wrap_marker);  // white-space does not touch the style

  apply_white_space_text(d, "var(--Ws)");
  EXPECT_EQ(d.white_space_raw, "__quirevane_white_space_shorthand__:var(--Ws)");
  // As with text-wrap, both fields carry the same marker, here with the prefix for white-space.
  EXPECT_EQ(d.text_wrap_mode_raw, d.white_space_raw);

  apply_white_space_text(d, "revert-layer");
  EXPECT_FALSE(d.white_space.is_set() || d.text_wrap_mode.is_set());
  EXPECT_FALSE(d.white_space_raw || d.text_wrap_mode_raw);
  EXPECT_EQ(d.revert_flags[revert_flag::kWhiteSpace], 1);
  EXPECT_EQ(d.revert_flags[revert_flag::kTextWrapMode], 1);

  // Each shorthand lowers only the flags of the fields it writes, so the white-space flag from the
  // step before stays at 1.
  apply_text_wrap_text(d, "unset");
  EXPECT_TRUE(d.text_wrap_mode.is_inherit());
  EXPECT_TRUE(d.text_wrap_style.is_inherit());
  EXPECT_EQ(d.revert_flags[revert_flag::kTextWrapMode], 0);
  EXPECT_EQ(d.revert_flags[revert_flag::kWhiteSpace], 1);
}

TEST(SingleTextWriters, SharedFieldsAndRawTexts) {
  DeclaredStyle d;
  // Sets both fields to their NoWrap value, which the next call only half replaces.
  apply_white_space_text(d, "nowrap");
  apply_white_space_collapse_text(d, "preserve");
  // The collapse writer knows nothing of the wrap mode, so white_space now says PreWrap beside a
  // NoWrap mode. The white_space code alone does not tell whether lines wrap.
  EXPECT_EQ(d.white_space.code, code(WhiteSpace::PreWrap));
  EXPECT_EQ(d.text_wrap_mode.code, code(TextWrapMode::NoWrap));  // untouched

  apply_word_break_text(d, "keep-all");
  // The later call wins: keep-all is overwritten because both properties store into word_break.
  apply_overflow_wrap_text(d, "break-word");  // word-wrap writes the same field
  EXPECT_EQ(d.word_break.code, code(WordBreak::BreakWord));
  // "anywhere" is no word-break keyword and is ignored here, while the overflow-wrap writer below
  // accepts it for the same field.
  apply_word_break_text(d, "anywhere");
  EXPECT_EQ(d.word_break.code, code(WordBreak::BreakWord));
  apply_overflow_wrap_text(d, "anywhere");
  EXPECT_EQ(d.word_break.code, code(WordBreak::Anywhere));
  apply_overflow_wrap_text(d, "var(--wb)");  // no raw text for this field
  EXPECT_EQ(d.word_break.code, code(WordBreak::Anywhere));

  // Raw text counts as taken, so the result is true although the typed field stays unset.
  EXPECT_TRUE(apply_line_break_text(d, "VAR(--Lb)"));
  EXPECT_FALSE(d.line_break.is_set());
  EXPECT_EQ(d.line_break_raw, "VAR(--Lb)");
  EXPECT_FALSE(apply_line_break_text(d, "bogus"));
  EXPECT_EQ(d.line_break_raw, "VAR(--Lb)");
  // A valid keyword must drop the raw text, or the old var() would remain beside the new value.
  EXPECT_TRUE(apply_line_break_text(d, "strict"));
  EXPECT_FALSE(d.line_break_raw.has_value());

  // text-justify is inherited, so revert ends as inherit.
  EXPECT_TRUE(apply_text_justify_text(d, "revert"));
  EXPECT_TRUE(d.text_justify.is_inherit());
  EXPECT_TRUE(apply_hyphens_text(d, "revert-layer"));
  EXPECT_FALSE(d.hyphens.is_set());
  EXPECT_EQ(d.revert_flags[revert_flag::kHyphens], 1);
  EXPECT_TRUE(apply_hyphens_text(d, "auto"));
  EXPECT_EQ(d.revert_flags[revert_flag::kHyphens], 0);
}

TEST(HyphenateCharacter, TextWriter) {
  using K = HyphenateCharacterValue::Kind;
  struct Case {
    const char* text;
    K kind;  // NotSet: unchanged from the starting Text "x"
    const char* value;
  };
  // Only a single quoted string is taken as text, with its quotes removed. An empty string is
  // still a Text value, not an unset one, while a bare hyphen or a second word is refused.
  const Case cases[] = {
      {"'-'", K::Text, "-"},     {"\"Ab\"", K::Text, "Ab"}, {"''", K::Text, ""},
      {"AUTO", K::Auto, ""},     {"'-' x", K::NotSet, "x"}, {"-", K::NotSet, "x"},
      {"unset", K::Inherit, ""}, {"initial", K::Initial, ""},
  };
  for (const Case& c : cases) {
    DeclaredStyle d;
    // The starting "x" makes a refusal visible, since the value must survive it.
    set_hyphenate_character(d, HyphenateCharacterValue{K::Text, "x"});
    apply_hyphenate_character_text(d, c.text);
    // NotSet in a row stands for no change, so it is mapped back to the starting Text kind.
    const K want = c.kind == K::NotSet ? K::Text : c.kind;
    EXPECT_EQ(d.hyphenate_character.kind, want) << c.text;
    if (want == K::Text) {
      EXPECT_EQ(d.hyphenate_character.text, c.value) << c.text;
    }
  }
  DeclaredStyle d;
  apply_hyphenate_character_text(d, " var(--Hc) ");
  EXPECT_EQ(d.hyphenate_character_raw, "var(--Hc)");
  EXPECT_FALSE(d.hyphenate_character.is_set());
  // revert-layer has to remove the raw var() text as well as raise the flag.
  apply_hyphenate_character_text(d, "revert-layer");
  EXPECT_FALSE(d.hyphenate_character_raw.has_value());
  EXPECT_EQ(d.revert_flags[revert_flag::kHyphenateCharacter], 1);
}

TEST(VerticalAlignWriter, InheritIsKeptAsRawText) {
  DeclaredStyle d;
  apply_vertical_align_text(d, " INHERIT ");
  EXPECT_FALSE(d.vertical_align.is_set());
  // Here inherit is stored as trimmed, lower-case raw text with the typed field unset, so code
  // that looks only at the typed state will miss it.
  EXPECT_EQ(d.vertical_align_raw, "inherit");
  apply_vertical_align_text(d, "initial");
  // "initial" is resolved at once to Baseline, with no separate initial state, and it drops the
  // raw inherit.
  EXPECT_EQ(d.vertical_align.code, code(VerticalAlign::Baseline));
  EXPECT_FALSE(d.vertical_align_raw.has_value());
  // This writer does not take lengths, so the baseline from the previous call stays.
  apply_vertical_align_text(d, "10px");
  EXPECT_EQ(d.vertical_align.code, code(VerticalAlign::Baseline));
  apply_vertical_align_text(d, "var(--Va)");
  EXPECT_EQ(d.vertical_align_raw, "var(--Va)");
  apply_vertical_align_text(d, "revert-layer");
  EXPECT_FALSE(d.vertical_align_raw.has_value());
  EXPECT_EQ(d.revert_flags[revert_flag::kVerticalAlign], 1);
}

TEST(KeywordTokenWriters, OnlyTheFirstIdentifierCounts) {
  DeclaredStyle d;
  // The search stops at the first identifier even if it is unknown, so the valid "justify" after
  // it is not reached.
  apply_text_align_last_token(tokens_of("bogus justify"), d);
  EXPECT_FALSE(d.text_align_last.is_set());
  // Dimensions and strings are not identifiers and are passed over, which makes Justify the first
  // one.
  apply_text_align_last_token(tokens_of("12px \"s\" Justify"), d);
  EXPECT_EQ(d.text_align_last.code, code(TextAlignLast::Justify));
  apply_text_align_last_token(tokens_of("revert-layer"), d);
  EXPECT_FALSE(d.text_align_last.is_set());
  EXPECT_EQ(d.revert_flags[revert_flag::kTextAlignLast], 1);

  // "unset" differs by property in these writers: direction becomes initial, while text-transform
  // below becomes inherit.
  apply_direction_token(tokens_of("unset"), d);
  EXPECT_TRUE(d.direction.is_initial());
  apply_direction_token(tokens_of("rtl"), d);
  EXPECT_EQ(d.direction.code, code(Direction::Rtl));
  apply_text_transform_token(tokens_of("unset"), d);
  EXPECT_TRUE(d.text_transform.is_inherit());
  apply_text_overflow_token(tokens_of("revert"), d);
  EXPECT_TRUE(d.text_overflow.is_initial());
  apply_text_overflow_token(tokens_of("ellipsis"), d);
  EXPECT_EQ(d.text_overflow.code, code(TextOverflow::Ellipsis));

  // A keyword drops the raw text of its field; line-break takes wide keywords only.
  set_line_break_text(d, "var(--lb)");
  // "strict" is a valid line-break value for the text writer but is ignored here, so even the raw
  // text stays.
  apply_line_break_token(tokens_of("strict"), d);
  EXPECT_EQ(d.line_break_raw, "var(--lb)");
  apply_line_break_token(tokens_of("initial"), d);
  EXPECT_TRUE(d.line_break.is_initial());
  EXPECT_FALSE(d.line_break_raw.has_value());
  set_text_justify_text(d, "var(--tj)");
  // In contrast to line-break, this token writer also takes the property's own keywords.
  apply_text_justify_token(tokens_of("inter-word"), d);
  EXPECT_EQ(d.text_justify.code, code(TextJustify::InterWord));
  EXPECT_FALSE(d.text_justify_raw.has_value());
  apply_hyphens_token(tokens_of("1px"), d);  // no identifier: nothing
  EXPECT_FALSE(d.hyphens.is_set());
}

TEST(TransformTokenWriters, StatesOnly) {
  TransformListValue list;
  // "none" is an empty list, which is a set value and differs from the initial state.
  apply_wide_keyword_token_a(tokens_of("none"), list);
  EXPECT_EQ(list, TransformListValue::list({}));
  apply_wide_keyword_token_a(tokens_of("inherit"), list);
  EXPECT_EQ(list, TransformListValue::inherit());
  // The writer receives only the value and no style, so there is no flag to raise, and
  // revert-layer becomes initial.
  apply_wide_keyword_token_a(tokens_of("revert-layer"), list);
  EXPECT_EQ(list, TransformListValue::initial());
  // Transform functions are not parsed by this writer, so the earlier state stays.
  apply_wide_keyword_token_a(tokens_of("rotate(1deg)"), list);
  EXPECT_EQ(list, TransformListValue::initial());

  TransformOriginValue origin;
  // "none" means nothing for an origin and leaves it unset, although the list writer accepts it.
  apply_wide_keyword_token_b(tokens_of("none"), origin);
  EXPECT_FALSE(origin.is_set());
  apply_wide_keyword_token_b(tokens_of("unset"), origin);
  EXPECT_EQ(origin.state, TransformOriginValue::State::Initial);
  apply_wide_keyword_token_b(tokens_of("Inherit"), origin);
  EXPECT_EQ(origin.state, TransformOriginValue::State::Inherit);
}

}  // namespace
}  // namespace qv::style
