/*
 * Reads CSS lengths, percentages, numbers and angles from component values and writes them back as
 * text. The detail readers take one value from a Cursor and leave it where it was on failure; the
 * span and text entry points wrap them and also refuse leftover input. Math functions go through
 * CalcReader, which folds numbers and angles as it reads and keeps a CalcNode tree for anything
 * involving a length or percentage. Writing walks that tree the other way through write_calc, and
 * gives up on a number that is not finite. The two directions are meant to fit: the tree shapes
 * built by negate() and scale() are the ones the writer turns back into subtraction and factors.
 */
#include "css/values/length.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "css/parser.h"
#include "css/serialize.h"
#include "css/tokenizer.h"
#include "css/values/detail/readers.h"

namespace qv::css::values {

float Angle::degrees() const {
  switch (unit) {
    case AngleUnit::Deg: return value;
    case AngleUnit::Rad: return value * 57.29578f;
    case AngleUnit::Grad: return value * 0.9f;
    case AngleUnit::Turn: return value * 360.0f;
  }
  return value;
}

namespace detail {

// NaN becomes 0 and an infinity becomes the largest float of the same sign, so calc(1 / 0) still
// yields a number that number_text() accepts.
float finite_or_clamped(float v) {
  if (std::isnan(v)) return 0.0f;
  if (std::isinf(v)) return v > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
  return v;
}

std::optional<std::string> number_text(float v) {
  if (!std::isfinite(v)) return std::nullopt;
  return format_number(v);
}

// Takes the fraction, not the percentage, and returns the text without the % sign. A fraction
// whose hundredfold overflows a float is refused as well as a non-finite one.
std::optional<std::string> percentage_text(float fraction) {
  if (!std::isfinite(fraction)) return std::nullopt;
  float pct = fraction * 100.0f;
  if (!std::isfinite(pct)) return std::nullopt;
  // The candidate goes through the real tokenizer, so the test is what a later read of the text
  // would store, not a comparison of decimals.
  auto reads_back = [&](const std::string& t) {
    auto tokens = tokenize(t + "%");
    return tokens.size() == 1 && tokens[0].kind == TokenKind::Percentage && tokens[0].value == fraction;
  };
  // The fraction is held in single precision: the shortest percentage text
  // that reads back as the same fraction.
  double wide = static_cast<double>(fraction) * 100.0;
  // Tries 0 decimals first and adds one at a time, so the first match has the fewest. A fraction
  // of 0.125 gives "12" at precision 0, which reads back as 0.12 and fails, then "12.5" at
  // precision 1, which matches.
  for (int precision = 0; precision <= 12; ++precision) {
    // At most 39 integer digits can occur, since the product by 100 was checked to be finite, so
    // with sign, point and 12 decimals the text fits.
    char buf[80];
    auto res = std::to_chars(buf, buf + sizeof buf, wide, std::chars_format::fixed, precision);
    if (res.ec != std::errc{}) break;
    std::string t(buf, res.ptr);
    // Zeros are stripped only after a decimal point; without this test "100" would shrink to "1".
    if (t.find('.') != std::string::npos) {
      while (t.back() == '0') t.pop_back();
      if (t.back() == '.') t.pop_back();
    }
    // Negative zero compares equal to zero, so dropping the sign still passes the read-back test.
    if (t == "-0") t = "0";
    if (reads_back(t)) return t;
  }
  // Reached by fractions too small or too fine for 12 decimals; this text is not checked against
  // the tokenizer.
  std::string text = format_number(pct);
  return text;
}

namespace {

// A component value with the whitespace around it remembered, because + and - need it on both
// sides while * and / do not. The pointer refers into the span being read, which must outlive the
// item.
struct Item {
  const ComponentValue* value;
  bool ws_before;
  bool ws_after;
};

std::vector<Item> significant_items(ComponentSpan span) {
  std::vector<Item> items;
  bool ws = false;
  for (const ComponentValue& v : span) {
    if (v.kind() == TokenKind::Whitespace || v.kind() == TokenKind::Comment) {
      ws = true;
      if (!items.empty()) items.back().ws_after = true;
      continue;
    }
    items.push_back({&v, ws, false});
    ws = false;
  }
  return items;
}

CalcNode number_node(float v) {
  CalcNode n;
  n.kind = CalcNode::Kind::Number;
  n.value = v;
  return n;
}

// Turns the right operand of a subtraction into a term that can be added. Leaves and products just
// flip their value; a sum or function has no factor of its own, so it is wrapped in a product by
// -1.
CalcNode negate(CalcNode n) {
  switch (n.kind) {
    case CalcNode::Kind::Number:
    case CalcNode::Kind::Dimension:
    case CalcNode::Kind::Percentage:
    case CalcNode::Kind::Product:
      n.value = -n.value;
      return n;
    default: {
      CalcNode p;
      p.kind = CalcNode::Kind::Product;
      p.value = -1.0f;
      p.children.push_back(std::move(n));
      return p;
    }
  }
}

// Multiplies a length node by a number. An existing product absorbs the factor, so 10px * 2 * 3 is
// one product of 6 and 10px instead of two nested ones. Factors are clamped to finite values so
// that the tree can be written.
CalcNode scale(CalcNode n, float f) {
  if (n.kind == CalcNode::Kind::Product) {
    n.value = finite_or_clamped(n.value * f);
    return n;
  }
  CalcNode p;
  p.kind = CalcNode::Kind::Product;
  p.value = finite_or_clamped(f);
  p.children.push_back(std::move(n));
  return p;
}

// Recursive descent over component values: sum() calls product(), which calls value(), which goes
// back to sum() for parentheses and to function() for nested functions. A percentage has the type
// Length, which is why it can be added to a length.
class CalcReader {
 public:
  CalcReader(const CalcContext& ctx) : ctx_(ctx) {}

