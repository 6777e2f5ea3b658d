/*
 * Checks a property's component values against that property's grammar and builds the typed value,
 * or returns nothing when they do not fit. read_value picks a routine by property id; that routine
 * walks the values with a Cursor, which skips whitespace and comments, and must account for all of
 * them. Piece readers such as read_amount and read_alignment take what they recognise and leave
 * the rest to the caller, which is how the any-order shorthands try one part after another.
 * AmountSpec describes what a length-like slot accepts. Some shorthands and lists are only
 * validated and then kept as a trimmed token list.
 */
#include "css/values/detail/grammar.h"

#include <algorithm>
#include <vector>

#include "css/values/detail/readers.h"

namespace qv::css::values::detail {
namespace {

using P = PropertyId;
using Words = std::vector<std::string_view>;

// Compares the lower-cased identifier with the list, so the words must be given in lower case. The
// cursor moves only on a match, which lets callers try several lists in turn at the same position.
std::optional<std::string> read_keyword(Cursor& c, Words words) {
  auto w = c.peek_ident_lower();
  if (!w) return std::nullopt;
  for (std::string_view k : words) {
    if (*w == k) {
      c.next();
      return std::string(k);
    }
  }
  return std::nullopt;
}

// Runs one reader and demands that it use up the input. For a colour, "red blue" fails because
// blue is left over, and an empty span fails before the reader runs, so readers called through
// here start on a value.
template <typename T, typename F>
std::optional<T> whole(ComponentSpan values, F&& read) {
  Cursor c(values);
  if (c.at_end()) return std::nullopt;
  std::optional<T> v = read(c);
  if (!v || !c.at_end()) return std::nullopt;
  return v;
}

// Sees only top-level slashes, since the contents of functions and blocks sit in their children.
// The pieces number one more than the slashes and may be empty: "1 /" gives two, the second empty,
// which the callers' own checks have to refuse.
std::vector<ComponentSpan> split_slashes(ComponentSpan span) {
  std::vector<ComponentSpan> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < span.size(); ++i) {
    if (span[i].token.is_delim(U'/')) {
      out.push_back(span.subspan(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(span.subspan(start));
  return out;
}

// Copies the values without the outer whitespace, so the result no longer depends on the span it
// came from.
ComponentValues trimmed(ComponentSpan values) {
  ComponentSpan t = trim_whitespace(values);
  return ComponentValues(t.begin(), t.end());
}

// Amount grammars.
struct AmountSpec {
  // Tried before anything else; entries must be lower case.
  Words keywords;
  // Switching this off also shuts out percentages, because both go through the same length reader.
  bool lengths = true;
  bool percentages = true;
  // Governs lengths and percentages only; plain numbers have their own switch below.
  bool negative = true;
  // Accepts plain numbers and also changes how a bare 0 is read: it becomes a number instead of a
  // zero length.
  bool numbers = false;
  // Has an effect only together with numbers.
  bool integers_only = false;
  bool negative_numbers = true;
  // Admits the function form fit-content(...). The bare word is separate and has to be listed in
  // keywords.
  bool fit_content = false;
};

// Tries the alternatives in a fixed order: keyword, fit-content(), number, length. The number step
// has to precede the length step, so that a slot taking both reads a unitless value as a number.
std::optional<Amount> read_amount(Cursor& c, const AmountSpec& spec) {
  if (auto k = read_keyword(c, spec.keywords)) return Amount::of_keyword(*k);
  if (spec.fit_content) {
    const ComponentValue* v = c.peek();
    if (v && v->is_function("fit-content")) {
      LengthOptions o;
      o.negative = false;
      // The argument is parsed from the function's children, so the outer cursor advances only
      // once it is known to be good. A bad argument ends the read, with no attempt as a plain
      // length.
      auto arg = read_length_percentage(children_of(*v), o);
      if (!arg) return std::nullopt;
      c.next();
      Amount a = Amount::of_keyword("fit-content");
      a.argument = std::move(arg);
      return a;
    }
  }
  if (spec.numbers) {
    const ComponentValue* v = c.peek();
    // A math function may compute a number or a length, and its name does not tell which. It is
    // tried as a number first; when that fails, as for calc(1px + 2px), the cursor goes back and
    // the length step gets it.
    if (v && (v->kind() == TokenKind::Number || (v->is_function() && is_math_function(*v)))) {
      std::size_t pos = c.position();
      std::optional<float> n;
      if (spec.integers_only) {
        if (auto i = read_integer(c)) n = static_cast<float>(*i);
      } else {
        n = read_number(c);
      }
      if (n) {
        // A number of the wrong sign is a final refusal and does not fall through to the length
        // step.
        if (!spec.negative_numbers && *n < 0) {
          c.reset(pos);
          return std::nullopt;
        }
        return Amount::of_number(*n);
      }
      c.reset(pos);
    }
  }
  if (spec.lengths) {
    LengthOptions o;
    o.percentages = spec.percentages;
    o.negative = spec.negative;
    // A bare 0 in a context that takes numbers is the number.
    o.unitless_zero = !spec.numbers;
    if (auto lp = read_lp(c, o)) return Amount::of_length(std::move(*lp));
  }
  return std::nullopt;
}

// Reads one to max amounts separated by whitespace. They are stored as written: with max 4, "1px
// 2px" yields two entries, not four, so spreading them over the sides is left to the user of the
// value.
std::optional<PropertyValue> amounts(ComponentSpan values, const AmountSpec& spec, std::size_t max) {
  Cursor c(values);
  Amounts out;
  while (!c.at_end()) {
    // Checked before reading, so a surplus value rejects the whole list instead of being dropped:
    // "1px 2px 3px" fails where max is 2.
    if (out.values.size() >= max) return std::nullopt;
    auto a = read_amount(c, spec);
    if (!a) return std::nullopt;
    out.values.push_back(std::move(*a));
  }
  // An empty or whitespace-only span skips the loop and is refused here.
  if (out.values.empty()) return std::nullopt;
  return out;
}

std::optional<PropertyValue> amount(ComponentSpan values, const AmountSpec& spec) {
  auto a = whole<Amount>(values, [&](Cursor& c) { return read_amount(c, spec); });
  if (!a) return std::nullopt;
  return *a;
}

// Exactly one word from the list, stored in the list's lower-case spelling however it was written.
std::optional<PropertyValue> keyword(ComponentSpan values, Words words) {
  auto k = whole<std::string>(values, [&](Cursor& c) { return read_keyword(c, words); });
  if (!k) return std::nullopt;
  return Keyword{*k};
}

// Repeats are allowed, because position carries the meaning: "hidden hidden" is two entries.
std::optional<PropertyValue> keyword_list(ComponentSpan values, Words words, std::size_t max) {
  Cursor c(values);
  Keywords out;
  while (!c.at_end()) {
    if (out.names.size() >= max) return std::nullopt;
    auto k = read_keyword(c, words);
    if (!k) return std::nullopt;
    out.names.push_back(*k);
  }
  if (out.names.empty()) return std::nullopt;
  return out;
}

// Each comma piece must hold exactly one word. A doubled or trailing comma leaves an empty piece,
// which whole refuses.
std::optional<PropertyValue> comma_keywords(ComponentSpan values, Words words) {
  Keywords out;
  out.comma_separated = true;
  for (ComponentSpan piece : split_commas(values)) {
    auto k = whole<std::string>(piece, [&](Cursor& c) { return read_keyword(c, words); });
    if (!k) return std::nullopt;
    out.names.push_back(*k);
  }
  return out;
}

// These tables are vectors filled during static initialisation, so read_value must not be called
// from another file's static initialiser, where they may still be empty.
const Words kLineStyles = {"none", "hidden", "dotted", "dashed", "solid", "double", "groove", "ridge", "inset", "outset"};
// Differs from the border list in two words: auto is added and hidden is missing.
const Words kOutlineStyles = {"auto", "none", "dotted", "dashed", "solid", "double", "groove", "ridge", "inset", "outset"};
const Words kBoxes = {"border-box", "padding-box", "content-box"};
const Words kOverflow = {"visible", "hidden", "clip", "scroll", "auto"};

// Shared by border, outline and their width properties; none of them takes a percentage or a
// negative width.
AmountSpec line_width_spec() {
  AmountSpec s;
  s.keywords = {"thin", "medium", "thick"};
  s.percentages = false;
  s.negative = false;
  return s;
}

// The max- properties use none where the others use auto; the remaining keywords are the same and
// must be kept in step. Both forms accept fit-content bare and as a function.
AmountSpec size_spec(bool max) {
  AmountSpec s;
  if (max) {
    s.keywords = {"none", "min-content", "max-content", "fit-content", "stretch", "-webkit-fill-available", "-moz-available", "-webkit-min-content", "-webkit-max-content", "-webkit-fit-content"};
  } else {
    s.keywords = {"auto", "min-content", "max-content", "fit-content", "stretch", "-webkit-fill-available", "-moz-available", "-webkit-min-content", "-webkit-max-content", "-webkit-fit-content"};
  }
  s.negative = false;
  s.fit_content = true;
  return s;
}

// Used for margins and insets, where negative lengths are valid, so the default for negative
// stays.
AmountSpec auto_lp() {
  AmountSpec s;
  s.keywords = {"auto"};
  return s;
}

AmountSpec padding_spec() {
  AmountSpec s;
  s.keywords = {};
  s.negative = false;
  return s;
}

AmountSpec gap_spec() {
  AmountSpec s;
  s.keywords = {"normal"};
  s.negative = false;
  return s;
}

// Display.
std::optional<PropertyValue> display(ComponentSpan values) {
  Cursor c(values);
  std::vector<std::string> words;
  while (!c.at_end()) {
    auto w = c.peek_ident_lower();
    if (!w || words.size() >= 3) return std::nullopt;
    words.push_back(*w);
    c.next();
  }
  if (words.empty()) return std::nullopt;
  DisplayValue d;
  // Keeps the words in their written order, lower-cased, next to the normalised outer and inner
  // pair.
  d.written = words;
  using O = DisplayValue::Outer;
  using I = DisplayValue::Inner;
  // These words are valid only on their own. Single words not found here, such as block or flex,
  // go on to the general loop below.
  if (words.size() == 1) {
    const std::string& w = words[0];
    if (w == "none" || w == "contents") {
      d.kind = DisplayValue::Kind::Box;
      d.keyword = w;
      return d;
    }
    static constexpr std::string_view kInternal[] = {
        "table-row-group", "table-header-group", "table-footer-group", "table-row", "table-cell",
        "table-column-group", "table-column", "table-caption", "ruby-base", "ruby-text",
        "ruby-base-container", "ruby-text-container"};
    for (std::string_view k : kInternal) {
      if (w == k) {
        d.kind = DisplayValue::Kind::Internal;
        d.keyword = w;
        return d;
      }
    }
    struct Legacy {
      std::string_view word;
      O outer;
      I inner;
      bool li;
    };
    // Hyphenated and prefixed words are mapped to the pair they stand for: inline-block becomes
    // the same outer and inner as "inline flow-root". Only the written words still tell the two
    // apart.
    static constexpr Legacy kLegacy[] = {
        {"inline-block", O::Inline, I::FlowRoot, false}, {"inline-table", O::Inline, I::Table, false},
        {"inline-flex", O::Inline, I::Flex, false}, {"inline-grid", O::Inline, I::Grid, false},
        {"-webkit-box", O::Block, I::LegacyBox, false}, {"-moz-box", O::Block, I::LegacyBox, false},
        {"-webkit-inline-box", O::Inline, I::LegacyBox, false}, {"-moz-inline-box", O::Inline, I::LegacyBox, false},
        {"-webkit-flex", O::Block, I::Flex, false}, {"-ms-flexbox", O::Block, I::Flex, false},
        {"-webkit-inline-flex", O::Inline, I::Flex, false}, {"-ms-inline-flexbox", O::Inline, I::Flex, false},
        {"-ms-grid", O::Block, I::Grid, false}, {"-ms-inline-grid", O::Inline, I::Grid, false}};
    for (const Legacy& l : kLegacy) {
      if (w == l.word) {
        d.outer = l.outer;
        d.inner = l.inner;
        return d;
      }
    }
  }
  // Optionals tell a part not given from one given, which both the duplicate checks and the
  // defaults below depend on. "flex inline" and "inline flex" give the same result; "block inline"
  // is refused.
  std::optional<O> outer;
  std::optional<I> inner;
  bool li = false;
  for (const std::string& w : words) {
    if (w == "block" || w == "inline" || w == "run-in") {
      if (outer) return std::nullopt;
      outer = w == "block" ? O::Block : w == "inline" ? O::Inline : O::RunIn;
    } else if (w == "flow" || w == "flow-root" || w == "table" || w == "flex" || w == "grid" || w == "ruby") {
      if (inner) return std::nullopt;
      inner = w == "flow" ? I::Flow : w == "flow-root" ? I::FlowRoot : w == "table" ? I::Table
            : w == "flex" ? I::Flex : w == "grid" ? I::Grid : I::Ruby;
    } else if (w == "list-item") {
      if (li) return std::nullopt;
      li = true;
    } else {
      return std::nullopt;
    }
  }
  // A list item can only have flow or flow-root inside, so "list-item flex" is refused.
  if (li && inner && *inner != I::Flow && *inner != I::FlowRoot) return std::nullopt;
  // Fills in the missing half. "flex" becomes block flex, "inline" becomes inline flow, and "ruby"
  // is the exception that defaults to inline outside.
  d.inner = inner.value_or(I::Flow);
  d.outer = outer.value_or(inner && *inner == I::Ruby ? O::Inline : O::Block);
  d.list_item = li;
  return d;
}

// Border and outline shorthands.
std::optional<PropertyValue> border(ComponentSpan values, bool outline) {
  Cursor c(values);
  BorderValue b;
  // Initial values for the parts left out: "solid" alone still yields a medium width in the
  // current colour.
  b.width = Amount::of_keyword("medium");
  b.style = "none";
  b.color = CssColor::current_color();
  AmountSpec ws = line_width_spec();
  while (!c.at_end()) {
    if (!b.width_written) {
      if (auto w = read_amount(c, ws)) {
        b.width = std::move(*w);
        b.width_written = true;
        continue;
      }
    }
    if (!b.style_written) {
      if (auto s = read_keyword(c, outline ? kOutlineStyles : kLineStyles)) {
        b.style = *s;
        b.style_written = true;
        continue;
      }
    }
    if (!b.color_written) {
      if (auto col = read_color(c)) {
        b.color = std::move(*col);
        b.color_written = true;
        continue;
      }
    }
    // Reached by an unknown value and by a repeated part, as in "solid dashed", where the style
    // slot is already taken.
    return std::nullopt;
  }
  // Only an empty value gets here with no part written, and it is refused.
  if (!b.width_written && !b.style_written && !b.color_written) return std::nullopt;
  return b;
}

// One to four colours in written order, with no spreading over the sides.
std::optional<PropertyValue> colors(ComponentSpan values) {
  Cursor c(values);
  Colors out;
  while (!c.at_end()) {
    if (out.values.size() >= 4) return std::nullopt;
    auto col = read_color(c);
    if (!col) return std::nullopt;
    out.values.push_back(std::move(*col));
  }
  if (out.values.empty()) return std::nullopt;
  return out;
}

std::optional<PropertyValue> color(ComponentSpan values) {
  auto col = whole<CssColor>(values, [](Cursor& c) { return read_color(c); });
  if (!col) return std::nullopt;
  return *col;
}

// Flex.
std::optional<PropertyValue> flex(ComponentSpan values) {
  Cursor c(values);
  FlexValue f;
  // The basis a shorthand has when it names none: "flex: 1" gets 0%, whereas the auto and none
  // keywords below set the basis to auto.
  f.basis = Amount::of_length(LengthPercentage::percentage(0.0f));
  // Both keywords must stand alone. auto means 1 1 auto and none means 0 0 auto.
  if (auto k = read_keyword(c, {"none", "auto"})) {
    if (!c.at_end()) return std::nullopt;
    f.keyword = *k;
    f.grow = *k == "auto" ? 1.0f : 0.0f;
    f.shrink = *k == "auto" ? 1.0f : 0.0f;
    f.basis = Amount::of_keyword("auto");
    return f;
  }
  bool grow = false, basis = false;
  AmountSpec bs = size_spec(false);
  // Replaces the keyword list of size_spec but keeps its ban on negatives and its fit-content()
  // form.
  bs.keywords = {"auto", "content", "min-content", "max-content", "fit-content"};
  while (!c.at_end()) {
    std::size_t pos = c.position();
    if (!grow) {
      // A unitless number goes to grow and shrink before basis is considered. In "1 1 0" the first
      // two fill those slots, and only the 0 left over is read as a zero length for the basis.
      if (auto n = read_number(c); n && *n >= 0) {
        f.grow = *n;
        grow = true;
        // Shrink is looked for only directly after grow, so "1 10px 2" is refused: by the time 2
        // is reached both slots are taken.
        if (auto s = read_number(c)) {
          if (*s < 0) return std::nullopt;
          f.shrink = *s;
        }
        continue;
      }
      // A negative number was already consumed by read_number, so the cursor must go back before
      // the basis is tried.
      c.reset(pos);
    }
    if (!basis) {
      if (auto b = read_amount(c, bs)) {
        f.basis = std::move(*b);
        basis = true;
        continue;
      }
    }
    return std::nullopt;
  }
  // Catches the empty value, for which the loop never ran.
  if (!grow && !basis) return std::nullopt;
  // A basis alone implies a grow factor of 1, so "10px" is read as growing from 10px.
  if (!grow) f.grow = 1.0f;
  return f;
}

// Alignment.
enum class AlignKind { Content, JustifyContent, Items, JustifyItems, Self, JustifySelf };

// Tries the baseline forms, then the words that stand alone, and last an optional safe or unsafe
// with a position. kind decides which words each step allows.
std::optional<Alignment> read_alignment(Cursor& c, AlignKind kind) {
  Alignment a;
  if (auto b = read_keyword(c, {"first", "last"})) {
    // first and last mean nothing without baseline. The word is already consumed on failure, so
    // callers must give up then and not try another reader.
    if (!c.consume_ident("baseline")) return std::nullopt;
    a.baseline = *b;
    a.keyword = "baseline";
    return a;
  }
  if (c.consume_ident("baseline")) {
    a.keyword = "baseline";
    return a;
  }
  // Two traits drive the word lists: content kinds distribute space between items, and justify
  // kinds additionally know left and right.
  bool content = kind == AlignKind::Content || kind == AlignKind::JustifyContent;
  bool justify = kind == AlignKind::JustifyContent || kind == AlignKind::JustifyItems || kind == AlignKind::JustifySelf;
  if (content) {
    if (auto k = read_keyword(c, {"normal", "space-between", "space-around", "space-evenly", "stretch"})) {
      a.keyword = *k;
      return a;
    }
  } else {
    // auto is offered only to the self kinds, where it can defer to the container.
    Words extra = kind == AlignKind::Self || kind == AlignKind::JustifySelf ? Words{"auto", "normal", "stretch", "anchor-center"}
                                                                             : Words{"normal", "stretch", "anchor-center"};
    if (auto k = read_keyword(c, extra)) {
      a.keyword = *k;
      return a;
    }
  }
  // After safe or unsafe only a position may follow, so "safe center" is accepted and "safe
  // stretch" is refused.
  if (auto o = read_keyword(c, {"safe", "unsafe"})) a.overflow = *o;
  std::optional<std::string> pos;
  if (content) {
    // left and right belong to the justify lists only, so the same word can be valid for
    // justify-content and invalid for align-content.
    pos = justify ? read_keyword(c, {"center", "start", "end", "flex-start", "flex-end", "left", "right"})
                  : read_keyword(c, {"center", "start", "end", "flex-start", "flex-end"});
  } else {
    pos = justify ? read_keyword(c, {"center", "start", "end", "self-start", "self-end", "flex-start", "flex-end", "left", "right"})
                  : read_keyword(c, {"center", "start", "end", "self-start", "self-end", "flex-start", "flex-end"});
  }
  if (!pos) return std::nullopt;
  a.keyword = *pos;
  return a;
}

std::optional<PropertyValue> alignment(ComponentSpan values, AlignKind kind) {
  auto a = whole<Alignment>(values, [&](Cursor& c) { return read_alignment(c, kind); });
  if (!a) return std::nullopt;
  return *a;
}

// Checks the align half and then, if anything is left, the justify half against their own
// grammars. The parsed halves are discarded and the tokens kept. A single value is judged by the
// first kind, so "left" alone is refused.
std::optional<PropertyValue> place(ComponentSpan values, AlignKind first, AlignKind second) {
  Cursor c(values);
  if (!read_alignment(c, first)) return std::nullopt;
  if (!c.at_end() && !read_alignment(c, second)) return std::nullopt;
  if (!c.at_end()) return std::nullopt;
  return Tokens{trimmed(values)};
}

// Fonts.
std::optional<FontStyleValue> read_font_style(Cursor& c) {
  auto k = read_keyword(c, {"normal", "italic", "oblique"});
  if (!k) return std::nullopt;
  FontStyleValue s;
  s.keyword = *k;
  if (*k == "oblique") {
    std::size_t pos = c.position();
    if (auto a = read_angle(c, false)) {
      float deg = a->degrees();
      // Written as a negated range test so that NaN is refused too. Both limits are valid, 100deg
      // is not.
      if (!(deg >= -90.0f && deg <= 90.0f)) {
        c.reset(pos);
        return std::nullopt;
      }
      s.angle = *a;
      s.angle_written = true;
    }
  }
  return s;
}

AmountSpec font_weight_spec() {
  AmountSpec s;
  s.keywords = {"normal", "bold", "bolder", "lighter"};
  // Without this a size in the font shorthand could be taken for a weight: in "700 12px serif"
  // only 700 may match.
  s.lengths = false;
  s.numbers = true;
  s.negative_numbers = false;
  return s;
}

std::optional<Amount> read_font_weight(Cursor& c) {
  std::size_t pos = c.position();
  auto a = read_amount(c, font_weight_spec());
  // Keywords pass untouched; numbers must lie in 1..1000, both ends included.
  if (a && a->kind == Amount::Kind::Number && !(a->number >= 1.0f && a->number <= 1000.0f)) {
    // The reset matters in the font shorthand: in "0 serif" the 0 is no valid weight and must
    // still be there to be read as the size.
    c.reset(pos);
    return std::nullopt;
  }
  return a;
}

AmountSpec font_size_spec() {
  AmountSpec s;
  s.keywords = {"xx-small", "x-small", "small", "medium", "large", "x-large", "xx-large", "xxx-large", "smaller", "larger", "math"};
  s.negative = false;
  return s;
}

// A number and a percentage stay different kinds of amount: "1.5" is stored as a number, "150%" as
// a length-percentage. Neither may be negative.
AmountSpec line_height_spec() {
  AmountSpec s;
  s.keywords = {"normal"};
  s.numbers = true;
  s.negative = false;
  s.negative_numbers = false;
  return s;
}

// Leaves out normal, which font() takes in its own step because there it could belong to any of
// four parts.
const Words kStretch = {"ultra-condensed", "extra-condensed", "condensed", "semi-condensed", "semi-expanded", "expanded", "extra-expanded", "ultra-expanded"};

// Reads up to four optional parts in any order, then the fixed tail: size, optional slash with
// line height, and family. Size and family are mandatory.
std::optional<PropertyValue> font(ComponentSpan values) {
  Cursor c(values);
  FontValue f;
  f.style.keyword = "normal";
  f.weight = Amount::of_keyword("normal");
  f.variant_caps = "normal";
  f.stretch = Amount::of_keyword("normal");
  f.line_height = Amount::of_keyword("normal");
  bool style = false, weight = false, caps = false, stretch = false;
  // Counts the four optional slots. Each normal uses one up without saying which, as the defaults
  // already hold; a fifth normal is left for the size reader, which does not know the word.
  for (int k = 0; k < 4 && !c.at_end(); ++k) {
    if (c.consume_ident("normal")) continue;
    if (!style) {
      if (auto s = read_font_style(c)) {
        f.style = *s;
        style = true;
        continue;
      }
    }
    if (!caps && c.consume_ident("small-caps")) {
      f.variant_caps = "small-caps";
      caps = true;
      continue;
    }
    if (!weight) {
      if (auto w = read_font_weight(c)) {
        f.weight = *w;
        weight = true;
        continue;
      }
    }
    if (!stretch) {
      if (auto s = read_keyword(c, kStretch)) {
        f.stretch = Amount::of_keyword(*s);
        stretch = true;
        continue;
      }
    }
    // The first value that fits no open slot has to be the size, so the loop stops without
    // consuming it.
    break;
  }
  AmountSpec ss = font_size_spec();
  // The font-size keywords without math, which the shorthand does not take. A change to the list
  // in font_size_spec needs the same change here.
  ss.keywords = {"xx-small", "x-small", "small", "medium", "large", "x-large", "xx-large", "xxx-large", "smaller", "larger"};
  auto size = read_amount(c, ss);
  if (!size) return std::nullopt;
  f.size = std::move(*size);
  if (c.consume_delim(U'/')) {
    auto lh = read_amount(c, line_height_spec());
    if (!lh) return std::nullopt;
    f.line_height = std::move(*lh);
    f.line_height_written = true;
  }
  // Everything after the size belongs to the family list, commas included, so the rest of the span
  // is handed over whole.
  auto family = read_font_family_list(c.rest());
  if (!family) return std::nullopt;
  f.family = std::move(*family);
  return f;
}

std::optional<PropertyValue> font_family(ComponentSpan values) {
  auto list = read_font_family_list(values);
  if (!list) return std::nullopt;
  return *list;
}

// Shadows.
std::optional<PropertyValue> shadows(ComponentSpan values, bool box) {
  ShadowList out;
  {
    // A separate cursor only tests for none; otherwise reading starts again from the span, split
    // at its commas.
    Cursor c(values);
    if (c.consume_ident("none")) {
      if (!c.at_end()) return std::nullopt;
      return out;
    }
  }
  LengthOptions lo;
  lo.percentages = false;
  for (ComponentSpan piece : split_commas(values)) {
    Cursor c(piece);
    Shadow s;
    bool lengths_done = false;
    while (!c.at_end()) {
      if (box && !s.inset && c.consume_ident("inset")) {
        s.inset = true;
        continue;
      }
      // The lengths must sit together, while colour and inset may come before or after them: "red
      // 1px 2px inset" is fine, "1px red 2px" is not.
      if (!lengths_done) {
        if (auto l = read_lp(c, lo)) {
          s.lengths.push_back(std::move(*l));
          // Two offsets and a blur, plus the spread for boxes.
          std::size_t max = box ? 4 : 3;
          while (s.lengths.size() < max) {
            // Offsets and spread may be negative. With "1px 1px -1px" the third read fails, the
            // loop ends, and the leftover -1px then rejects the shadow.
            LengthOptions o = lo;
            // The blur radius cannot be negative.
            o.negative = s.lengths.size() != 2;
            auto more = read_lp(c, o);
            if (!more) break;
            s.lengths.push_back(std::move(*more));
          }
          // Both offsets are required.
          if (s.lengths.size() < 2) return std::nullopt;
          lengths_done = true;
          continue;
        }
      }
      if (!s.color) {
        if (auto col = read_color(c)) {
          s.color = std::move(*col);
          continue;
        }
      }
      return std::nullopt;
    }
    // Refuses a shadow that is only a colour, and the empty piece left by a stray comma.
    if (!lengths_done) return std::nullopt;
    out.shadows.push_back(std::move(s));
  }
  return out;
}

// Backgrounds.
std::optional<BackgroundSize> read_bg_size(Cursor& c) {
  BackgroundSize s;
  if (auto k = read_keyword(c, {"cover", "contain"})) {
    s.keyword = *k;
    s.width = s.height = Amount::of_keyword("auto");
    return s;
  }
  AmountSpec spec;
  spec.keywords = {"auto"};
  spec.negative = false;
  auto w = read_amount(c, spec);
  if (!w) return std::nullopt;
  s.width = std::move(*w);
  s.height = Amount::of_keyword("auto");
  // The second amount is optional and its absence is recorded: "50%" and "50% auto" have equal
  // sizes but differ in height_written.
  if (auto h = read_amount(c, spec)) {
    s.height = std::move(*h);
    s.height_written = true;
  }
  return s;
}

std::optional<BackgroundRepeat> read_bg_repeat(Cursor& c) {
  BackgroundRepeat r;
  // The one-word forms are stored in single and leave x and y alone, so a user of the value has to
  // look at single first.
  if (auto k = read_keyword(c, {"repeat-x", "repeat-y", "repeat-inline", "repeat-block"})) {
    r.single = *k;
    return r;
  }
  const Words kRepeat = {"repeat", "space", "round", "no-repeat"};
  auto x = read_keyword(c, kRepeat);
  if (!x) return std::nullopt;
  r.x = *x;
  // One word counts for both axes; y_written tells "repeat" from "repeat repeat".
  r.y = *x;
  if (auto y = read_keyword(c, kRepeat)) {
    r.y = *y;
    r.y_written = true;
  }
  return r;
}

// The layer default, 0% from the start edge on both axes.
Position initial_bg_position() {
  PositionComponent zero;
  zero.keyword = false;
  zero.edge = PositionComponent::Edge::Start;
  zero.offset = LengthPercentage::percentage(0.0f);
  return Position{zero, zero};
}

// Starts from the initial value of each part and overwrites those found, in any order and at most
// once each. The colour is returned through color because it belongs to the whole background, not
// to a layer.
std::optional<BackgroundLayer> read_bg_layer(ComponentSpan piece, bool final_layer, std::optional<CssColor>* color) {
  Cursor c(piece);
  BackgroundLayer l;
  l.position = initial_bg_position();
  l.size.width = l.size.height = Amount::of_keyword("auto");
  l.repeat.x = l.repeat.y = "repeat";
  l.attachment = "scroll";
  l.origin = "padding-box";
  l.clip = "border-box";
  int boxes = 0;
  while (!c.at_end()) {
    if (!l.image_written) {
      if (auto img = read_image(c)) {
        l.image = std::move(*img);
        l.image_written = true;
        continue;
      }
    }
    if (!l.position_written) {
      if (auto p = read_position(c, true)) {
        l.position = std::move(*p);
        l.position_written = true;
        // A size is recognised only here, directly after a position and a slash, as in "center /
        // cover". A slash without a valid size rejects the layer.
        if (c.consume_delim(U'/')) {
          auto s = read_bg_size(c);
          if (!s) return std::nullopt;
          l.size = std::move(*s);
          l.size_written = true;
        }
        continue;
      }
    }
    if (!l.repeat_written) {
      if (auto r = read_bg_repeat(c)) {
        l.repeat = std::move(*r);
        l.repeat_written = true;
        continue;
      }
    }
    if (!l.attachment_written) {
      if (auto a = read_keyword(c, {"scroll", "fixed", "local"})) {
        l.attachment = *a;
        l.attachment_written = true;
        continue;
      }
    }
    if (boxes < 2) {
      // The first box sets origin and clip together, the second overrides the clip alone.
      // "padding-box text" gives origin padding-box and clip text; text is not offered as the
      // first word because it is no origin.
      if (auto b = read_keyword(c, boxes == 0 ? Words{"border-box", "padding-box", "content-box"}
                                              : Words{"border-box", "padding-box", "content-box", "text"})) {
        if (boxes == 0) {
          l.origin = *b;
          l.clip = *b;
          l.origin_written = true;
        } else {
          l.clip = *b;
          l.clip_written = true;
        }
        ++boxes;
        continue;
      }
    }
    // A colour is tried only in the last layer and only once, so "red, url(a)" is refused at its
    // first layer.
    if (final_layer && !*color) {
      if (auto col = read_color(c)) {
        *color = std::move(*col);
        continue;
      }
    }
    return std::nullopt;
  }
  return l;
}

std::optional<PropertyValue> background(ComponentSpan values) {
  auto pieces = split_commas(values);
  BackgroundValue bg;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::optional<CssColor> col;
    bool final_layer = i + 1 == pieces.size();
    // read_bg_layer would accept an empty piece as a layer of defaults, so stray commas and an
    // empty value have to be caught here.
    if (trim_whitespace(pieces[i]).empty()) return std::nullopt;
    auto layer = read_bg_layer(pieces[i], final_layer, &col);
    if (!layer) return std::nullopt;
    bg.layers.push_back(std::move(*layer));
    // Can be set in the last round only, so it overwrites no earlier colour.
    if (col) {
      bg.color = std::move(*col);
      bg.color_written = true;
    }
  }
  return bg;
}

// Reads one T per comma piece into the vector of List that member points at. T and List are named
// by the caller, F is deduced. One bad or empty piece rejects the whole list.
template <typename T, typename List, typename F>
std::optional<PropertyValue> comma_list(ComponentSpan values, F&& read, std::vector<T> List::*member) {
  List out;
  for (ComponentSpan piece : split_commas(values)) {
    auto v = whole<T>(piece, read);
    if (!v) return std::nullopt;
    (out.*member).push_back(std::move(*v));
  }
  return out;
}

// Grid.
bool is_custom_ident_word(const std::string& lower) {
  return !(lower == "auto" || lower == "span" || lower == "inherit" || lower == "initial" || lower == "unset" ||
           lower == "revert" || lower == "revert-layer" || lower == "default");
}

// Accepts auto on its own, or a number and a name in either order, optionally led by span. At most
// one of each is allowed.
bool valid_grid_line(ComponentSpan line) {
  Cursor c(line);
  if (c.at_end()) return false;
  if (c.consume_ident("auto")) return c.at_end();
  bool span = false, integer = false, ident = false;
  while (!c.at_end()) {
    const ComponentValue* v = c.peek();
    // span must come first. In "2 span" this test fails and the word is no custom name either, so
    // the line is refused.
    if (!span && v->token.is_ident("span") && !integer && !ident) {
      span = true;
      c.next();
    } else if (!integer && v->kind() == TokenKind::Number) {
      if (!v->token.is_integer || v->token.int_value == 0) return false;
      if (span && v->token.int_value < 0) return false;
      integer = true;
      c.next();
    } else if (!ident && v->kind() == TokenKind::Ident && is_custom_ident_word(ascii_lower(v->token.text))) {
      ident = true;
      c.next();
    } else {
      return false;
    }
  }
  // span needs something to count or to look for, so it is refused alone.
  return integer || ident;
}

// max is the number of slash-separated lines the property allows: 1 for a start, 2 for a row or
// column, 4 for an area. "1 / span 2" gives two entries, each kept as tokens.
std::optional<PropertyValue> grid_lines(ComponentSpan values, std::size_t max) {
  GridLines out;
  for (ComponentSpan line : split_slashes(values)) {
    if (out.lines.size() >= max || !valid_grid_line(line)) return std::nullopt;
    out.lines.push_back(trimmed(line));
  }
  return out;
}

// Declared ahead because lists and items call each other for nested functions.
bool valid_track_item(const ComponentValue& v, int depth);

// depth grows by one per nested function, and the limit bounds the mutual recursion. An empty list
// is invalid at every level, so "repeat()" is refused as well.
bool valid_track_list(ComponentSpan values, int depth) {
  if (depth > kMaxValueDepth) return false;
  Cursor c(values);
  bool any = false;
  while (!c.at_end()) {
    if (!valid_track_item(*c.peek(), depth)) return false;
    c.next();
    any = true;
  }
  return any;
}

// Judges one value by itself, without regard to its neighbours. The same routine checks function
// arguments, which is why commas, counts and auto-fill pass here.
bool valid_track_item(const ComponentValue& v, int depth) {
  const Token& t = v.token;
  if (t.kind == TokenKind::SquareBracketBlock) {
    // Line names: a bracket block may hold identifiers and whitespace, or nothing.
    for (const ComponentValue& n : v.children) {
      if (!(n.is_whitespace() || n.kind() == TokenKind::Ident)) return false;
    }
    return true;
  }
  if (t.kind == TokenKind::Ident) {
    std::string w = ascii_lower(t.text);
    return w == "auto" || w == "min-content" || w == "max-content" || w == "subgrid" || w == "masonry" ||
           w == "auto-fill" || w == "auto-fit";
  }
  // fr is no length unit for the length reader, so it is recognised here; 0fr is allowed.
  if (t.kind == TokenKind::Dimension && ascii_iequals(t.text, "fr")) return t.value >= 0;
  if (t.kind == TokenKind::Number && t.is_integer && t.value > 0) return true;  // repeat() counts
  if (t.kind == TokenKind::Comma) return true;
  if (v.is_function("minmax") || v.is_function("fit-content") || v.is_function("repeat")) {
    return valid_track_list(children_of(v), depth + 1);
  }
  // Wraps the value in a one-element span so that the length reader can judge it alone.
  ComponentSpan one(&v, 1);
  LengthOptions o;
  o.negative = false;
  return read_length_percentage(one, o).has_value();
}

std::optional<PropertyValue> grid_template(ComponentSpan values) {
  Cursor c(values);
  if (c.consume_ident("none")) {
    if (!c.at_end()) return std::nullopt;
    return Tokens{trimmed(values)};
  }
  // Starts again from the full span, unaffected by the cursor used to test for none.
  if (!valid_track_list(values, 0)) return std::nullopt;
  return Tokens{trimmed(values)};
}

// Text.
std::optional<PropertyValue> text_indent(ComponentSpan values) {
  Cursor c(values);
  TextIndent t;
  bool length = false;
  while (!c.at_end()) {
    if (!length) {
      if (auto lp = read_lp(c)) {
        t.length = std::move(*lp);
        length = true;
        continue;
      }
    }
    if (!t.hanging && c.consume_ident("hanging")) {
      t.hanging = true;
      continue;
    }
    if (!t.each_line && c.consume_ident("each-line")) {
      t.each_line = true;
      continue;
    }
    return std::nullopt;
  }
  if (!length) return std::nullopt;
  return t;
}

std::optional<TextDecorationLine> read_decoration_line(Cursor& c) {
  TextDecorationLine d;
  // Returns at once, so a word after none stays unread and makes the caller refuse the value.
  if (c.consume_ident("none")) {
    d.none = true;
    return d;
  }
  bool any = false;
  while (auto w = c.peek_ident_lower()) {
    // Points at the flag for the word, so one loop body handles all of them. An unknown word or
    // one already set ends the loop unconsumed: in the shorthand, "underline red" leaves red for
    // the other readers.
    bool* flag = *w == "underline" ? &d.underline : *w == "overline" ? &d.overline
               : *w == "line-through" ? &d.line_through : *w == "blink" ? &d.blink
               : *w == "spelling-error" ? &d.spelling_error : *w == "grammar-error" ? &d.grammar_error : nullptr;
    if (!flag || *flag) break;
    *flag = true;
    any = true;
    c.next();
  }
  if (!any) return std::nullopt;
  return d;
}

AmountSpec thickness_spec() {
  AmountSpec s;
  s.keywords = {"auto", "from-font"};
  return s;
}

const Words kDecorationStyles = {"solid", "double", "dotted", "dashed", "wavy"};

// Takes line, style, thickness and colour in any order, each at most once. The readers serve as
// tests only; their results are dropped and the tokens returned.
std::optional<PropertyValue> text_decoration(ComponentSpan values) {
  Cursor c(values);
  bool line = false, style = false, col = false, thick = false;
  while (!c.at_end()) {
    if (!line && read_decoration_line(c)) {
      line = true;
      continue;
    }
    if (!style && read_keyword(c, kDecorationStyles)) {
      style = true;
      continue;
    }
    if (!thick && read_amount(c, thickness_spec())) {
      thick = true;
      continue;
    }
    if (!col && read_color(c)) {
      col = true;
      continue;
    }
    return std::nullopt;
  }
  return Tokens{trimmed(values)};
}

// none stands alone; otherwise one case word and the two width words may combine. Names are stored
// in the order written, so the same set in another order gives a different list.
std::optional<PropertyValue> text_transform(ComponentSpan values) {
  Cursor c(values);
  if (c.consume_ident("none")) {
    if (!c.at_end()) return std::nullopt;
    return Keywords{{"none"}, false};
  }
  Keywords out;
  bool cas = false, full = false, kana = false;
  while (!c.at_end()) {
    if (!cas) {
      if (auto k = read_keyword(c, {"capitalize", "uppercase", "lowercase"})) {
        out.names.push_back(*k);
        cas = true;
        continue;
      }
    }
    if (!full && c.consume_ident("full-width")) {
      out.names.push_back("full-width");
      full = true;
      continue;
    }
    if (!kana && c.consume_ident("full-size-kana")) {
      out.names.push_back("full-size-kana");
      kana = true;
      continue;
    }
    return std::nullopt;
  }
  if (out.names.empty()) return std::nullopt;
  return out;
}

// Transforms.
std::optional<PropertyValue> transform_origin(ComponentSpan values) {
  Cursor c(values);
  auto p = read_position(c, false);
  if (!p) return std::nullopt;
  TransformOrigin t;
  t.x = p->x;
  t.y = p->y;
  t.z = LengthPercentage::dimension(0.0f, LengthUnit::Px);
  if (!c.at_end()) {
    LengthOptions o;
    o.percentages = false;
    auto z = read_lp(c, o);
    if (!z) return std::nullopt;
    t.z = std::move(*z);
    t.z_written = true;
  }
  if (!c.at_end()) return std::nullopt;
  return t;
}

// Lists.
std::optional<PropertyValue> list_style(ComponentSpan values) {
  Cursor c(values);
  if (c.at_end()) return std::nullopt;
  ListStyle l;
  bool type = false, image = false, position = false;
  int nones = 0;
  while (!c.at_end()) {
    if (c.consume_ident("none")) {
      ++nones;
      continue;
    }
    if (!position) {
      if (auto k = read_keyword(c, {"inside", "outside"})) {
        l.position = *k;
        position = true;
        continue;
      }
    }
    if (!image) {
      // An image reported as none must not take the image slot; that word is accounted for by the
      // count.
      if (auto img = read_image(c); img && img->kind != Image::Kind::None) {
        l.image = std::move(*img);
        image = true;
        continue;
      }
    }
    if (!type) {
      const ComponentValue* v = c.peek();
      // Tried after position and image, so inside, outside and images are not taken for a type.
      // The reader wants a span, so it gets a single value and the cursor is advanced here.
      if (auto t = read_list_style_type(ComponentSpan(v, 1))) {
        l.type = std::move(*t);
        type = true;
        c.next();
        continue;
      }
    }
    return std::nullopt;
  }
  // Each none needs an unfilled slot. "none none" and "square none" pass, "square none none" does
  // not, as only the image is still free.
  int free = (type ? 0 : 1) + (image ? 0 : 1);
  if (nones > free) return std::nullopt;
  if (!type) {
    // Without a type, a none goes to the type first (list-style: none means
    // no marker); a second none is the image's.
    if (nones > 0) {
      l.type = ListStyleType{};
    } else {
      // Neither a type nor a none was written, as with "inside", so the initial marker applies.
      l.type.kind = ListStyleType::Kind::Predefined;
      l.type.name = "disc";
    }
  }
  if (!position) l.position = "outside";
  return l;
}

// Clipping and masks.
bool valid_shape_radius(Cursor& c, std::optional<ShapeRadius>* out) {
  if (auto k = read_keyword(c, {"closest-side", "farthest-side"})) {
    ShapeRadius r;
    r.kind = *k == "closest-side" ? ShapeRadius::Kind::ClosestSide : ShapeRadius::Kind::FarthestSide;
    *out = r;
    return true;
  }
  LengthOptions o;
  o.negative = false;
  if (auto lp = read_lp(c, o)) {
    ShapeRadius r;
    r.kind = ShapeRadius::Kind::Length;
    r.length = std::move(*lp);
    *out = std::move(r);
    return true;
  }
  return false;
}

bool read_circle_or_ellipse(const ComponentValue& fn, bool ellipse, ClipPath& out) {
  Cursor c(children_of(fn));
  // Radii are optional, but an ellipse takes none or both: "ellipse(10px)" is refused for lack of
  // the second.
  if (valid_shape_radius(c, &out.radius_x)) {
    if (ellipse && !valid_shape_radius(c, &out.radius_y)) return false;
  }
  if (c.consume_ident("at")) {
    // The centre is checked but not stored; it remains available in the tokens of the clip path.
    if (!read_position(c, false)) return false;
  }
  return c.at_end();
}

const Words kGeometryBoxes = {"margin-box", "border-box", "padding-box", "content-box", "fill-box", "stroke-box", "view-box"};

// Accepts none, a url, or a shape and a reference box in either order. The complete tokens are
// stored in values up front, so the parsed fields only add to them.
std::optional<PropertyValue> clip_path(ComponentSpan values) {
  Cursor c(values);
  ClipPath cp;
  cp.values = trimmed(values);
  if (c.consume_ident("none")) {
    if (!c.at_end()) return std::nullopt;
    return cp;
  }
  // A url arrives as its own token or as a function, and both are checked by the image reader. It
  // cannot be combined with a box.
  if (c.peek_kind(TokenKind::Url) || (c.peek() && c.peek()->is_function("url"))) {
    if (!read_image(c) || !c.at_end()) return std::nullopt;
    cp.kind = ClipPath::Kind::Url;
    return cp;
  }
  bool shape = false;
  while (!c.at_end()) {
    if (cp.box.empty()) {
      if (auto b = read_keyword(c, kGeometryBoxes)) {
        cp.box = *b;
        continue;
      }
    }
    const ComponentValue* v = c.peek();
    if (!shape && v->is_function()) {
      std::string name = ascii_lower(v->token.text);
      bool ok = false;
      // circle and ellipse are read in detail because their radii are stored. The other shapes are
      // recognised by name and their arguments stay in the tokens.
      if (name == "circle") ok = read_circle_or_ellipse(*v, false, cp);
      else if (name == "ellipse") ok = read_circle_or_ellipse(*v, true, cp);
      else ok = name == "inset" || name == "polygon" || name == "path" || name == "rect" || name == "xywh" || name == "shape";
      if (!ok) return std::nullopt;
      // Radii left out are filled with a default ShapeRadius, so an accepted circle has radius_x
      // and an accepted ellipse has both.
      if (name == "circle" && !cp.radius_x) cp.radius_x = ShapeRadius{};
      if (name == "ellipse") {
        if (!cp.radius_x) cp.radius_x = ShapeRadius{};
        if (!cp.radius_y) cp.radius_y = ShapeRadius{};
      }
      cp.shape = name;
      shape = true;
      c.next();
      continue;
    }
    return std::nullopt;
  }
  // Only an empty value reaches this with neither part.
  if (!shape && cp.box.empty()) return std::nullopt;
  cp.kind = shape ? ClipPath::Kind::Shape : ClipPath::Kind::Box;
  return cp;
}

std::optional<PropertyValue> image_list(ComponentSpan values) {
  return comma_list<Image, ImageList>(values, [](Cursor& c) { return read_image(c); }, &ImageList::images);
}

std::optional<PropertyValue> single_image(ComponentSpan values) {
  auto img = whole<Image>(values, [](Cursor& c) { return read_image(c); });
  if (!img) return std::nullopt;
  return *img;
}

// Checks a single filter function with its arguments. Each branch ends on at_end, or an equivalent
// count, so surplus arguments are refused.
bool valid_filter_function(const ComponentValue& v) {
  if (v.kind() == TokenKind::Url || v.is_function("url")) return true;
  if (!v.is_function()) return false;
  std::string name = ascii_lower(v.token.text);
  Cursor c(children_of(v));
  if (name == "blur") {
    // The functions taking an amount or angle may be empty, as in "blur()", and then stand for
    // their default.
    if (c.at_end()) return true;
    LengthOptions o;
    o.percentages = false;
    o.negative = false;
    return read_lp(c, o) && c.at_end();
  }
  if (name == "brightness" || name == "contrast" || name == "grayscale" || name == "invert" || name == "opacity" ||
      name == "saturate" || name == "sepia") {
    if (c.at_end()) return true;
    auto n = read_number_or_percentage(c);
    // No upper limit is applied, so 150% passes; negative amounts do not.
    return n && *n >= 0 && c.at_end();
  }
  if (name == "hue-rotate") {
    if (c.at_end()) return true;
    return read_angle(c, true) && c.at_end();
  }
  if (name == "drop-shadow") {
    ComponentSpan args = children_of(v);
    // Borrows the text-shadow grammar, which has no inset and no spread. Requiring exactly one
    // shadow also rules out none, which comes back as an empty list, and comma lists.
    auto s = shadows(args, false);
    if (!s) return false;
    const auto& list = std::get<ShadowList>(*s);
    return list.shadows.size() == 1;
  }
  return false;
}

// none, or one or more functions in sequence. The order is preserved because the tokens are
// returned as they stand.
std::optional<PropertyValue> filter(ComponentSpan values) {
  Cursor c(values);
  if (c.consume_ident("none")) {
    if (!c.at_end()) return std::nullopt;
    return Tokens{trimmed(values)};
  }
  if (c.at_end()) return std::nullopt;
  while (!c.at_end()) {
    if (!valid_filter_function(*c.peek())) return std::nullopt;
    c.next();
  }
  return Tokens{trimmed(values)};
}

std::optional<PropertyValue> mask_image(ComponentSpan values) {
  for (ComponentSpan piece : split_commas(values)) {
    if (!whole<Image>(piece, [](Cursor& c) { return read_image(c); })) return std::nullopt;
  }
  return Tokens{trimmed(values)};
}

// mask and mask-border: images, positions, sizes and keywords; read
// loosely (their text is all that is used), but never empty.
std::optional<PropertyValue> loose_tokens(ComponentSpan values) {
  if (trim_whitespace(values).empty()) return std::nullopt;
  return Tokens{trimmed(values)};
}

// One or two groups around a slash, each of one to four radii: "10px / 5px 20px" is valid. An
// empty group is refused by amounts, and the parsed numbers are dropped in favour of the tokens.
std::optional<PropertyValue> border_radius(ComponentSpan values) {
  auto parts = split_slashes(values);
  if (parts.size() > 2) return std::nullopt;
  AmountSpec s;
  s.keywords = {};
  s.negative = false;
  for (ComponentSpan p : parts) {
    if (!amounts(p, s, 4)) return std::nullopt;
  }
  return Tokens{trimmed(values)};
}

// Words that would be ambiguous as a container name. Expects lower-case input.
bool reserved_container_name(const std::string& lower) {
  return lower == "none" || lower == "and" || lower == "or" || lower == "not" || lower == "default" ||
         lower == "inherit" || lower == "initial" || lower == "unset" || lower == "revert" || lower == "revert-layer";
}

// One or more names separated by whitespace; an empty list stands for none.
std::optional<PropertyValue> container_name(ComponentSpan values) {
  Cursor c(values);
  CustomIdents out;
  if (c.consume_ident("none")) {
    if (!c.at_end()) return std::nullopt;
    return out;
  }
  while (!c.at_end()) {
    const ComponentValue* v = c.peek();
    if (v->kind() != TokenKind::Ident || reserved_container_name(ascii_lower(v->token.text))) return std::nullopt;
    // The name keeps its written case, although the reserved words above are compared without
    // regard to case.
    out.names.push_back(v->token.text);
    c.next();
  }
  if (out.names.empty()) return std::nullopt;
  return out;
}

// normal stands alone. Otherwise one of size and inline-size may combine with scroll-state, in
// either order.
std::optional<PropertyValue> container_type(ComponentSpan values) {
  Cursor c(values);
  if (c.consume_ident("normal")) {
    if (!c.at_end()) return std::nullopt;
    return Keywords{{"normal"}, false};
  }
  Keywords out;
  bool size = false, scroll = false;
  while (!c.at_end()) {
    if (!size) {
      if (auto k = read_keyword(c, {"size", "inline-size"})) {
        out.names.push_back(*k);
        size = true;
        continue;
      }
    }
    if (!scroll && c.consume_ident("scroll-state")) {
      out.names.push_back("scroll-state");
      scroll = true;
      continue;
    }
    return std::nullopt;
  }
  if (out.names.empty()) return std::nullopt;
  return out;
}

// A name, optionally followed by a slash and a type. Both halves are checked by the longhand
// routines, which also refuse an empty half, and the tokens are kept.
std::optional<PropertyValue> container(ComponentSpan values) {
  auto parts = split_slashes(values);
  if (parts.size() > 2) return std::nullopt;
  if (!container_name(parts[0])) return std::nullopt;
  if (parts.size() == 2 && !container_type(parts[1])) return std::nullopt;
  return Tokens{trimmed(values)};
}

// Direction and wrap in either order, at least one of them. The word itself tells which part it
// is, as the two lists share none.
std::optional<PropertyValue> flex_flow(ComponentSpan values) {
  Cursor c(values);
  Keywords out;
  bool dir = false, wrap = false;
  while (!c.at_end()) {
    if (!dir) {
      if (auto k = read_keyword(c, {"row", "row-reverse", "column", "column-reverse"})) {
        out.names.push_back(*k);
        dir = true;
        continue;
      }
    }
    if (!wrap) {
      if (auto k = read_keyword(c, {"nowrap", "wrap", "wrap-reverse"})) {
        out.names.push_back(*k);
        wrap = true;
        continue;
      }
    }
    return std::nullopt;
  }
  if (out.names.empty()) return std::nullopt;
  return out;
}

// The value is passed on as read, with no clamping to 0..1 at this point.
std::optional<PropertyValue> opacity(ComponentSpan values) {
  auto n = whole<float>(values, [](Cursor& c) { return read_number_or_percentage(c); });
  if (!n) return std::nullopt;
  return Number{*n};
}

std::optional<PropertyValue> integer(ComponentSpan values) {
  auto n = whole<int>(values, [](Cursor& c) { return read_integer(c); });
  if (!n) return std::nullopt;
  return Integer{*n};
}

// The sign is checked after reading, so a math function with a negative result is refused as well.
std::optional<PropertyValue> nonneg_number(ComponentSpan values) {
  auto n = whole<float>(values, [](Cursor& c) { return read_number(c); });
  if (!n || *n < 0) return std::nullopt;
  return Number{*n};
}

std::optional<PropertyValue> font_style(ComponentSpan values) {
  auto s = whole<FontStyleValue>(values, [](Cursor& c) { return read_font_style(c); });
  if (!s) return std::nullopt;
  return *s;
}

std::optional<PropertyValue> font_weight(ComponentSpan values) {
  auto w = whole<Amount>(values, [](Cursor& c) { return read_font_weight(c); });
  if (!w) return std::nullopt;
  return *w;
}

std::optional<PropertyValue> decoration_line(ComponentSpan values) {
  auto d = whole<TextDecorationLine>(values, [](Cursor& c) { return read_decoration_line(c); });
  if (!d) return std::nullopt;
  return *d;
}

// Besides the keywords, lengths and percentages of either sign are accepted through the AmountSpec
// defaults.
std::optional<PropertyValue> vertical_align(ComponentSpan values) {
  AmountSpec s;
  s.keywords = {"baseline", "sub", "super", "text-top", "top", "middle", "text-bottom", "bottom"};
  return amount(values, s);
}

std::optional<PropertyValue> spacing(ComponentSpan values) {
  AmountSpec s;
  s.keywords = {"normal"};
  return amount(values, s);
}

// A number and a length are both valid and stay distinct: "4" is a number, "4px" a length.
// Percentages and negatives are refused.
std::optional<PropertyValue> tab_size(ComponentSpan values) {
  AmountSpec s;
  s.keywords = {};
  s.numbers = true;
  s.negative_numbers = false;
  s.negative = false;
  s.percentages = false;
  return amount(values, s);
}

// Lengths are off and integers_only is on, so "1.5" and "10px" fail while "-1" passes.
std::optional<PropertyValue> z_index(ComponentSpan values) {
  AmountSpec s;
  s.keywords = {"auto"};
  s.lengths = false;
  s.numbers = true;
  s.integers_only = true;
  return amount(values, s);
}

}  // namespace

// The values must be free of CSS-wide keywords and var(); those are not in the grammars below and
// give no result. The switch only routes: limits such as the number of sides are passed as
// arguments here.
std::optional<PropertyValue> read_value(PropertyId id, ComponentSpan values) {
  if (!property_is_applied(id)) {
    // Ignored properties keep their values unchecked.
    return Tokens{trimmed(values)};
  }
  switch (id) {
    case P::BackgroundColor:
    case P::Color:
    case P::BorderTopColor:
    case P::BorderBottomColor:
    case P::BorderLeftColor:
    case P::BorderRightColor:
    case P::BorderBlockStartColor:
    case P::BorderBlockEndColor:
    case P::BorderInlineStartColor:
    case P::BorderInlineEndColor:
    case P::OutlineColor:
    case P::TextDecorationColor:
      return color(values);
    case P::BackgroundImage: return image_list(values);
    case P::BackgroundPosition:
      return comma_list<Position, PositionList>(values, [](Cursor& c) { return read_position(c, true); },
                                                &PositionList::positions);
    case P::BackgroundSize:
      return comma_list<BackgroundSize, BackgroundSizeList>(values, [](Cursor& c) { return read_bg_size(c); },
                                                            &BackgroundSizeList::sizes);
    case P::BackgroundRepeat:
      return comma_list<BackgroundRepeat, BackgroundRepeatList>(values, [](Cursor& c) { return read_bg_repeat(c); },
                                                                &BackgroundRepeatList::repeats);
    // text is valid for the clip only, which is why the origin uses the shared box list and this
    // one spells out its own.
    case P::BackgroundClip: return comma_keywords(values, {"border-box", "padding-box", "content-box", "text"});
    case P::BackgroundOrigin: return comma_keywords(values, kBoxes);
    case P::Background: return background(values);
    case P::BoxShadow: return shadows(values, true);
    case P::TextShadow: return shadows(values, false);
    case P::Opacity: return opacity(values);
    case P::Display: return display(values);
    case P::Visibility: return keyword(values, {"visible", "hidden", "collapse"});

    case P::Width:
    case P::Height:
    case P::MinWidth:
    case P::MinHeight:
    case P::BlockSize:
    case P::InlineSize:
    case P::MinBlockSize:
    case P::MinInlineSize:
      return amount(values, size_spec(false));
    case P::MaxWidth:
    case P::MaxHeight:
    case P::MaxBlockSize:
    case P::MaxInlineSize:
      return amount(values, size_spec(true));
    case P::BoxSizing: return keyword(values, {"content-box", "border-box"});
    // One word or two, while the single-axis properties below take exactly one from the same list.
    case P::Overflow: return keyword_list(values, kOverflow, 2);
    case P::OverflowX:
    case P::OverflowY: return keyword(values, kOverflow);
    case P::TextOverflow: return keyword(values, {"clip", "ellipsis"});
    case P::Position: return keyword(values, {"static", "relative", "absolute", "fixed", "sticky"});
    case P::Top:
    case P::Bottom:
    case P::Left:
    case P::Right:
    case P::InsetBlockStart:
    case P::InsetBlockEnd:
    case P::InsetInlineStart:
    case P::InsetInlineEnd:
      return amount(values, auto_lp());
    case P::InsetBlock:
    case P::InsetInline: return amounts(values, auto_lp(), 2);
    case P::Inset: return amounts(values, auto_lp(), 4);
    case P::BorderSpacing: {
      AmountSpec s;
      s.keywords = {};
      s.percentages = false;
      s.negative = false;
      return amounts(values, s, 2);
    }
    case P::BorderTopStyle:
    case P::BorderBottomStyle:
    case P::BorderLeftStyle:
    case P::BorderRightStyle:
    case P::BorderBlockStartStyle:
    case P::BorderBlockEndStyle:
    case P::BorderInlineStartStyle:
    case P::BorderInlineEndStyle:
      return keyword(values, kLineStyles);
    case P::BorderTopWidth:
    case P::BorderBottomWidth:
    case P::BorderLeftWidth:
    case P::BorderRightWidth:
    case P::BorderBlockStartWidth:
    case P::BorderBlockEndWidth:
    case P::BorderInlineStartWidth:
    case P::BorderInlineEndWidth:
    case P::OutlineWidth:
      return amount(values, line_width_spec());
    case P::BorderRadius: return border_radius(values);
    case P::BorderColor: return colors(values);
    case P::BorderStyle: return keyword_list(values, kLineStyles, 4);
    case P::BorderWidth: return amounts(values, line_width_spec(), 4);
    case P::Border:
    case P::BorderTop:
    case P::BorderBottom:
    case P::BorderLeft:
    case P::BorderRight:
    case P::BorderBlockStart:
    case P::BorderBlockEnd:
    case P::BorderInlineStart:
    case P::BorderInlineEnd:
      return border(values, false);
    case P::Outline: return border(values, true);
    case P::OutlineStyle: return keyword(values, kOutlineStyles);

    case P::FlexDirection: return keyword(values, {"row", "row-reverse", "column", "column-reverse"});
    case P::FlexWrap: return keyword(values, {"nowrap", "wrap", "wrap-reverse"});
    case P::FlexFlow: return flex_flow(values);
    case P::FlexGrow:
    case P::FlexShrink: return nonneg_number(values);
    case P::FlexBasis: {
      // The same changes to size_spec as in flex(); the two keyword lists have to stay equal for
      // longhand and shorthand to agree.
      AmountSpec s = size_spec(false);
      s.keywords = {"auto", "content", "min-content", "max-content", "fit-content"};
      return amount(values, s);
    }
    case P::Flex: return flex(values);
    case P::Order:
    case P::FlexOrder: return integer(values);
    case P::AlignContent: return alignment(values, AlignKind::Content);
    case P::JustifyContent: return alignment(values, AlignKind::JustifyContent);
    case P::PlaceContent: return place(values, AlignKind::Content, AlignKind::JustifyContent);
    case P::AlignSelf: return alignment(values, AlignKind::Self);
    case P::PlaceSelf: return place(values, AlignKind::Self, AlignKind::JustifySelf);
    case P::AlignItems: return alignment(values, AlignKind::Items);
    case P::PlaceItems: return place(values, AlignKind::Items, AlignKind::JustifyItems);
    case P::RowGap:
    case P::ColumnGap: return amount(values, gap_spec());
    case P::Gap: return amounts(values, gap_spec(), 2);
    case P::GridTemplateColumns:
    case P::GridTemplateRows: return grid_template(values);
    case P::GridRowStart:
    case P::GridColumnStart: return grid_lines(values, 1);
    case P::GridRow:
    case P::GridColumn: return grid_lines(values, 2);
    case P::GridArea: return grid_lines(values, 4);
    case P::MarginTop:
    case P::MarginBottom:
    case P::MarginLeft:
    case P::MarginRight:
    case P::MarginBlockStart:
    case P::MarginBlockEnd:
    case P::MarginInlineStart:
    case P::MarginInlineEnd:
      return amount(values, auto_lp());
    case P::MarginBlock:
    case P::MarginInline: return amounts(values, auto_lp(), 2);
    case P::Margin: return amounts(values, auto_lp(), 4);
    case P::PaddingTop:
    case P::PaddingBottom:
    case P::PaddingLeft:
    case P::PaddingRight:
    case P::PaddingBlockStart:
    case P::PaddingBlockEnd:
    case P::PaddingInlineStart:
    case P::PaddingInlineEnd:
      return amount(values, padding_spec());
    case P::PaddingBlock:
    case P::PaddingInline: return amounts(values, padding_spec(), 2);
    case P::Padding: return amounts(values, padding_spec(), 4);
    case P::FontWeight: return font_weight(values);
    case P::FontSize: return amount(values, font_size_spec());
    case P::FontFamily: return font_family(values);
    case P::FontStyle: return font_style(values);
    case P::LineHeight: return amount(values, line_height_spec());
    case P::Font: return font(values);
    case P::VerticalAlign: return vertical_align(values);

    case P::Transform: {
      auto t = read_transform_list(values);
      if (!t) return std::nullopt;
      return *t;
    }
    case P::TransformOrigin: return transform_origin(values);
    case P::Translate: {
      auto t = read_translate(values);
      if (!t) return std::nullopt;
      return *t;
    }
    case P::Rotate: {
      auto r = read_rotate(values);
      if (!r) return std::nullopt;
      return *r;
    }
    case P::Scale: {
      auto s = read_scale(values);
      if (!s) return std::nullopt;
      return *s;
    }
    case P::TextTransform: return text_transform(values);
    case P::WhiteSpace: return keyword(values, {"normal", "pre", "nowrap", "pre-wrap", "break-spaces", "pre-line"});
    case P::TabSize: return tab_size(values);
    case P::WordBreak: return keyword(values, {"normal", "keep-all", "break-all", "break-word"});
    case P::LineBreak: return keyword(values, {"auto", "loose", "normal", "strict", "anywhere"});
    case P::Hyphens: return keyword(values, {"none", "manual", "auto"});
    case P::OverflowWrap:
    case P::WordWrap: return keyword(values, {"normal", "anywhere", "break-word"});
    case P::TextAlign:
      return keyword(values, {"start", "end", "left", "right", "center", "justify", "match-parent", "justify-all"});
    case P::TextAlignLast:
      return keyword(values, {"auto", "start", "end", "left", "right", "center", "justify", "match-parent"});
    case P::TextJustify: return keyword(values, {"auto", "none", "inter-word", "inter-character"});
    case P::WordSpacing:
    case P::LetterSpacing: return spacing(values);
    case P::TextIndent: return text_indent(values);
    case P::TextDecorationLine: return decoration_line(values);
    case P::TextDecorationStyle: return keyword(values, kDecorationStyles);
    case P::TextDecorationThickness: return amount(values, thickness_spec());
    case P::TextDecoration: return text_decoration(values);
    case P::Direction: return keyword(values, {"ltr", "rtl"});

    case P::ListStyleType: {
      auto t = read_list_style_type(values);
      if (!t) return std::nullopt;
      return *t;
    }
    case P::ListStyleImage: return single_image(values);
    case P::ListStylePosition: return keyword(values, {"inside", "outside"});
    case P::ListStyle: return list_style(values);
    case P::ClipPath: return clip_path(values);
    case P::MaskImage: return mask_image(values);
    case P::MaskBorderSource: return single_image(values);
    case P::Mask:
    case P::MaskBorder: return loose_tokens(values);
    case P::Filter:
    case P::BackdropFilter: return filter(values);
    case P::ZIndex: return z_index(values);
    case P::ContainerType: return container_type(values);
    case P::ContainerName: return container_name(values);
    case P::Container: return container(values);
    default:
      // An applied property without a case above has no typed form, so any value for it counts as
      // outside the grammar. Adding such a property means adding a case here.
      return std::nullopt;
  }
}

}  // namespace qv::css::values::detail
