/*
 * Reads CSS images (none, URLs and linear, radial and conic gradients) and positions into typed
 * values, and writes them back as text. A gradient is split at its commas; the first piece is
 * tried as a head holding direction, shape or position, and the pieces after it, or all of them
 * when there is no head, go to one shared stop reader. Readers give nothing on the first mismatch,
 * and the cursor moves past an image only once it has been read whole. The serializers build the
 * same head and stop list, and give nothing as soon as one part has no text.
 */
#include "css/values/image.h"

#include "css/parser.h"
#include "css/serialize.h"
#include "css/token_list.h"
#include "css/values/detail/readers.h"

namespace qv::css::values {
namespace {

using detail::Cursor;

// One piece of a position as written: a keyword or an offset.
struct PosItem {
  enum class Word : std::uint8_t { None, Left, Right, Top, Bottom, Center };
  Word word = Word::None;
  // Meaningful only when word is None.
  LengthPercentage offset;
};

// Logical keywords are folded into physical ones here, so the difference is lost: "x-start" is
// later written as "left".
std::optional<PosItem::Word> position_word(const ComponentValue& v) {
  if (v.kind() != TokenKind::Ident) return std::nullopt;
  std::string w = ascii_lower(v.token.text);
  if (w == "left" || w == "x-start" || w == "inline-start") return PosItem::Word::Left;
  if (w == "right" || w == "x-end" || w == "inline-end") return PosItem::Word::Right;
  if (w == "top" || w == "y-start" || w == "block-start") return PosItem::Word::Top;
  if (w == "bottom" || w == "y-end" || w == "block-end") return PosItem::Word::Bottom;
  if (w == "center") return PosItem::Word::Center;
  return std::nullopt;
}

bool horizontal(PosItem::Word w) { return w == PosItem::Word::Left || w == PosItem::Word::Right; }
bool vertical(PosItem::Word w) { return w == PosItem::Word::Top || w == PosItem::Word::Bottom; }

// Must not be given None, which would come out as the End edge; component_of sends such items to
// offset_component instead.
PositionComponent keyword_component(PosItem::Word w, std::optional<LengthPercentage> offset = std::nullopt) {
  PositionComponent c;
  c.keyword = true;
  c.edge = (w == PosItem::Word::Left || w == PosItem::Word::Top) ? PositionComponent::Edge::Start
           : w == PosItem::Word::Center                           ? PositionComponent::Edge::Center
                                                                   : PositionComponent::Edge::End;
  c.offset = std::move(offset);
  return c;
}

PositionComponent offset_component(const LengthPercentage& lp) {
  PositionComponent c;
  c.keyword = false;
  c.edge = PositionComponent::Edge::Start;
  c.offset = lp;
  return c;
}

PositionComponent component_of(const PosItem& item) {
  return item.word == PosItem::Word::None ? offset_component(item.offset) : keyword_component(item.word);
}

// Interprets exactly the first n items as a position, or gives nothing. It does not touch the
// cursor, so read_position can call it again with a smaller n.
std::optional<Position> interpret(const std::vector<PosItem>& it, std::size_t n, bool three_values) {
  using W = PosItem::Word;
  if (n == 1) {
    const PosItem& a = it[0];
    Position p;
    // A single value leaves the other axis centred: "top" becomes center top, while "30%" and
    // "left" set x and centre y.
    if (vertical(a.word)) {
      p.x = keyword_component(W::Center);
      p.y = keyword_component(a.word);
    } else {
      p.x = component_of(a);
      p.y = keyword_component(W::Center);
    }
    return p;
  }
  if (n == 2) {
    const PosItem& a = it[0];
    const PosItem& b = it[1];
    // Offsets are accepted here only in x, y order. "left 10px" means 10px from the top, whereas
    // "10px left" matches neither this test nor the swapped one below, which takes keywords alone.
    bool a_x = a.word == W::None || horizontal(a.word) || a.word == W::Center;
    bool b_y = b.word == W::None || vertical(b.word) || b.word == W::Center;
    if (a_x && b_y) return Position{component_of(a), component_of(b)};
    // Keywords may come in y, x order, so "top left" and "center left" are swapped into x, y.
    if ((vertical(a.word) || a.word == W::Center) && (horizontal(b.word) || b.word == W::Center)) {
      return Position{component_of(b), component_of(a)};
    }
    return std::nullopt;
  }
  if (n == 3 && !three_values) return std::nullopt;
  // Three or four values: keywords, each side keyword optionally followed by
  // its offset; the two keywords name different axes.
  std::vector<std::pair<W, std::optional<LengthPercentage>>> groups;
  for (std::size_t i = 0; i < n; ++i) {
    // An offset directly after a keyword is consumed with that keyword below, so one met here has
    // no edge to belong to, as in "left 10px 20px".
    if (it[i].word == W::None) return std::nullopt;
    std::optional<LengthPercentage> off;
    if (i + 1 < n && it[i + 1].word == W::None) {
      if (it[i].word == W::Center) return std::nullopt;
      off = it[i + 1].offset;
      ++i;
    }
    // When an offset was taken, i already stands on it, so the keyword is one item back.
    groups.emplace_back(it[i - (off ? 1 : 0)].word, std::move(off));
  }
  // Rejects a run of three or four keywords, which would give as many groups.
  if (groups.size() != 2) return std::nullopt;
  auto [w1, o1] = groups[0];
  auto [w2, o2] = groups[1];
  if (w1 == W::Center && w2 == W::Center) return Position{keyword_component(W::Center), keyword_component(W::Center)};
  // A leading center takes the x axis when the other keyword is vertical: "center top 10px" gives
  // x center and y 10px from the top.
  bool first_is_x = horizontal(w1) || (w1 == W::Center && vertical(w2));
  if (first_is_x) {
    if (!(vertical(w2) || w2 == W::Center)) return std::nullopt;
    return Position{keyword_component(w1, o1), keyword_component(w2, o2)};
  }
  if (!vertical(w1) || !(horizontal(w2) || w2 == W::Center)) return std::nullopt;
  return Position{keyword_component(w2, o2), keyword_component(w1, o1)};
}

}  // namespace

namespace detail {

// Collects up to four items, then takes the longest prefix that forms a position. "left 10px 20px"
// fails as three values but succeeds as two, leaving 20px for the caller; callers that need the
// whole input must check for the end themselves.
std::optional<Position> read_position(Cursor& c, bool three_values) {
  std::size_t start = c.position();
  std::vector<PosItem> items;
  // after[k] is the cursor position just past items[k]; both vectors grow together, so any prefix
  // length can be restored.
  std::vector<std::size_t> after;
  while (items.size() < 4 && !c.at_end()) {
    const ComponentValue* v = c.peek();
    if (auto w = position_word(*v)) {
      items.push_back({*w, {}});
      c.next();
    } else if (auto lp = read_lp(c)) {
      items.push_back({PosItem::Word::None, std::move(*lp)});
    } else {
      break;
    }
    after.push_back(c.position());
  }
  for (std::size_t n = items.size(); n >= 1; --n) {
    if (auto p = interpret(items, n, three_values)) {
      c.reset(after[n - 1]);
      return p;
    }
  }
  c.reset(start);
  return std::nullopt;
}

}  // namespace detail

// Unlike the cursor version, this accepts a position only when it fills the whole span.
std::optional<Position> read_position(ComponentSpan values) {
  Cursor c(values);
  auto p = detail::read_position(c);
  if (!p || !c.at_end()) return std::nullopt;
  return p;
}

namespace {

// In conic gradients the angle is tried first, so a plain 0 is stored as an angle; percentages are
// stored in the length field. Other gradients take any length or percentage there.
std::optional<StopPosition> read_stop_position(Cursor& c, bool conic) {
  if (conic) {
    if (auto a = detail::read_angle(c, true)) return StopPosition{true, {}, *a};
    if (auto p = detail::read_percentage(c)) return StopPosition{false, LengthPercentage::percentage(*p), {}};
    return std::nullopt;
  }
  if (auto lp = detail::read_lp(c)) return StopPosition{false, std::move(*lp), {}};
  return std::nullopt;
}

// <color-stop-list>: stops and hints, at least two stops, no hint first,
// last or next to another hint.
std::optional<std::vector<ColorStop>> read_stops(const std::vector<ComponentSpan>& pieces, std::size_t from,
                                                 bool conic, int depth) {
  std::vector<ColorStop> stops;
  // Counts colour stops only, since hints do not help to reach the minimum of two: "red, 30%,
  // blue" gives three entries but a count of 2.
  std::size_t count = 0;
  for (std::size_t i = from; i < pieces.size(); ++i) {
    Cursor c(pieces[i]);
    ColorStop stop;
    if (auto pos = read_stop_position(c, conic)) {
      // A position alone in its piece is a hint. It needs a colour stop before it, which rules out
      // a first hint and two in a row; the check after the loop rules out a last one.
      if (c.at_end()) {
        if (stops.empty() || stops.back().hint) return std::nullopt;
        stop.hint = true;
        stop.position = std::move(pos);
        stops.push_back(std::move(stop));
        continue;
      }
      auto color = detail::read_color(c, depth + 1);
      if (!color) return std::nullopt;
      stop.color = std::move(*color);
      // The position may precede the colour, as in "10% red". This form takes a single position;
      // only the colour-first form can have a second.
      stop.position = std::move(pos);
    } else {
      auto color = detail::read_color(c, depth + 1);
      if (!color) return std::nullopt;
      stop.color = std::move(*color);
      stop.position = read_stop_position(c, conic);
      if (stop.position) stop.position2 = read_stop_position(c, conic);
    }
    if (!c.at_end()) return std::nullopt;
    stops.push_back(std::move(stop));
    ++count;
  }
  // The count test comes first, so back() is not called on an empty vector.
  if (count < 2 || stops.back().hint) return std::nullopt;
  return stops;
}

// Tries the first piece as an angle, then as a side or corner. If it is neither, first stays 0 and
// read_stops reads that piece again from its start with a cursor of its own.
std::optional<Image> read_linear(const ComponentValue& fn, bool repeating, std::string prefix, int depth) {
  auto pieces = detail::split_commas(detail::children_of(fn));
  LinearGradient g;
  g.repeating = repeating;
  g.vendor_prefix = std::move(prefix);
  std::size_t first = 0;
  {
    Cursor c(pieces[0]);
    if (auto a = detail::read_angle(c, true)) {
      // Once an angle has been read the piece must be a head, so "45deg red" fails instead of
      // being tried as a stop.
      if (!c.at_end()) return std::nullopt;
      g.direction = LinearGradient::Direction::Angle;
      g.angle = *a;
      first = 1;
    } else {
      // Prefixed gradients name the side without "to". The side is stored as written, so
      // vendor_prefix has to be kept with it to tell the two syntaxes apart.
      bool legacy = !g.vendor_prefix.empty();
      bool has_to = !legacy && c.consume_ident("to");
      if (has_to || legacy) {
        for (int k = 0; k < 2 && !c.at_end(); ++k) {
          auto w = c.peek_ident_lower();
          if (!w) break;
          // Each axis can be set once. In "to left right" the second word is not consumed, and the
          // end check below then rejects the gradient.
          if ((*w == "left" || *w == "right") && g.to_x == 0) g.to_x = *w == "left" ? -1 : 1;
          else if ((*w == "top" || *w == "bottom") && g.to_y == 0) g.to_y = *w == "top" ? -1 : 1;
          else break;
          c.next();
        }
        if (g.to_x != 0 || g.to_y != 0) {
          if (!c.at_end()) return std::nullopt;
          g.direction = LinearGradient::Direction::SideOrCorner;
          first = 1;
        } else if (has_to) {
          // After "to" a side is required. Without "to", a prefixed gradient whose first piece
          // names no side simply has no head.
          return std::nullopt;
        }
      }
    }
  }
  auto stops = read_stops(pieces, first, false, depth);
  if (!stops) return std::nullopt;
  g.stops = std::move(*stops);
  Image img;
  img.kind = Image::Kind::Linear;
  img.linear = std::move(g);
  return img;
}

// The optional head is shape and size in either order, then a position. The flag any records
// whether some part of it was found; if none was, the first piece is left to be read as a stop.
std::optional<Image> read_radial(const ComponentValue& fn, bool repeating, std::string prefix, int depth) {
  auto pieces = detail::split_commas(detail::children_of(fn));
  RadialGradient g;
  g.repeating = repeating;
  g.vendor_prefix = std::move(prefix);
  std::size_t first = 0;
  {
    Cursor c(pieces[0]);
    bool any = false;
    // [shape || size] [at position]? in any order of shape and size.
    for (int k = 0; k < 3 && !c.at_end(); ++k) {
      auto w = c.peek_ident_lower();
      if (w && (*w == "circle" || *w == "ellipse") && g.shape == RadialGradient::Shape::Default) {
        g.shape = *w == "circle" ? RadialGradient::Shape::Circle : RadialGradient::Shape::Ellipse;
        c.next();
        any = true;
        continue;
      }
      // A size can be set once, by keyword or by radii, because both ways move extent away from
      // Default.
      if (g.extent == RadialGradient::Extent::Default && w) {
        RadialGradient::Extent e = RadialGradient::Extent::Default;
        if (*w == "closest-side") e = RadialGradient::Extent::ClosestSide;
        else if (*w == "closest-corner") e = RadialGradient::Extent::ClosestCorner;
        else if (*w == "farthest-side") e = RadialGradient::Extent::FarthestSide;
        else if (*w == "farthest-corner") e = RadialGradient::Extent::FarthestCorner;
        if (e != RadialGradient::Extent::Default) {
          g.extent = e;
          c.next();
          any = true;
          continue;
        }
      }
      if (g.extent == RadialGradient::Extent::Default) {
        std::size_t pos = c.position();
        LengthOptions nonneg;
        nonneg.negative = false;
        if (auto r1 = detail::read_lp(c, nonneg)) {
          g.radii.push_back(std::move(*r1));
          // The second radius is optional, and the count of radii is what later decides between
          // circle and ellipse.
          if (auto r2 = detail::read_lp(c, nonneg)) g.radii.push_back(std::move(*r2));
          g.extent = RadialGradient::Extent::Explicit;
          any = true;
          continue;
        }
        c.reset(pos);
      }
      break;
    }
    if (g.extent == RadialGradient::Extent::Explicit) {
      // One radius is a circle (and percentages need an ellipse); two are an ellipse.
      bool one = g.radii.size() == 1;
      if (one && g.shape == RadialGradient::Shape::Ellipse) return std::nullopt;
      if (!one && g.shape == RadialGradient::Shape::Circle) return std::nullopt;
      if (one && g.radii[0].kind == LengthPercentage::Kind::Percentage) return std::nullopt;
    }
    if (c.consume_ident("at")) {
      // Three-value positions are refused here: for "at left 10px top" only "left 10px" is read,
      // and the leftover "top" fails the end check. Four values are still accepted.
      auto p = detail::read_position(c, false);
      if (!p) return std::nullopt;
      g.position = std::move(p);
      any = true;
    }
    if (any) {
      if (!c.at_end()) return std::nullopt;
      first = 1;
    }
  }
  auto stops = read_stops(pieces, first, false, depth);
  if (!stops) return std::nullopt;
  g.stops = std::move(*stops);
  Image img;
  img.kind = Image::Kind::Radial;
  img.radial = std::move(g);
  return img;
}

// The order is fixed: "from" comes before "at", so "at center from 45deg" leaves unread input and
// fails.
std::optional<Image> read_conic(const ComponentValue& fn, bool repeating, int depth) {
  auto pieces = detail::split_commas(detail::children_of(fn));
  ConicGradient g;
  g.repeating = repeating;
  std::size_t first = 0;
  {
    Cursor c(pieces[0]);
    bool any = false;
    if (c.consume_ident("from")) {
      auto a = detail::read_angle(c, true);
      if (!a) return std::nullopt;
      g.from = *a;
      any = true;
    }
    if (c.consume_ident("at")) {
      auto p = detail::read_position(c, false);
      if (!p) return std::nullopt;
      g.position = std::move(p);
      any = true;
    }
    if (any) {
      if (!c.at_end()) return std::nullopt;
      first = 1;
    }
  }
  auto stops = read_stops(pieces, first, true, depth);
  if (!stops) return std::nullopt;
  g.stops = std::move(*stops);
  Image img;
  img.kind = Image::Kind::Conic;
  img.conic = std::move(g);
  return img;
}

}  // namespace

namespace detail {

// Chooses the reader by token and function name. The nesting limit is checked before any work, and
// read_stops passes depth + 1 on to the colours.
std::optional<Image> read_image(Cursor& c, int depth) {
  const ComponentValue* v = c.peek();
  if (!v || depth > kMaxValueDepth) return std::nullopt;
  std::optional<Image> out;
  if (v->token.is_ident("none")) {
    out = Image{};
  } else if (v->kind() == TokenKind::Url) {
    Image img;
    img.kind = Image::Kind::Url;
    img.url = v->token.text;
    out = std::move(img);
  } else if (v->is_function("url") || v->is_function("src")) {
    Cursor args(children_of(*v));
    const ComponentValue* s = args.next();
    if (s && s->kind() == TokenKind::String && args.at_end()) {
      Image img;
      img.kind = Image::Kind::Url;
      img.url = s->token.text;
      out = std::move(img);
    }
  } else if (v->is_function()) {
    std::string name = ascii_lower(v->token.text);
    std::string prefix;
    // The vendor prefix comes off before "repeating-" is looked for, so
    // "-webkit-repeating-linear-gradient" yields the prefix "-webkit-", the repeating flag and
    // "linear-gradient".
    for (std::string_view p : {"-webkit-", "-moz-", "-o-"}) {
      if (name.starts_with(p)) {
        prefix = std::string(p);
        name = name.substr(p.size());
        break;
      }
    }
    bool repeating = name.starts_with("repeating-");
    if (repeating) name = name.substr(10);
    if (name == "linear-gradient") out = read_linear(*v, repeating, prefix, depth);
    else if (name == "radial-gradient") out = read_radial(*v, repeating, prefix, depth);
    else if (name == "conic-gradient" && prefix.empty()) out = read_conic(*v, repeating, depth);
  }
  // The function's contents are read through separate cursors, so this one step passes the whole
  // image, and a failed read leaves c in place.
  if (out) c.next();
  return out;
}

}  // namespace detail

std::optional<Image> read_image(ComponentSpan values) {
  Cursor c(values);
  auto img = detail::read_image(c, 0);
  if (!img || !c.at_end()) return std::nullopt;
  return img;
}

std::optional<Image> parse_image_text(std::string_view text) {
  bool too_deep = false;
  ComponentValues values = parse_component_values(text, &too_deep);
  if (too_deep) return std::nullopt;
  return read_image(values);
}

namespace {

// Writes one axis. With keyword_form set, a plain offset gets its start edge in front, so 20px on
// the y axis becomes "top 20px".
std::optional<std::string> component_text(const PositionComponent& c, bool is_x, bool keyword_form) {
  std::string_view start = is_x ? "left" : "top";
  std::string_view end = is_x ? "right" : "bottom";
  std::string out;
  if (!c.keyword) {
    if (!c.offset) return std::nullopt;
    auto t = serialize_length_percentage(*c.offset);
    if (!t) return std::nullopt;
    if (!keyword_form) return t;
    return std::string(start) + " " + *t;
  }
  switch (c.edge) {
    case PositionComponent::Edge::Center: out = "center"; break;
    case PositionComponent::Edge::Start: out = std::string(start); break;
    case PositionComponent::Edge::End: out = std::string(end); break;
  }
  // An offset stored with center is ignored, as the syntax has no such form.
  if (c.offset && c.edge != PositionComponent::Edge::Center) {
    auto t = serialize_length_percentage(*c.offset);
    if (!t) return std::nullopt;
    out += " " + *t;
  }
  return out;
}

std::optional<std::string> stop_position_text(const StopPosition& p) {
  return p.is_angle ? serialize_angle_value(p.angle) : serialize_length_percentage(p.length);
}

// On failure, out may already hold part of the list, so callers must drop it; serialize_image
// returns nothing in that case.
bool append_stops(const std::vector<ColorStop>& stops, std::string& out) {
  for (const ColorStop& s : stops) {
    out += ", ";
    if (s.hint) {
      if (!s.position) return false;
      auto t = stop_position_text(*s.position);
      if (!t) return false;
      out += *t;
      continue;
    }
    auto c = serialize_color(s.color);
    if (!c) return false;
    // The colour is written before its positions, so a stop read from "10% red" comes out as "red
    // 10%".
    out += *c;
    for (const auto* p : {&s.position, &s.position2}) {
      if (!*p) continue;
      auto t = stop_position_text(**p);
      if (!t) return false;
      out += " " + *t;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> serialize_position(const Position& p) {
  // An edge with an offset on one axis forces edges on both. For x at right 10px and y a plain
  // 20px, the text is "right 10px top 20px", since "right 10px 20px" would not read back.
  bool keyword_form = (p.x.keyword && p.x.offset) || (p.y.keyword && p.y.offset);
  auto x = component_text(p.x, true, keyword_form);
  auto y = component_text(p.y, false, keyword_form);
  if (!x || !y) return std::nullopt;
  return *x + " " + *y;
}

// Writes only the member that kind selects. Head parts come out in a fixed order whatever order
// they were read in.
std::optional<std::string> serialize_image(const Image& image) {
  switch (image.kind) {
    case Image::Kind::None: return std::string("none");
    case Image::Kind::Url: return serialize_url(image.url);
    case Image::Kind::Linear: {
      const LinearGradient& g = image.linear;
      std::string out = g.vendor_prefix + (g.repeating ? "repeating-" : "") + "linear-gradient(";
      std::string head;
      if (g.direction == LinearGradient::Direction::Angle) {
        auto a = serialize_angle_value(g.angle);
        if (!a) return std::nullopt;
        head = *a;
      } else if (g.direction == LinearGradient::Direction::SideOrCorner) {
        head = g.vendor_prefix.empty() ? "to" : "";
        // The vertical side goes first, so "to left top" is written as "to top left".
        if (g.to_y) head += std::string(head.empty() ? "" : " ") + (g.to_y < 0 ? "top" : "bottom");
        if (g.to_x) head += std::string(head.empty() ? "" : " ") + (g.to_x < 0 ? "left" : "right");
      }
      std::string stops;
      // With an empty head, the leading ", " is cut off with substr(2), which needs at least one
      // stop; gradients from the readers have two or more.
      if (!append_stops(g.stops, stops)) return std::nullopt;
      // append_stops writes ", " before every stop.
      out += head.empty() ? stops.substr(2) : head + stops;
      return out + ")";
    }
    case Image::Kind::Radial: {
      const RadialGradient& g = image.radial;
      std::string out = g.vendor_prefix + (g.repeating ? "repeating-" : "") + "radial-gradient(";
      std::vector<std::string> head;
      if (g.shape != RadialGradient::Shape::Default) head.push_back(g.shape == RadialGradient::Shape::Circle ? "circle" : "ellipse");
      // Indexed by the numeric value of Extent, so its order must follow the enum. Explicit is
      // handled separately and has no entry.
      static constexpr std::string_view kExtents[] = {"", "closest-side", "closest-corner", "farthest-side", "farthest-corner"};
      if (g.extent == RadialGradient::Extent::Explicit) {
        for (const auto& r : g.radii) {
          auto t = serialize_length_percentage(r);
          if (!t) return std::nullopt;
          head.push_back(*t);
        }
      } else if (g.extent != RadialGradient::Extent::Default) {
        head.emplace_back(kExtents[static_cast<int>(g.extent)]);
      }
      if (g.position) {
        auto t = serialize_position(*g.position);
        if (!t) return std::nullopt;
        head.push_back("at " + *t);
      }
      std::string h;
      // Joins the parts by single spaces: "circle at left" followed by stops gives "circle at left
      // center" and then ", " with the first stop.
      for (const auto& s : head) h += (h.empty() ? "" : " ") + s;
      std::string stops;
      if (!append_stops(g.stops, stops)) return std::nullopt;
      out += h.empty() ? stops.substr(2) : h + stops;
      return out + ")";
    }
    case Image::Kind::Conic: {
      const ConicGradient& g = image.conic;
      std::string out = std::string(g.repeating ? "repeating-" : "") + "conic-gradient(";
      std::string h;
      // An angle that was given is written even when it is zero, because presence is tested here
      // and not the value.
      if (g.from) {
        auto a = serialize_angle_value(*g.from);
        if (!a) return std::nullopt;
        h = "from " + *a;
      }
      if (g.position) {
        auto t = serialize_position(*g.position);
        if (!t) return std::nullopt;
        h += (h.empty() ? "at " : " at ") + *t;
      }
      std::string stops;
      if (!append_stops(g.stops, stops)) return std::nullopt;
      out += h.empty() ? stops.substr(2) : h + stops;
      return out + ")";
    }
  }
  return std::nullopt;
}

}  // namespace qv::css::values