  // Reads the whole span as terms joined by + and -; an empty span or anything left between terms
  // is a failure. The type of the first term fixes the type of the rest.
  std::optional<CalcResult> sum(ComponentSpan span, int depth) {
    if (depth > kMaxValueDepth) return std::nullopt;
    std::vector<Item> items = significant_items(span);
    if (items.empty()) return std::nullopt;
    std::size_t i = 0;
    auto acc = product(items, i, depth);
    if (!acc) return std::nullopt;
    while (i < items.size()) {
      const Item& op = items[i];
      bool plus = op.value->token.is_delim(U'+');
      bool minus = op.value->token.is_delim(U'-');
      // In "3px -2px" the second item is a dimension, not a minus delimiter, so it fails here
      // instead of being taken as a subtraction.
      if ((!plus && !minus) || !op.ws_before || !op.ws_after) return std::nullopt;
      ++i;
      auto rhs = product(items, i, depth);
      if (!rhs || rhs->type != acc->type) return std::nullopt;
      // Numbers and angles are folded at once. The result may be infinite or NaN at this point;
      // the enclosing function clamps it through folded().
      if (acc->type != CalcType::Length) {
        float v = plus ? acc->node.value + rhs->node.value : acc->node.value - rhs->node.value;
        acc->node = number_node(v);
        continue;
      }
      // The sum so far becomes the left child, so a + b + c is stored as ((a + b) + c).
      // sum_terms() relies on this left-leaning shape.
      CalcNode s;
      s.kind = CalcNode::Kind::Sum;
      s.children.push_back(std::move(acc->node));
      s.children.push_back(plus ? std::move(rhs->node) : negate(std::move(rhs->node)));
      acc->node = std::move(s);
    }
    return acc;
  }

