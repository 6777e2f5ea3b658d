/*
 * Checks the text that ComputedStyle::dump_json writes for a style. The cases set fields on a 12pt
 * root style, dump it and read the result in one of two ways. Parsing shows the keys, their order
 * and the decoded values, while searching the raw text shows what parsing would lose, such as the
 * number of decimals and the escapes. One golden line fixes the complete output for the root
 * style, and the other cases cover what it cannot show: optional values, numbers that are not
 * finite, rounding, and fallbacks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "canvas/debug_text.h"
#include "style/record/computed_style.h"

namespace qv::style {
namespace {

using Json = nlohmann::ordered_json;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Rounds to the nearest thousandth of a point, so 7.25 becomes 7250 and a binary fraction slightly
// off its decimal value still gives the intended length.
Pt pt(double points) { return Pt::from_milli(static_cast<std::int64_t>(std::llround(points * 1000))); }
Length P(double points) { return Length::points(pt(points)); }
LengthQuad all(Length l) { return {l, l, l, l}; }

ComputedStyle root() { return ComputedStyle::root(pt(12)); }

// The dump must always be one valid JSON object; ordered_json keeps its keys
// in the order written.
Json parse(const ComputedStyle& s) {
  const std::string text = s.dump_json();
  // The dump has to fit on one line of a log, so a line break inside a value must appear in
  // escaped form.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // Parsing throws on malformed text, which gtest reports as a failure of the calling test. Every
  // case that uses this helper therefore also checks that the dump is valid JSON.
  return Json::parse(text);
}

// The order is part of the expectation, as keys are compared as a list. It includes
// background_paint, the one key that is left out when its value is absent; a test without a paint
// must remove it first.
const std::vector<std::string> kKeys = {
    "display", "visibility", "position", "font_name", "font_size", "line_height", "font_weight",
    "font_style", "text_transform", "letter_spacing", "word_spacing", "tab_size", "text_indent",
    "text_indent_hanging", "text_indent_each_line", "transform", "transform_origin", "text_decoration",
    "text_decoration_color", "text_decoration_thickness", "text_decoration_style", "text_underline_offset",
    "text_underline_position", "text_shadow", "text_overflow", "word_break", "line_break", "object_fit",
    "object_position", "text_align", "text_align_last", "text_justify", "hyphens", "hyphenate_character",
    "direction", "writing_mode", "vertical_align", "white_space", "text_wrap_mode", "text_wrap_style",
    "list_style_type", "list_style_marker", "list_style_symbols", "list_style_image", "list_style_position",
    "color", "background", "background_paint", "background_paint_count", "background_size_count",
    "background_position_count", "background_repeat_count", "background_blend_mode_count",
    "background_origin_count", "background_clip_count", "clip_path_inset", "clip_path", "paint_filter",
    "backdrop_filter", "will_change_backdrop_root", "mask_backdrop_root", "mix_blend_mode", "isolation",
    "opacity", "border_width", "border_style", "border_color", "border_top_color", "border_right_color",
    "border_bottom_color", "border_left_color", "border_collapse", "caption_side", "border_spacing",
    "table_layout", "empty_cells", "border_radius", "outline_width", "outline_offset", "outline_style",
    "outline_color", "outline_visible", "margin", "padding", "width", "max_width", "min_width", "height",
    "min_height", "max_height", "box_sizing", "inset_left", "inset_top", "inset_right", "inset_bottom", "gap",
    "grid_columns", "grid_rows", "grid_column_start", "grid_row_start", "flex_direction", "flex_wrap",
    "justify_content", "align_items", "align_self", "align_content", "flex_basis", "order", "flex_grow",
    "flex_shrink", "overflow", "break_before", "break_after", "break_inside", "orphans", "widows"};

std::vector<std::string> keys_of(const Json& j) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  return keys;
}

TEST(StyleDump, RootStyleGoldenLine) {
  // Compares the whole output character by character, without parsing. The adjacent raw strings
  // join into one line, so a break between them adds nothing. The line height of 14.400 is the
  // normal height, 1.2 times the 12pt font size. Any new key or changed default has to be entered
  // here.
  EXPECT_EQ(
      root().dump_json(),
      R"({"display":"Inline","visibility":"Visible","position":"Static","font_name":"Helvetica","font_size":12.000,)"
      R"("line_height":14.400,"font_weight":400,"font_style":"Normal","text_transform":"None","letter_spacing":0.000,)"
      R"("word_spacing":0.000,"tab_size":"8.000","text_indent":"0.000pt","text_indent_hanging":false,)"
      R"("text_indent_each_line":false,"transform":"none","transform_origin":"50.000% 50.000%",)"
      R"("text_decoration":"none","text_decoration_color":"#000000","text_decoration_thickness":"auto",)"
      R"("text_decoration_style":"solid","text_underline_offset":"auto","text_underline_position":"auto",)"
      R"("text_shadow":"none","text_overflow":"Clip","word_break":"Normal","line_break":"Auto","object_fit":"Fill",)"
      R"("object_position":"center center","text_align":"Start","text_align_last":"Auto","text_justify":"Auto",)"
      R"("hyphens":"Manual","hyphenate_character":"auto","direction":"Ltr","writing_mode":"HorizontalTb",)"
      R"("vertical_align":"Baseline","white_space":"Normal","text_wrap_mode":"Wrap","text_wrap_style":"Auto",)"
      R"("list_style_type":"Auto","list_style_marker":null,"list_style_symbols":null,"list_style_image":null,)"
      R"("list_style_position":"Outside","color":"#000000","background":null,"background_paint_count":0,)"
      R"("background_size_count":0,"background_position_count":0,"background_repeat_count":0,)"
      R"("background_blend_mode_count":0,"background_origin_count":0,"background_clip_count":0,)"
      R"("clip_path_inset":null,"clip_path":null,"paint_filter":null,"backdrop_filter":null,)"
      R"("will_change_backdrop_root":false,"mask_backdrop_root":false,"mix_blend_mode":"Normal","isolation":false,)"
      R"("opacity":1.000,"border_width":"initial initial initial initial","border_style":"None None None None",)"
      R"("border_color":null,"border_top_color":null,"border_right_color":null,"border_bottom_color":null,)"
      R"("border_left_color":null,"border_collapse":"Separate","caption_side":"Top",)"
      R"("border_spacing":"0.000pt 0.000pt","table_layout":"Auto","empty_cells":"Show",)"
      R"("border_radius":"0.000pt 0.000pt 0.000pt 0.000pt","outline_width":"1.500pt","outline_offset":"0.000pt",)"
      R"("outline_style":"Solid","outline_color":"#000000","outline_visible":false,)"
      R"("margin":"0.000pt 0.000pt 0.000pt 0.000pt","padding":"0.000pt 0.000pt 0.000pt 0.000pt","width":"auto",)"
      R"("max_width":"auto","min_width":"auto","height":"auto","min_height":"auto","max_height":"auto",)"
      R"("box_sizing":"ContentBox","inset_left":"auto","inset_top":"auto","inset_right":"auto",)"
      R"("inset_bottom":"auto","gap":"0.000pt","grid_columns":null,"grid_rows":null,"grid_column_start":null,)"
      R"("grid_row_start":null,"flex_direction":"Row","flex_wrap":"NoWrap","justify_content":"FlexStart",)"
      R"("align_items":"Stretch","align_self":"Auto","align_content":"FlexStart","flex_basis":"auto","order":0,)"
      R"("flex_grow":0.000,"flex_shrink":1.000,"overflow":"Visible","break_before":"Auto","break_after":"Auto",)"
      R"("break_inside":"Auto","orphans":2,"widows":2})");
}

TEST(StyleDump, BackgroundPaintKeyOnlyWhenPresent) {
  ComputedStyle s = root();
  std::vector<std::string> without = kKeys;
  std::erase(without, "background_paint");
  EXPECT_EQ(keys_of(parse(s)), without);
  // The fixed counts catch a key lost from both the dump and the list, where comparing the two
  // would still agree.
  EXPECT_EQ(without.size(), 115u);

  // The image source stands in its own quotes inside the debug text; they
  // reach the log escaped and read back intact.
  const BackgroundPaint paint{canvas::background::Image{"a\"b.png"}};
  s.background_paint = paint;
  const Json j = parse(s);
  EXPECT_EQ(keys_of(j), kKeys);
  EXPECT_EQ(kKeys.size(), 116u);
  EXPECT_EQ(j["background_paint"], canvas::debug_text(paint));
  // The quote in the source is escaped twice. The debug text turns a"b.png into "a\"b.png", and
  // the JSON string then escapes each quote and the backslash again, which gives the sequence
  // searched for here.
  EXPECT_NE(s.dump_json().find(R"(\"a\\\"b.png\")"), std::string::npos);
}

TEST(StyleDump, ColoursAndTheirFallbacks) {
  ComputedStyle s = root();
  // Covers the three odd channel values in one colour: 0.5 gives 127.5 of 255 and rounds up to 80
  // in hex, 1.7 is held at ff, and NaN becomes 00.
  s.color = Color{0.5f, 1.7f, kNaN};
  // A default colour is still a colour that is present, so it must dump as black and not as null.
  s.background = Color{};
  // The negative channel is held at 00. Only the top side is set, so the left side shows that an
  // absent side colour stays null in the dump and does not borrow from another.
  s.border_top_color = Color{1.0f, 0.0f, -0.2f};
  Json j = parse(s);
  EXPECT_EQ(j["color"], "#80ff00");
  EXPECT_EQ(j["background"], "#000000");
  EXPECT_EQ(j["border_color"], nullptr);
  EXPECT_EQ(j["border_top_color"], "#ff0000");
  EXPECT_EQ(j["border_left_color"], nullptr);
  EXPECT_EQ(j["outline_color"], "#80ff00");  // no outline colour: the text colour
  s.outline_color = Color{0.0f, 0.0f, 1.0f};
  EXPECT_EQ(parse(s)["outline_color"], "#0000ff");
}

TEST(StyleDump, NonFiniteFloatKeysAreNull) {
  ComputedStyle s = root();
  // JSON has no way to write NaN or an infinity as a number, so printing these floats directly
  // would make the whole line unreadable to a parser.
  s.opacity = kNaN;
  s.flex_grow = kInf;
  s.flex_shrink = -kInf;
  const Json j = parse(s);
  EXPECT_TRUE(j["opacity"].is_null());
  EXPECT_TRUE(j["flex_grow"].is_null());
  EXPECT_TRUE(j["flex_shrink"].is_null());
  // Inside quoted texts the spellings stay.
  s.width = Length::em(kNaN);
  s.text_indent = Length::percent(kInf);
  EXPECT_EQ(parse(s)["width"], "NaNem");
  EXPECT_EQ(parse(s)["text_indent"], "inf%");
}

// The dump gives the line height as a length worked out for the style's own font size, not as it
// was declared. Each case names one kind of line height and the text expected for it.
TEST(StyleDump, UsedLineHeight) {
  struct Case {
    const char* name;
    LineHeight lh;
    double font_size;
    const char* text;
  };
  // Two root sizes of 16pt make 32pt. The element's own font size is 10pt in that case, so taking
  // the wrong base would give 20.
  LengthTerms two_rem;
  two_rem.rem = 2 * kFactorOne;
  // The fixed 3pt and a viewport share are combined. The dump counts the viewport part as zero, so
  // only 3.000 remains.
  LengthTerms with_viewport;
  with_viewport.pt = pt(3);
  with_viewport.vw = kFactorOne;
  // Normal at 10pt gives 12.000, from the factor 1.2, and one and a half times 10pt gives 15.000.
  // The huge multiple stops at the largest length: a length counts in units of 2^-32 pt, so the
  // 64-bit limit is about 2^31 points, printed as 2147483648.000.
  const Case cases[] = {
      {"normal", LineHeight::normal(), 10, "12.000"},
      {"inherit reads as normal", LineHeight{LineHeight::Kind::Inherit, 0, {}, 0, {}}, 12, "14.400"},
      {"number", LineHeight::of_number(1.5f), 12, "18.000"},
      {"NaN number", LineHeight::of_number(kNaN), 12, "0.000"},
      {"length", LineHeight::of_length(pt(7.25)), 12, "7.250"},
      {"multiple", LineHeight::of_multiple(kFactorOne + kFactorOne / 2), 10, "15.000"},
      // A huge factor saturates instead of wrapping to a negative height.
      {"huge multiple", LineHeight::of_multiple(std::numeric_limits<Factor>::max()), 1000, "2147483648.000"},
      {"terms of the root size", LineHeight::of_terms(two_rem), 10, "32.000"},
      {"viewport terms count 0", LineHeight::of_terms(with_viewport), 10, "3.000"},
  };
  for (const Case& c : cases) {
    ComputedStyle s = root();
    s.root_font_size = pt(16);
    s.font_size = pt(c.font_size);
    s.line_height = c.lh;
    const std::string text = s.dump_json();
    // The raw text is searched so that the three decimals count. The comma after the number makes
    // sure that no further digits follow.
    EXPECT_NE(text.find(std::string(R"("line_height":)") + c.text + ","), std::string::npos) << c.name;
  }
}

TEST(StyleDump, TextKeys) {
  ComputedStyle s = root();
  s.font_name = make_shared_string("A \"B\"\x01");
  // 2^28 units of 2^-32 pt are exactly 0.0625pt. That lies halfway between two thousandths and is
  // printed as 0.062, so the tie goes to the even digit.
  s.letter_spacing = Pt::from_raw(std::int64_t{1} << 28);
  // The smallest negative length rounds to zero but keeps its sign, giving -0.000. This is still a
  // valid JSON number.
  s.word_spacing = Pt::from_raw(-1);
  s.tab_size = TabSize::of_spaces(4.0f);
  // The angle is stored in hundredths of a degree, so -1050 prints as -10.50deg.
  s.font_style = FontStyleValue{FontStyleValue::Kind::Oblique, -1050};
  s.transform = {Transform{Transform::Translate{P(1), P(2)}}, Transform{Transform::Scale{2.0f, 2.0f}}};
  s.text_decoration = TextDecorationLine::lines(true, false, true);
  s.text_decoration_thickness = DecorationThickness::of(DecorationThickness::kFromFont);
  s.text_decoration_style = text_decoration_style::kWavy;
  s.text_underline_offset = UnderlineOffset::of_length(Length::em(0.1f));
  s.text_underline_position = TextUnderlinePosition{TextUnderlinePosition::kFromFont, TextUnderlinePosition::kRight};
  ShadowSpec shadow;
  shadow.offset_x = P(1);
  shadow.color = Color{1.0f, 0.0f, 0.0f};
  // The same shadow twice shows the comma between list entries. Only one offset and the colour
  // were set, so the other offset and the blur print as zero.
  s.text_shadow = {shadow, shadow};
  // An empty text is a set value and dumps as an empty string. The root style, where nothing is
  // set, dumps "auto".
  s.hyphenate_character = "";
  s.list_style_marker = "\xE2\x80\xA2 ";
  // The line break in the suffix appears in the debug text as a backslash followed by n. The
  // expected raw string means those two characters, so the parsed value contains no real line
  // break.
  s.list_style_symbols = AnonymousListStyleSymbols{CounterSystem::Cyclic, {"a"}, "\n", 1};
  // The first component is horizontal and measured from the far edge, so it reads "right
  // 10.000pt". The second has a zero offset, which is left out, so only "top" remains.
  s.object_position = {{PositionComponent::Anchor::End, P(10)}, {PositionComponent::Anchor::Start, P(0)}};
  const std::string text = s.dump_json();
  const Json j = Json::parse(text);
  EXPECT_EQ(j["font_name"], "A \"B\"\x01");
  EXPECT_NE(text.find(R"("font_name":"A \"B\"\u0001")"), std::string::npos);
  EXPECT_NE(text.find(R"("letter_spacing":0.062,"word_spacing":-0.000,"tab_size":"4.000")"), std::string::npos);
  EXPECT_EQ(j["font_style"], "Oblique(-10.50deg)");
  EXPECT_EQ(j["transform"], "translate(1.000pt, 2.000pt) scale(2.000000, 2.000000)");
  EXPECT_EQ(j["text_decoration"], "underline line-through");
  EXPECT_EQ(j["text_decoration_thickness"], "from-font");
  EXPECT_EQ(j["text_decoration_style"], "wavy");
  EXPECT_EQ(j["text_underline_offset"], "0.100em");
  EXPECT_EQ(j["text_underline_position"], "from-font right");
  EXPECT_EQ(j["text_shadow"], "1.000pt 0.000pt 0.000pt #ff0000, 1.000pt 0.000pt 0.000pt #ff0000");
  EXPECT_EQ(j["hyphenate_character"], "");
  EXPECT_EQ(j["list_style_marker"], "\xE2\x80\xA2 ");
  EXPECT_EQ(j["list_style_symbols"],
            R"(AnonymousListStyleSymbols { system: Cyclic, symbols: ["a"], suffix: "\n", fixed_start: 1 })");
  EXPECT_EQ(j["object_position"], "right 10.000pt top");
}

TEST(StyleDump, SmallTextCodes) {
  struct FontStyleCase {
    FontStyleValue v;
    const char* text;
  };
  // An oblique angle of zero is still written out and does not turn into Normal or a bare Oblique.
  // A font style that was not set reads as Normal.
  const FontStyleCase styles[] = {{{FontStyleValue::Kind::Italic, 0}, "Italic"},
                                  {{FontStyleValue::Kind::Oblique, 1400}, "Oblique(14.00deg)"},
                                  {{FontStyleValue::Kind::Oblique, 0}, "Oblique(0.00deg)"},
                                  {{FontStyleValue::Kind::NotSet, 0}, "Normal"}};
  for (const auto& c : styles) {
    ComputedStyle s = root();
    s.font_style = c.v;
    EXPECT_EQ(parse(s)["font_style"], c.text);
  }
  using U = TextUnderlinePosition;
  struct UnderlineCase {
    U v;
    const char* text;
  };
  // The position and the side are written separately. With a side given, "auto" is dropped and
  // only the side is printed; it appears when neither part says anything else.
  const UnderlineCase positions[] = {{{U::kUnder, U::kNoSide}, "under"},
                                     {{U::kAuto, U::kLeft}, "left"},
                                     {{U::kAuto, U::kNoSide}, "auto"}};
  for (const auto& c : positions) {
    ComputedStyle s = root();
    s.text_underline_position = c.v;
    EXPECT_EQ(parse(s)["text_underline_position"], c.text);
  }
  ComputedStyle s = root();
  s.tab_size = TabSize::of_length(P(10));
  EXPECT_EQ(parse(s)["tab_size"], "10.000pt");
}

TEST(StyleDump, BordersAndRadii) {
  ComputedStyle s = root();
  // One side of each sort: two real line styles, none and hidden. None and Hidden must stay apart
  // in the dump, though neither draws a line.
  s.border_style = {static_cast<std::uint8_t>(LineStyle::Solid), border_style_code::kNone,
                    border_style_code::kHidden, static_cast<std::uint8_t>(LineStyle::Outset)};
  // When the horizontal and vertical radii are equal, the four values are printed once. A
  // different vertical set is added after a slash, as the later check with 2pt shows.
  s.border_radius = CornerRadii{all(P(4)), all(P(4))};
  s.border_width = {P(1), P(2), P(3), P(4)};
  // These fields hold plain number codes. Here 0 must read Collapse, 7 Fixed and 3 Hide, each
  // different from what the root style dumps, so a code that was ignored would be noticed.
  s.border_collapse = 0;
  s.table_layout = 7;
  s.empty_cells = 3;
  Json j = parse(s);
  EXPECT_EQ(j["border_style"], "Solid None Hidden Outset");
  EXPECT_EQ(j["border_radius"], "4.000pt 4.000pt 4.000pt 4.000pt");
  EXPECT_EQ(j["border_width"], "1.000pt 2.000pt 3.000pt 4.000pt");
  EXPECT_EQ(j["border_collapse"], "Collapse");
  EXPECT_EQ(j["table_layout"], "Fixed");
  EXPECT_EQ(j["empty_cells"], "Hide");

  s.border_radius.vertical = all(P(2));
  EXPECT_EQ(parse(s)["border_radius"], "4.000pt 4.000pt 4.000pt 4.000pt / 2.000pt 2.000pt 2.000pt 2.000pt");
  // NaN never equals itself, so the two sets count as different although they were built alike.
  // Both are printed, with the slash between them.
  s.border_radius = CornerRadii{all(Length::em(kNaN)), all(Length::em(kNaN))};
  EXPECT_EQ(parse(s)["border_radius"], "NaNem NaNem NaNem NaNem / NaNem NaNem NaNem NaNem");
}

TEST(StyleDump, ClipPathAndItsBox) {
  using CP = ClipPathShape;
  const CP circle{CP::Circle{Length::percent(0.5f), Length::percent(0.5f), ShapeRadius::of(ShapeRadius::kClosestSide)}};
  struct Case {
    std::optional<CP> shape;
    GeometryBox box;
    // Json can hold either null or a string, so the case without a shape fits in the same table as
    // the others.
    Json expected;
  };
  // Without a shape the box is ignored and the value is null. A box alone is always named, even
  // border-box, but next to a shape border-box is the default and is left out. The path case
  // checks that a quote in its data survives the trip through JSON; it is not escaped in the
  // decoded text.
  const Case cases[] = {
      {std::nullopt, GeometryBox::PaddingBox, nullptr},
      {CP{CP::BoxOnly{}}, GeometryBox::HalfBorderBox, "half-border-box"},
      {CP{CP::BoxOnly{}}, GeometryBox::BorderBox, "border-box"},
      {circle, GeometryBox::BorderBox, "circle(closest-side at 50.000% 50.000%)"},
      {circle, GeometryBox::ContentBox, "content-box circle(closest-side at 50.000% 50.000%)"},
      {circle, GeometryBox::MarginBox, "margin-box circle(closest-side at 50.000% 50.000%)"},
      {CP{CP::Path{"M0 0\"", {}, true, true}}, GeometryBox::BorderBox, R"(path(evenodd, "M0 0\""))"},
  };
  for (const Case& c : cases) {
    ComputedStyle s = root();
    s.clip_path = c.shape;
    s.clip_path_box = c.box;
    EXPECT_EQ(parse(s)["clip_path"], c.expected);
  }
  ComputedStyle s = root();
  s.clip_path_inset = InsetRect{P(1), P(1), P(1), P(1), std::nullopt};
  EXPECT_EQ(parse(s)["clip_path_inset"], "1.000pt 1.000pt 1.000pt 1.000pt");
}

TEST(StyleDump, ListCountsFiltersAndLayoutKeys) {
  ComputedStyle s = root();
  // The count keys follow the lengths of the lists, whatever the entries contain, so resized lists
  // of default entries are enough. The three lists get different lengths to show a count taken
  // from the wrong one, and the positions stay empty to give 0.
  s.background_layers.resize(3);
  s.background_sizes.resize(1);
  s.background_clips.resize(2);
  PaintFilterSpec f;
  f.sepia = 1.0f;
  s.paint_filter = f;
  // A filter that is present but changes nothing dumps as "none", while an absent one is null. The
  // two must stay distinct.
  s.backdrop_filter = PaintFilterSpec{};
  s.mix_blend_mode = BlendMode::Multiply;
  s.opacity = 0.25f;
  s.grid_columns = 3;
  // The optional numbers have three outcomes here: a set 3, a set 0 for the row start, and null
  // for the rows left unset. Zero must not be taken for absent.
  s.grid_row_start = 0;
  s.order = -1;
  // align_content shares its type with justify_content, and code 3 must dump as SpaceBetween.
  s.align_content = static_cast<JustifyContent>(3);
  s.orphans = 2;
  s.widows = 5;
  s.break_before = BreakValue::AvoidColumn;
  s.break_inside = BreakInside::AvoidRegion;
  // Percentages are stored as fractions, so 0.333 prints as 33.300%.
  s.flex_basis = Length::percent(0.333f);
  const std::string text = s.dump_json();
  const Json j = Json::parse(text);
  EXPECT_EQ(j["background_paint_count"], 3);
  EXPECT_EQ(j["background_size_count"], 1);
  EXPECT_EQ(j["background_position_count"], 0);
  EXPECT_EQ(j["background_clip_count"], 2);
  EXPECT_EQ(j["paint_filter"], "sepia(1.000)");
  EXPECT_EQ(j["backdrop_filter"], "none");
  EXPECT_EQ(j["mix_blend_mode"], "Multiply");
  // A parsed number would equal 0.25 with any number of decimals, so the three digits are checked
  // in the raw text.
  EXPECT_NE(text.find(R"("opacity":0.250,)"), std::string::npos);
  EXPECT_EQ(j["grid_columns"], 3);
  EXPECT_TRUE(j["grid_rows"].is_null());
  EXPECT_EQ(j["grid_row_start"], 0);
  EXPECT_EQ(j["align_content"], "SpaceBetween");
  EXPECT_EQ(j["break_before"], "AvoidColumn");
  EXPECT_EQ(j["break_inside"], "AvoidRegion");
  EXPECT_EQ(j["flex_basis"], "33.300%");
  EXPECT_NE(text.find(R"("order":-1,)"), std::string::npos);
  // Fixes the end of the line: the last two keys, their values and the closing brace, with nothing
  // after it.
  EXPECT_TRUE(text.ends_with(R"("orphans":2,"widows":5})"));
}

}  // namespace
}  // namespace qv::style