  // Reads the arguments first, then picks the operation by name, arity and type. Results without a
  // length are folded to a number node, and the rest become a Function node.
  std::optional<CalcResult> function(const ComponentValue& fn, int depth) {
    // A nested function costs two levels, one on entry and one for its arguments, while a
    // parenthesis costs one.
    if (depth > kMaxValueDepth) return std::nullopt;
    std::string name = ascii_lower(fn.token.text);
    std::vector<ComponentSpan> args = split_commas(children_of(fn));
    std::vector<CalcResult> vals;
    std::optional<RoundingStrategy> strategy;
    if (name == "round" && !args.empty()) {
      Cursor c(args[0]);
      static constexpr std::pair<std::string_view, RoundingStrategy> kStrategies[] = {
          {"nearest", RoundingStrategy::Nearest}, {"up", RoundingStrategy::Up},
          {"down", RoundingStrategy::Down}, {"to-zero", RoundingStrategy::ToZero}};
      for (auto [word, s] : kStrategies) {
        // A strategy word counts only when it fills the first argument. It is then removed, so
        // round(up, 7, 2) goes on with the arguments 7 and 2 like round(7, 2).
        if (c.peek_ident(word)) {
          c.next();
          if (c.at_end()) {
            strategy = s;
            args.erase(args.begin());
          }
          break;
        }
      }
    }
    for (ComponentSpan a : args) {
      auto r = sum(a, depth + 1);
      if (!r) return std::nullopt;
      vals.push_back(std::move(*r));
    }
    // False for an empty list too, which is what lets callers look at vals[0] after it.
    auto same_type = [&]() {
      for (const auto& v : vals) {
        if (v.type != vals.front().type) return false;
      }
      return !vals.empty();
    };
    auto folded = [&](float v, CalcType t) {
      CalcResult r;
      r.node = number_node(finite_or_clamped(v));
      r.type = t;
      return std::optional<CalcResult>(std::move(r));
    };
    // Moves the argument nodes out of vals, so vals must not be read afterwards; callers return
    // the result directly.
    auto tree = [&](MathFunction f) {
      CalcResult r;
      r.node.kind = CalcNode::Kind::Function;
      r.node.function = f;
      if (strategy) {
        r.node.rounding = *strategy;
        r.node.rounding_written = true;
      }
      for (auto& v : vals) r.node.children.push_back(std::move(v.node));
      r.type = CalcType::Length;
      return std::optional<CalcResult>(std::move(r));
    };
    auto num = [&](std::size_t i) { return vals[i].node.value; };

    if (name == "calc") {
      if (vals.size() != 1) return std::nullopt;
      // A calc() that is a plain number or angle disappears into its value, and only a length
      // keeps its Calc node.
      if (vals[0].type != CalcType::Length) return folded(num(0), vals[0].type);
      return tree(MathFunction::Calc);
    }
    if (name == "min" || name == "max" || name == "hypot") {
      if (!same_type()) return std::nullopt;
      CalcType t = vals[0].type;
      if (t == CalcType::Length) {
        return tree(name == "min" ? MathFunction::Min : name == "max" ? MathFunction::Max : MathFunction::Hypot);
      }
      // hypot() starts from 0 and adds squares before the root: hypot(3, 4) goes 9, 25, then 5.
      // min() and max() start from the first argument, so comparing it with itself again in the
      // loop is harmless.
      float acc = name == "hypot" ? 0.0f : num(0);
      for (std::size_t i = 0; i < vals.size(); ++i) {
        if (name == "min") acc = std::fmin(acc, num(i));
        else if (name == "max") acc = std::fmax(acc, num(i));
        else acc += num(i) * num(i);
      }
      if (name == "hypot") acc = std::sqrt(acc);
      return folded(acc, t);
    }
    if (name == "clamp") {
      if (vals.size() != 3 || !same_type()) return std::nullopt;
      if (vals[0].type == CalcType::Length) return tree(MathFunction::Clamp);
      // The lower bound is applied last and wins when the bounds cross: clamp(10, 5, 3) takes
      // min(5, 3) = 3, then max(10, 3) = 10.
      return folded(std::fmax(num(0), std::fmin(num(1), num(2))), vals[0].type);
    }
    if (name == "abs") {
      if (vals.size() != 1) return std::nullopt;
      if (vals[0].type == CalcType::Length) return tree(MathFunction::Abs);
      return folded(std::fabs(num(0)), vals[0].type);
    }
    if (name == "sign") {
      // The sign of a length depends on what it resolves against: only
      // numbers and angles fold.
      if (vals.size() != 1 || vals[0].type == CalcType::Length) return std::nullopt;
      // Zero is returned as it is, keeping its sign, and NaN becomes 0 in folded().
      float v = num(0);
      return folded(v > 0 ? 1.0f : v < 0 ? -1.0f : v, CalcType::Number);
    }
    if (name == "round" || name == "mod" || name == "rem") {
      // The step defaults to 1 only for a plain number. A single length or angle still fails the
      // count test below, since it has no natural step.
      if (name == "round" && vals.size() == 1 && vals[0].type == CalcType::Number) {
        vals.push_back(CalcResult{number_node(1.0f), CalcType::Number});
      }
      if (vals.size() != 2 || !same_type()) return std::nullopt;
      CalcType t = vals[0].type;
      if (t == CalcType::Length) {
        return tree(name == "round" ? MathFunction::Round : name == "mod" ? MathFunction::Mod : MathFunction::Rem);
      }
      float a = num(0), b = num(1);
      // std::fmod gives the sign of the dividend, while mod() follows the divisor. For mod(-7, 3)
      // the remainder is -1, the signs differ, and adding 3 gives 2; rem(-7, 3) stays at -1.
      if (name == "mod") {
        float r = std::fmod(a, b);
        if (r != 0 && ((r < 0) != (b < 0))) r += b;
        return folded(r, t);
      }
      if (name == "rem") return folded(std::fmod(a, b), t);
      // Rounds the number of steps, then multiplies back: round(up, 7, 2) has q = 3.5, which
      // becomes 4 and then 8. A step of 0 ends as NaN, which folded() turns into 0.
      float q = a / b;
      float r;
      switch (strategy.value_or(RoundingStrategy::Nearest)) {
        case RoundingStrategy::Up: r = std::ceil(q); break;
        case RoundingStrategy::Down: r = std::floor(q); break;
        case RoundingStrategy::ToZero: r = std::trunc(q); break;
        // Ties go towards positive infinity: 2.5 becomes 3 and -2.5 becomes -2.
        default: r = std::floor(q + 0.5f); break;
      }
      return folded(r * b, t);
    }
    // Functions of numbers and angles only.
    for (const auto& v : vals) {
      if (v.type == CalcType::Length) return std::nullopt;
    }
    // Angles are held in degrees here and plain numbers count as radians, so sin(90deg) and
    // sin(1.5707964) both come to about 1.
    auto rad = [&](std::size_t i) {
      return vals[i].type == CalcType::Angle ? num(i) * 0.017453292f : num(i);
    };
    auto all_numbers = [&]() {
      return std::all_of(vals.begin(), vals.end(), [](const CalcResult& v) { return v.type == CalcType::Number; });
    };
    constexpr float kDeg = 57.29578f;
    if (vals.size() == 1) {
      if (name == "sin") return folded(std::sin(rad(0)), CalcType::Number);
      if (name == "cos") return folded(std::cos(rad(0)), CalcType::Number);
      if (name == "tan") return folded(std::tan(rad(0)), CalcType::Number);
      // The inverse functions return angles in degrees, matching how value() stores angles, so
      // asin(1) can be added to 10deg.
      if (all_numbers()) {
        if (name == "asin") return folded(std::asin(num(0)) * kDeg, CalcType::Angle);
        if (name == "acos") return folded(std::acos(num(0)) * kDeg, CalcType::Angle);
        if (name == "atan") return folded(std::atan(num(0)) * kDeg, CalcType::Angle);
        if (name == "sqrt") return folded(std::sqrt(num(0)), CalcType::Number);
        if (name == "exp") return folded(std::exp(num(0)), CalcType::Number);
        if (name == "log") return folded(std::log(num(0)), CalcType::Number);
      }
    }
    if (vals.size() == 2) {
      // Two numbers or two angles are both fine because only their ratio and signs matter.
      if (name == "atan2" && vals[0].type == vals[1].type) {
        return folded(std::atan2(num(0), num(1)) * kDeg, CalcType::Angle);
      }
      if (all_numbers()) {
        if (name == "pow") return folded(std::pow(num(0), num(1)), CalcType::Number);
        // With a second argument the logarithm is to that base: log(8, 2) is ln 8 / ln 2 = 3.
        if (name == "log") return folded(std::log(num(0)) / std::log(num(1)), CalcType::Number);
      }
    }
    return std::nullopt;
  }

 private:
  // Reads factors joined by * and /, and stops at the first other item with i pointing to it, so
  // that sum() can check it as an operator. Spaces around * and / are not required.
  std::optional<CalcResult> product(const std::vector<Item>& items, std::size_t& i, int depth) {
    if (i >= items.size()) return std::nullopt;
    auto acc = value(*items[i].value, depth);
    ++i;
    if (!acc) return std::nullopt;
    while (i < items.size()) {
      bool mul = items[i].value->token.is_delim(U'*');
      bool div = items[i].value->token.is_delim(U'/');
      if (!mul && !div) break;
      ++i;
      if (i >= items.size()) return std::nullopt;
      auto rhs = value(*items[i].value, depth);
      ++i;
      if (!rhs) return std::nullopt;
      if (div) {
        // Only a number may divide. By now it is folded, so its value can be used directly.
        if (rhs->type != CalcType::Number) return std::nullopt;
        float d = rhs->node.value;
        if (acc->type == CalcType::Length) {
          // Stored as a product by the inverse: 10px / 4 becomes the factor 0.25 over 10px.
          // Division by 0 gives an infinite factor, which scale() clamps.
          acc->node = scale(std::move(acc->node), 1.0f / d);
        } else {
          acc->node = number_node(finite_or_clamped(acc->node.value / d));
        }
        continue;
      }
      if (acc->type == CalcType::Number && rhs->type == CalcType::Number) {
        acc->node = number_node(finite_or_clamped(acc->node.value * rhs->node.value));
      } else if (acc->type == CalcType::Number) {
        // For 2 * 10px the factor is saved before the right side replaces acc; the result takes
        // the type of the right side.
        float f = acc->node.value;
        acc = std::move(rhs);
        if (acc->type == CalcType::Length) acc->node = scale(std::move(acc->node), f);
        else acc->node = number_node(finite_or_clamped(acc->node.value * f));
      } else if (rhs->type == CalcType::Number) {
        float f = rhs->node.value;
        if (acc->type == CalcType::Length) acc->node = scale(std::move(acc->node), f);
        else acc->node = number_node(finite_or_clamped(acc->node.value * f));
      } else {
        // Neither side is a plain number, as in 2px * 3px, and the tree has no node for squared
        // units.
        return std::nullopt;
      }
    }
    return acc;
  }

  // Reads one operand. The context decides what is allowed: percentages, length units and angle
  // units are refused unless their flag is set.
  std::optional<CalcResult> value(const ComponentValue& v, int depth) {
    // Counts operands over the whole outermost function, nested ones included. The depth limit
    // alone would not bound a long flat sum.
    if (++terms_ > kMaxCalcTerms) return std::nullopt;
    const Token& t = v.token;
    switch (t.kind) {
      case TokenKind::Number:
        return CalcResult{number_node(t.value), CalcType::Number};
      case TokenKind::Percentage: {
        if (!ctx_.percentages) return std::nullopt;
        CalcNode n;
        n.kind = CalcNode::Kind::Percentage;
        n.value = t.value;
        return CalcResult{std::move(n), CalcType::Length};
      }
      case TokenKind::Dimension: {
        if (ctx_.lengths) {
          if (auto u = length_unit_from_name(t.text)) {
            CalcNode n;
            n.kind = CalcNode::Kind::Dimension;
            n.value = t.value;
            n.unit = *u;
            return CalcResult{std::move(n), CalcType::Length};
          }
        }
        if (ctx_.angles) {
          if (auto u = angle_unit_from_name(t.text)) {
            // Angles are converted to degrees on reading, so different units can be added
            // directly: 0.5turn + 10deg is 180 + 10 = 190.
            return CalcResult{number_node(Angle{t.value, *u}.degrees()), CalcType::Angle};
          }
        }
        return std::nullopt;
      }
      case TokenKind::Ident: {
        std::string id = ascii_lower(t.text);
        // Names from the environment are tried before the constants and so hide them. They are
        // compared with lowercased text, so the environment has to hold lowercase names.
        if (ctx_.env) {
          for (const auto& [name, val] : *ctx_.env) {
            if (name == id) return CalcResult{number_node(val), CalcType::Number};
          }
        }
        if (id == "e") return CalcResult{number_node(2.7182817f), CalcType::Number};
        if (id == "pi") return CalcResult{number_node(3.1415927f), CalcType::Number};
        if (id == "infinity") return CalcResult{number_node(std::numeric_limits<float>::infinity()), CalcType::Number};
        if (id == "-infinity") return CalcResult{number_node(-std::numeric_limits<float>::infinity()), CalcType::Number};
        if (id == "nan") return CalcResult{number_node(std::numeric_limits<float>::quiet_NaN()), CalcType::Number};
        return std::nullopt;
      }
      case TokenKind::ParenthesisBlock:
        // Parentheses leave no node of their own; the writer puts them back where the tree shape
        // needs them.
        return sum(children_of(v), depth + 1);
      case TokenKind::Function:
        if (!is_math_function(v)) return std::nullopt;
        return function(v, depth + 1);
      default:
        return std::nullopt;
    }
  }

  // Held by reference, so the context must outlive the reader.
  const CalcContext& ctx_;
  std::size_t terms_ = 0;
};

}  // namespace

// Compares without regard to case. This list is the gate for CalcReader::function(), so a function
// added there must be added here too or it is never reached.
bool is_math_function(const ComponentValue& v) {
  if (!v.is_function()) return false;
  static constexpr std::string_view kNames[] = {
      "calc", "min", "max", "clamp", "abs", "sign", "round", "mod", "rem", "hypot", "sin", "cos",
      "tan", "asin", "acos", "atan", "atan2", "pow", "sqrt", "exp", "log"};
  for (std::string_view n : kNames) {
    if (ascii_iequals(v.token.text, n)) return true;
  }
  return false;
}

std::optional<CalcResult> read_math_function(const ComponentValue& fn, const CalcContext& ctx, int depth) {
  if (!is_math_function(fn)) return std::nullopt;
  CalcReader reader(ctx);
  auto r = reader.function(fn, depth);
  if (r && r->type != CalcType::Length) r->node.value = finite_or_clamped(r->node.value);
  return r;
}

namespace {

bool calc_has_percentage(const CalcNode& n) {
  if (n.kind == CalcNode::Kind::Percentage) return true;
  for (const auto& c : n.children) {
    if (calc_has_percentage(c)) return true;
  }
  return false;
}

}  // namespace

// Takes one length-percentage and advances the cursor only on success, so a caller can try another
// reader at the same place.
std::optional<LengthPercentage> read_lp(Cursor& c, const LengthOptions& options) {
  const ComponentValue* v = c.peek();
  if (!v) return std::nullopt;
  const Token& t = v->token;
  std::optional<LengthPercentage> out;
  if (t.kind == TokenKind::Dimension) {
    if (auto u = length_unit_from_name(t.text)) out = LengthPercentage::dimension(t.value, *u);
  } else if (t.kind == TokenKind::Percentage) {
    if (options.percentages) out = LengthPercentage::percentage(t.value);
  } else if (t.kind == TokenKind::Number) {
    if (options.unitless_zero && t.value == 0.0f) out = LengthPercentage::dimension(0.0f, LengthUnit::Px);
  } else if (v->is_function()) {
    CalcContext ctx;
    ctx.lengths = true;
    ctx.percentages = options.percentages;
    auto r = read_math_function(*v, ctx, 0);
    // The math function must have come out as a length. calc(0) is a number and is refused even
    // with unitless_zero, which covers only a literal 0.
    if (r && r->type == CalcType::Length) {
      LengthPercentage lp;
      lp.kind = LengthPercentage::Kind::Calc;
      lp.calc = std::move(r->node);
      out = std::move(lp);
    }
  }
  if (!out) return std::nullopt;
  // Applies to literal values only: the sign of a calc() tree is unknown until its units and
  // percentages are resolved, so a negative one passes through here.
  if (!options.negative && out->kind != LengthPercentage::Kind::Calc && out->value < 0) return std::nullopt;
  if (!options.percentages && out->kind == LengthPercentage::Kind::Calc && calc_has_percentage(out->calc)) {
    return std::nullopt;
  }
  c.next();
  return out;
}

// Accepts a literal, a name from env when one is given, or a math function that folds to a number.
// A math function may use the env names too, since they are passed on through the context.
std::optional<float> read_number(Cursor& c, const ChannelEnv* env) {
  const ComponentValue* v = c.peek();
  if (!v) return std::nullopt;
  if (v->kind() == TokenKind::Number) {
    c.next();
    return v->token.value;
  }
  if (env && v->kind() == TokenKind::Ident) {
    std::string id = ascii_lower(v->token.text);
    for (const auto& [name, val] : *env) {
      if (name == id) {
        c.next();
        return val;
      }
    }
  }
  if (v->is_function()) {
    CalcContext ctx;
    ctx.env = env;
    auto r = read_math_function(*v, ctx, 0);
    if (r && r->type == CalcType::Number) {
      c.next();
      return r->node.value;
    }
  }
  return std::nullopt;
}

// A literal has to be an integer token, whereas a math function is rounded: calc(2.5) gives 3.
std::optional<int> read_integer(Cursor& c) {
  const ComponentValue* v = c.peek();
  if (!v) return std::nullopt;
  if (v->kind() == TokenKind::Number) {
    if (!v->token.is_integer) return std::nullopt;
    c.next();
    return v->token.int_value;
  }
  std::size_t pos = c.position();
  auto n = read_number(c);
  if (!n || !v->is_function()) {
    c.reset(pos);
    return std::nullopt;
  }
  float r = std::floor(*n + 0.5f);
  // Saturates before the cast, because converting an out-of-range float to int is undefined. As a
  // float the upper limit rounds up to 2147483648, so a value below it does fit.
  if (!(r > -2147483648.0f)) return std::numeric_limits<int>::min();
  if (!(r < 2147483647.0f)) return std::numeric_limits<int>::max();
  return static_cast<int>(r);
}

// Returns the fraction, 0.5 for 50%. Math functions are not read here.
std::optional<float> read_percentage(Cursor& c) {
  const ComponentValue* v = c.peek();
  if (!v) return std::nullopt;
  if (v->kind() == TokenKind::Percentage) {
    c.next();
    return v->token.value;
  }
  return std::nullopt;
}

// The caller cannot tell which form was written: 50% and 0.5 both return 0.5.
std::optional<float> read_number_or_percentage(Cursor& c) {
  if (auto p = read_percentage(c)) return p;
  return read_number(c);
}

// A literal keeps its written unit, but a math function comes back in degrees because CalcReader
// converts while reading. A literal 0 without a unit is accepted only on request.
std::optional<Angle> read_angle(Cursor& c, bool unitless_zero) {
  const ComponentValue* v = c.peek();
  if (!v) return std::nullopt;
  if (v->kind() == TokenKind::Dimension) {
    if (auto u = angle_unit_from_name(v->token.text)) {
      c.next();
      return Angle{v->token.value, *u};
    }
    return std::nullopt;
  }
  if (v->kind() == TokenKind::Number) {
    if (unitless_zero && v->token.value == 0.0f) {
      c.next();
      return Angle{0.0f, AngleUnit::Deg};
    }
    return std::nullopt;
  }
  if (v->is_function()) {
    CalcContext ctx;
    ctx.angles = true;
    auto r = read_math_function(*v, ctx, 0);
    if (r && r->type == CalcType::Angle) {
      c.next();
      return Angle{r->node.value, AngleUnit::Deg};
    }
  }
  return std::nullopt;
}

}  // namespace detail

// Follows the left children down, collecting sums from the outside in, then reverses them. For ((a
// + b) + c) the chain ends at a, and the added terms come out as b, c. A node that is not a sum
// returns itself as the first term with nothing added. The pointers refer into the given tree and
// last only as long as it is unchanged.
std::optional<SumTerms> sum_terms(const CalcNode& sum) {
  SumTerms terms;
  std::vector<const CalcNode*> chain;
  const CalcNode* left = &sum;
  while (left->kind == CalcNode::Kind::Sum) {
    if (left->children.size() != 2) return std::nullopt;
    chain.push_back(left);
    left = &left->children[0];
  }
  terms.first = left;
  terms.added.reserve(chain.size());
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) terms.added.push_back(&(*it)->children[1]);
  return terms;
}

namespace {

// Runs a cursor reader and insists that it used the whole span, so "1px 2px" is refused although
// its first value is fine.
template <typename T, typename F>
std::optional<T> read_whole(ComponentSpan values, F&& read) {
  detail::Cursor c(values);
  auto v = read(c);
  if (!v || !c.at_end()) return std::nullopt;
  return v;
}

bool is_leaf(const CalcNode& n) {
  return n.kind == CalcNode::Kind::Number || n.kind == CalcNode::Kind::Dimension ||
         n.kind == CalcNode::Kind::Percentage;
}

bool write_calc(const CalcNode& n, std::string& out, int depth);

// Writes the factor first, as in "0.25 * 10px". A sum needs parentheses because * binds tighter
// than +.
bool write_factor_and_child(float factor, const CalcNode& child, std::string& out, int depth) {
  auto f = detail::number_text(factor);
  if (!f) return false;
  out += *f;
  out += " * ";
  bool paren = child.kind == CalcNode::Kind::Sum;
  if (paren) out += '(';
  if (!write_calc(child, out, depth + 1)) return false;
  if (paren) out += ')';
  return true;
}

// " + b" or " - b" for the second term of a sum.
bool write_added_term(const CalcNode& b, std::string& out, int depth) {
  // Only leaves and products carry a sign that can be turned into a minus. Negative zero is left
  // out, so it is written as an added term.
  bool negative = (is_leaf(b) || b.kind == CalcNode::Kind::Product) && std::signbit(b.value) &&
                  b.value != 0.0f;
  if (!negative) {
    out += " + ";
    // A sum on the right comes from source such as a + (b + c); without parentheses it would read
    // back as a left-leaning chain, a different tree.
    bool paren = b.kind == CalcNode::Kind::Sum;
    if (paren) out += '(';
    if (!write_calc(b, out, depth + 1)) return false;
    if (paren) out += ')';
    return true;
  }
  out += " - ";
  if (is_leaf(b)) {
    // The sign moves into the operator: a stored -5px is written as " - 5px".
    CalcNode pos = b;
    pos.value = -pos.value;
    return write_calc(pos, out, depth + 1);
  }
  const CalcNode& child = b.children.at(0);
  // A factor of -1 over a sum or function is what negate() produces, so it is written as " - (1px
  // + 1em)" with no factor. Over a leaf the factor stays, as in " - 1 * 5px", because a bare " -
  // 5px" would read back as a negated leaf and not as a product.
  if (b.value == -1.0f && !is_leaf(child)) {
    bool paren = child.kind == CalcNode::Kind::Sum;
    if (paren) out += '(';
    if (!write_calc(child, out, depth + 1)) return false;
    if (paren) out += ')';
    return true;
  }
  return write_factor_and_child(-b.value, child, out, depth);
}

// Appends to out and may leave partial text there on failure, so callers must discard it when this
// returns false.
bool write_calc(const CalcNode& n, std::string& out, int depth) {
  // The limit is looser than the reader's because depth here also grows for the terms of a sum and
  // the operand of a product, not just for nesting in the source.
  if (depth > 4 * detail::kMaxValueDepth) return false;
  switch (n.kind) {
    case CalcNode::Kind::Number: {
      auto t = detail::number_text(n.value);
      if (!t) return false;
      out += *t;
      return true;
    }
    case CalcNode::Kind::Dimension: {
      auto t = detail::number_text(n.value);
      if (!t) return false;
      out += *t;
      out += unit_name(n.unit);
      return true;
    }
    case CalcNode::Kind::Percentage: {
      auto t = detail::percentage_text(n.value);
      if (!t) return false;
      out += *t;
      out += '%';
      return true;
    }
    case CalcNode::Kind::Product:
      // A product holds exactly one child; any other count is a malformed tree and is refused.
      if (n.children.size() != 1) return false;
      return write_factor_and_child(n.value, n.children[0], out, depth);
    case CalcNode::Kind::Sum: {
      // a + b + c is a chain of sums down the left operands, as long as the
      // sum has terms: it is written from the innermost sum outwards, so
      // that the depth counts nesting only.
      const auto terms = sum_terms(n);
      if (!terms || !write_calc(*terms->first, out, depth + 1)) return false;
      for (const CalcNode* term : terms->added) {
        if (!write_added_term(*term, out, depth)) return false;
      }
      return true;
    }
    case CalcNode::Kind::Function: {
      // Indexed by the enum value, so the order must match MathFunction; the strategy names below
      // depend on RoundingStrategy in the same way.
      static constexpr std::string_view kNames[] = {"calc", "min", "max", "clamp", "abs",
                                                    "round", "mod", "rem", "hypot"};
      out += kNames[static_cast<int>(n.function)];
      out += '(';
      // The strategy is written only if the source had it, so round(7px, 2px) does not gain a
      // "nearest" that would make the reread tree compare unequal.
      if (n.function == MathFunction::Round && n.rounding_written) {
        static constexpr std::string_view kStrategies[] = {"nearest", "up", "down", "to-zero"};
        out += kStrategies[static_cast<int>(n.rounding)];
        out += ", ";
      }
      for (std::size_t i = 0; i < n.children.size(); ++i) {
        if (i) out += ", ";
        if (!write_calc(n.children[i], out, depth + 1)) return false;
      }
      out += ')';
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<LengthPercentage> read_length_percentage(ComponentSpan values, const LengthOptions& options) {
  return read_whole<LengthPercentage>(values, [&](detail::Cursor& c) { return detail::read_lp(c, options); });
}

std::optional<float> read_number(ComponentSpan values) {
  return read_whole<float>(values, [](detail::Cursor& c) { return detail::read_number(c); });
}

std::optional<Angle> read_angle(ComponentSpan values, bool unitless_zero) {
  return read_whole<Angle>(values, [&](detail::Cursor& c) { return detail::read_angle(c, unitless_zero); });
}

// Input that the parser reports as nested too deeply is refused before any value is read. The
// result owns its tree, so it does not depend on the local component values.
std::optional<LengthPercentage> parse_length_percentage_text(std::string_view text, const LengthOptions& options) {
  bool too_deep = false;
  ComponentValues values = parse_component_values(text, &too_deep);
  if (too_deep) return std::nullopt;
  return read_length_percentage(values, options);
}

std::optional<float> parse_number_text(std::string_view text) {
  bool too_deep = false;
  ComponentValues values = parse_component_values(text, &too_deep);
  if (too_deep) return std::nullopt;
  return read_number(values);
}

// Partial text from a failed write is dropped here, so callers see either the complete text or
// nothing.
std::optional<std::string> serialize_calc(const CalcNode& node) {
  std::string out;
  if (!write_calc(node, out, 0)) return std::nullopt;
  return out;
}

std::optional<std::string> serialize_length_percentage(const LengthPercentage& value) {
  switch (value.kind) {
    case LengthPercentage::Kind::Dimension: {
      auto t = detail::number_text(value.value);
      if (!t) return std::nullopt;
      return *t + std::string(unit_name(value.unit));
    }
    case LengthPercentage::Kind::Percentage: {
      auto t = detail::percentage_text(value.value);
      if (!t) return std::nullopt;
      return *t + "%";
    }
    case LengthPercentage::Kind::Calc:
      // A bare sum or product is not valid CSS outside a math function, so the root has to be a
      // Function node.
      if (value.calc.kind != CalcNode::Kind::Function) return std::nullopt;
      return serialize_calc(value.calc);
  }
  return std::nullopt;
}

std::optional<std::string> serialize_number(float value) { return detail::number_text(value); }

// Keeps the angle's own unit instead of converting to degrees, so 0.5turn is written as it was
// read.
std::optional<std::string> serialize_angle_value(const Angle& angle) {
  auto t = detail::number_text(angle.value);
  if (!t) return std::nullopt;
  return *t + std::string(unit_name(angle.unit));
}

}  // namespace qv::css::values
