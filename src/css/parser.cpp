#include "css/parser.h"

#include <algorithm>
#include <climits>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "css/condition.h"
#include "css/detail/preludes.h"
#include "css/tokenizer.h"

namespace qv::css {

namespace {

// What a block's contents may hold.
enum class Context : std::uint8_t {
  TopLevel,      // the stylesheet itself
  RuleList,      // @media and the other group rules outside style rules
  Style,         // style rules, and group rules nested in them
  Descriptors,   // @property, @counter-style, @view-transition (empty values allowed)
  Properties,    // keyframe blocks and page margin boxes
  Page,          // @page: properties and margin boxes
  Keyframes,     // @keyframes: keyframe blocks only
  DeclarationList,  // a style attribute
};

bool allows_declarations(Context c) {
  return c == Context::Style || c == Context::Descriptors || c == Context::Properties ||
         c == Context::Page || c == Context::DeclarationList;
}

bool allows_empty_values(Context c) { return c == Context::Descriptors; }

bool is_rule_list(Context c) { return c == Context::TopLevel || c == Context::RuleList; }

// A region at the top of a stack of component values that is cut off again
// when the frame ends, whatever way the reading of it ended.
class ScratchFrame {
 public:
  explicit ScratchFrame(ComponentValues& stack) : stack_(stack), base_(stack.size()) {}
  ScratchFrame(const ScratchFrame&) = delete;
  ScratchFrame& operator=(const ScratchFrame&) = delete;
  ~ScratchFrame() {
    stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(base_), stack_.end());
  }
  // What was pushed since the frame began; valid until the next push.
  std::span<ComponentValue> values() { return std::span<ComponentValue>(stack_).subspan(base_); }

 private:
  ComponentValues& stack_;
  std::size_t base_;
};

// Where the contents of one block go.
struct Sink {
  RuleList* rules = nullptr;
  DeclarationBlock* declarations = nullptr;
  std::vector<PageMarginRule>* margins = nullptr;
  std::vector<Keyframe>* keyframes = nullptr;
};

// Drops leading and trailing whitespace without copying the rest.
void trim_in_place(ComponentValues& values) {
  std::size_t end = values.size();
  while (end > 0 && values[end - 1].is_whitespace()) --end;
  values.erase(values.begin() + static_cast<std::ptrdiff_t>(end), values.end());
  std::size_t begin = 0;
  while (begin < values.size() && values[begin].is_whitespace()) ++begin;
  values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(begin));
}

// Grows by half instead of doubling: the top-level list holds most rules,
// and what it leaves unused stays for the stylesheet's lifetime.
// The rule is built in its slot from `body` (a Rule or one of its kinds).
template <typename Body>
void append_rule(RuleList& list, Body&& body) {
  if (list.size() == list.capacity()) list.reserve(std::max<std::size_t>(8, list.size() + list.size() / 2));
  list.emplace_back(std::forward<Body>(body));
}

void add_declaration(DeclarationBlock& block, Declaration d) {
  (d.important ? block.important : block.normal).push_back(std::move(d));
}

class Parser {
 public:
  explicit Parser(std::string_view text) : stream_(text) { advance(); }

  std::uint64_t dropped() const { return dropped_; }
  std::uint64_t tokens_read() const { return tokens_read_; }

  RuleList parse_stylesheet() {
    RuleList rules;
    while (!at_end()) {
      const Token& t = peek();
      switch (t.kind) {
        case TokenKind::Whitespace:
        case TokenKind::Cdo:
        case TokenKind::Cdc:
          advance();
          break;
        case TokenKind::AtKeyword: {
          Sink sink{&rules, nullptr, nullptr, nullptr};
          consume_at_rule(Context::TopLevel, false, sink);
          break;
        }
        default:
          consume_qualified_rule(false, false, rules);
          break;
      }
    }
    return rules;
  }

  DeclarationBlock parse_declaration_list() {
    DeclarationBlock block;
    RuleList rules;
    Sink sink{&rules, &block, nullptr, nullptr};
    consume_contents(Context::DeclarationList, sink, true);
    return block;
  }

  ComponentValues parse_component_values(bool* too_deep) {
    ComponentValues out;
    bool saved = enter_entity();
    while (!at_end()) out.push_back(consume_component_value());
    bool deep = leave_entity(saved);
    if (too_deep) *too_deep = deep;
    return out;
  }

 private:
  // One token of lookahead over the stream; a mark is the offset of the
  // current token, so that rewinding reads it again.
  bool at_end() const { return at_end_; }
  const Token& peek() const { return cur_; }
  bool peek_is(TokenKind k) const { return !at_end_ && cur_.kind == k; }
  void advance() {
    cur_start_ = stream_.offset();
    at_end_ = !stream_.next(cur_);
    ++tokens_read_;
  }
  Token take() {
    Token t = std::move(cur_);
    advance();
    return t;
  }
  std::size_t mark() const { return cur_start_; }
  void rewind(std::size_t m) {
    stream_.seek(m);
    advance();
  }

  void drop() { ++dropped_; }

  // Each rule or declaration tracks on its own whether it met input nested
  // too deeply; the flag of the enclosing entity is kept aside meanwhile.
  bool enter_entity() {
    bool saved = too_deep_;
    too_deep_ = false;
    return saved;
  }
  bool leave_entity(bool saved) {
    bool mine = too_deep_;
    too_deep_ = saved;
    return mine;
  }

  static bool is_opener(TokenKind k) {
    return k == TokenKind::Function || k == TokenKind::ParenthesisBlock ||
           k == TokenKind::SquareBracketBlock || k == TokenKind::CurlyBracketBlock;
  }

  // Skips the rest of a block whose opener was consumed, without recursion.
  void skip_block(TokenKind opener) {
    std::vector<TokenKind> expected{closing_kind(opener)};
    while (!at_end() && !expected.empty()) {
      TokenKind k = peek().kind;
      advance();
      if (is_opener(k)) {
        expected.push_back(closing_kind(k));
      } else if (k == expected.back()) {
        expected.pop_back();
      }
    }
  }

  // Enters a block or function whose opener was just consumed. Beyond the
  // depth cap the block is skipped and the current entity marked.
  bool enter_block(TokenKind opener) {
    if (depth_ >= kMaxNestingDepth) {
      skip_block(opener);
      too_deep_ = true;
      return false;
    }
    ++depth_;
    return true;
  }
  void leave_block() { --depth_; }

  // The lookahead for a block that stands first in a declaration value
  // (`name: {`): true when reading it would keep it as the whole value of a
  // valid declaration, i.e. the block holds no broken token, fits under the
  // depth cap, and only "!important" and whitespace stand between it and
  // the ";" or "}" that ends the declaration. The current token is the "{";
  // the stream is left where it was.
  //
  // One pass over the block also settles every other `name: {` inside it,
  // and remembers those rejected: when the block turns out to be a nested
  // rule's and its contents are read as rules, the same question one level
  // down is answered from memory instead of by another pass. So every token
  // is passed over at most twice in all, at any depth.
  bool block_is_whole_value() {
    const std::size_t start = cur_start_;
    if (is_known_rejected(start, depth_)) return false;
    const std::size_t resume = stream_.offset();
    const bool accepted = scan_candidate_block(start);
    commit_rejected(start);
    stream_.seek(resume);
    return accepted;
  }

  using BlockKey = std::pair<std::size_t, int>;

  bool is_known_rejected(std::size_t start, int depth) const {
    return std::binary_search(rejected_.begin() + static_cast<std::ptrdiff_t>(rejected_live_),
                              rejected_.end(), BlockKey{start, depth});
  }
  // Collected during one pass; commit_rejected files them.
  void remember_rejected(std::size_t start, int depth) { rejected_batch_.emplace_back(start, depth); }

  // Files the blocks one pass rejected. Blocks before that pass's root are
  // behind the reading for good (it only goes back to the start of the
  // declaration being tried, and no "{" stands between a declaration's name
  // and its value), so they are let go; the rest stays sorted. A pass inside
  // an already scanned block finds the same blocks again, and those are
  // skipped instead of merged, so filing costs the new blocks only.
  void commit_rejected(std::size_t root_start) {
    const auto live_begin = rejected_.begin() + static_cast<std::ptrdiff_t>(rejected_live_);
    rejected_live_ = static_cast<std::size_t>(
        std::lower_bound(live_begin, rejected_.end(), BlockKey{root_start, INT_MIN}) -
        rejected_.begin());
    if (rejected_live_ > rejected_.size() / 2) {
      rejected_.erase(rejected_.begin(), rejected_.begin() + static_cast<std::ptrdiff_t>(rejected_live_));
      rejected_live_ = 0;
    }
    if (rejected_batch_.empty()) return;
    std::sort(rejected_batch_.begin(), rejected_batch_.end());
    rejected_batch_.erase(std::unique(rejected_batch_.begin(), rejected_batch_.end()),
                          rejected_batch_.end());
    const std::size_t mid = rejected_.size();
    const bool beyond = mid == rejected_live_ || rejected_.back() < rejected_batch_.front();
    for (const BlockKey& key : rejected_batch_) {
      const auto known_begin = rejected_.begin() + static_cast<std::ptrdiff_t>(rejected_live_);
      const auto known_end = rejected_.begin() + static_cast<std::ptrdiff_t>(mid);
      if (beyond || !std::binary_search(known_begin, known_end, key)) rejected_.push_back(key);
    }
    rejected_batch_.clear();
    if (!beyond && rejected_.size() > mid) {
      std::inplace_merge(rejected_.begin() + static_cast<std::ptrdiff_t>(rejected_live_),
                         rejected_.begin() + static_cast<std::ptrdiff_t>(mid), rejected_.end());
    }
  }

  // The pass behind block_is_whole_value, from just after the root "{".
  bool scan_candidate_block(std::size_t root_start) {
    struct Frame {
      std::size_t start = 0;     // offset of the opener
      int depth = 0;             // the parser's depth when it would enter the opener
      std::uint32_t height = 1;  // levels of blocks and functions, this one included
      TokenKind close = TokenKind::CloseCurlyBracket;
      bool broken = false;
      bool candidate = false;  // a "{" right after `name:` (custom names excluded)
    };
    // What has followed a candidate's closer: whitespace, then an optional
    // "!important", then the end of the declaration.
    enum class After : std::uint8_t { Block, Bang, Important };
    struct Pending {
      std::size_t start = 0;
      int depth = 0;
      bool fits = false;  // no broken token, under the depth cap
      After state = After::Block;
      bool root = false;
    };
    // How much of `name: ` has just been seen.
    enum class Shape : std::uint8_t { None, Name, Colon };

    const auto cap = static_cast<std::uint32_t>(kMaxNestingDepth);
    std::vector<Frame> frames;
    frames.push_back(Frame{root_start, depth_, 1, TokenKind::CloseCurlyBracket, false, true});
    std::vector<TokenKind> beyond;  // closers expected past the tracked levels
    std::optional<Pending> pending;
    std::optional<bool> root_accepted;
    Shape shape = Shape::None;

    auto resolve = [&](bool shape_ok) {
      const bool accepted = shape_ok && pending->fits;
      if (pending->root) {
        root_accepted = accepted;
      } else if (!accepted) {
        remember_rejected(pending->start, pending->depth);
      }
      pending.reset();
    };
    auto close_frame = [&]() -> std::optional<Pending> {
      Frame f = frames.back();
      frames.pop_back();
      if (!frames.empty()) {
        Frame& parent = frames.back();
        parent.height = std::max(parent.height, std::min(f.height + 1, cap + 1));
        parent.broken = parent.broken || f.broken;
      }
      if (!f.candidate) return std::nullopt;
      Pending p;
      p.start = f.start;
      p.depth = f.depth;
      p.fits = !f.broken && static_cast<std::int64_t>(f.depth) + f.height <= kMaxNestingDepth;
      p.root = frames.empty();
      return p;
    };

    Token t;
    while (!root_accepted) {
      const std::size_t token_start = stream_.offset();
      const bool got = stream_.next(t);
      ++tokens_read_;
      if (!got) {
        // The end of the input closes whatever is open, and ends the
        // declarations of the candidates it closes.
        if (pending) resolve(pending->state != After::Bang);
        while (!root_accepted && !frames.empty()) {
          pending = close_frame();
          if (pending) resolve(true);
        }
        break;
      }
      const TokenKind k = t.kind;
      if (pending) {
        if (k == TokenKind::Whitespace) continue;
        if (pending->state == After::Block && t.is_delim('!')) {
          pending->state = After::Bang;
          continue;
        }
        if (pending->state == After::Bang && t.is_ident("important")) {
          pending->state = After::Important;
          continue;
        }
        resolve(pending->state != After::Bang &&
                (k == TokenKind::Semicolon || k == TokenKind::CloseCurlyBracket));
        if (root_accepted) break;
      }

      if (!beyond.empty()) {
        if (is_opener(k)) {
          beyond.push_back(closing_kind(k));
        } else if (k == beyond.back()) {
          beyond.pop_back();
        }
        continue;
      }
      Frame& top = frames.back();
      if (is_opener(k)) {
        const bool candidate = k == TokenKind::CurlyBracketBlock && shape == Shape::Colon;
        shape = Shape::None;
        if (frames.size() > static_cast<std::size_t>(kMaxNestingDepth)) {
          // Deeper than any reading goes: only the closers matter now.
          top.height = cap + 1;
          beyond.push_back(closing_kind(k));
          continue;
        }
        Frame f;
        f.start = token_start;
        f.depth = top.depth + 1;
        f.close = closing_kind(k);
        f.candidate = candidate;
        frames.push_back(f);
        continue;
      }
      if (k == top.close) {
        shape = Shape::None;
        pending = close_frame();
        continue;
      }
      switch (k) {
        case TokenKind::BadString:
        case TokenKind::BadUrl:
        case TokenKind::CloseParenthesis:
        case TokenKind::CloseSquareBracket:
        case TokenKind::CloseCurlyBracket:
          top.broken = true;
          break;
        default:
          break;
      }
      if (k == TokenKind::Whitespace) continue;
      if (k == TokenKind::Ident) {
        const bool custom_name = t.text.size() >= 2 && t.text[0] == '-' && t.text[1] == '-';
        shape = custom_name ? Shape::None : Shape::Name;
      } else if (k == TokenKind::Colon && shape == Shape::Name) {
        shape = Shape::Colon;
      } else {
        shape = Shape::None;
      }
    }
    return root_accepted.value_or(false);
  }

  // Reads one component value onto the top of the scratch stack. The
  // children gather on that same stack, above their function or block, and
  // move into an array of their exact size at the end: no slack, no regrowth
  // per block, and no value is moved more than once on the way.
  void push_component_value() {
    const std::size_t index = scratch_.size();
    scratch_.emplace_back(std::move(cur_));
    advance();
    const TokenKind kind = scratch_[index].token.kind;
    if (!is_opener(kind) || !enter_block(kind)) return;
    const TokenKind close = closing_kind(kind);
    bool closed = false;
    while (!at_end()) {
      if (cur_.kind == close) {
        advance();
        closed = true;
        break;
      }
      push_component_value();
    }
    const auto first = scratch_.begin() + static_cast<std::ptrdiff_t>(index + 1);
    scratch_[index].children.assign(std::span<ComponentValue>(first, scratch_.end()), closed);
    scratch_.erase(first, scratch_.end());
    leave_block();
  }

  ComponentValue consume_component_value() {
    ScratchFrame frame(scratch_);
    push_component_value();
    return std::move(frame.values().front());
  }

  // The contents of a `{}` block (its opener consumed), or of a whole
  // declaration list when `outermost` is set. Stops after the closing "}".
  // The block's declarations gather on a stack shared by all levels and go
  // into the sink at their exact count at the end.
  //
  // Nested rules gather the same way on their own stack and go into the
  // sink's list at their exact count.
  void consume_contents(Context ctx, Sink& sink, bool outermost) {
    const std::size_t base = declaration_scratch_.size();
    const std::size_t rule_base = rule_scratch_.size();
    Sink inner = sink;
    if (sink.rules) inner.rules = &rule_scratch_;
    consume_contents_loop(ctx, inner, outermost);
    if (rule_scratch_.size() > rule_base) {
      RuleList& target = *sink.rules;
      const auto first = rule_scratch_.begin() + static_cast<std::ptrdiff_t>(rule_base);
      target.reserve(target.size() + static_cast<std::size_t>(rule_scratch_.end() - first));
      target.insert(target.end(), std::make_move_iterator(first),
                    std::make_move_iterator(rule_scratch_.end()));
      rule_scratch_.erase(first, rule_scratch_.end());
    }
    if (declaration_scratch_.size() == base) return;
    DeclarationBlock& block = *sink.declarations;
    const auto first = declaration_scratch_.begin() + static_cast<std::ptrdiff_t>(base);
    const auto important = static_cast<std::size_t>(
        std::count_if(first, declaration_scratch_.end(), [](const Declaration& d) { return d.important; }));
    const std::size_t normal = static_cast<std::size_t>(declaration_scratch_.end() - first) - important;
    block.normal.reserve(block.normal.size() + normal);
    block.important.reserve(block.important.size() + important);
    for (auto it = first; it != declaration_scratch_.end(); ++it) add_declaration(block, std::move(*it));
    declaration_scratch_.erase(first, declaration_scratch_.end());
  }

  void consume_contents_loop(Context ctx, Sink& sink, bool outermost) {
    while (!at_end()) {
      const Token& t = peek();
      switch (t.kind) {
        case TokenKind::Whitespace:
        case TokenKind::Semicolon:
          advance();
          continue;
        case TokenKind::CloseCurlyBracket:
          advance();
          if (!outermost) return;
          drop();  // a stray "}" in a style attribute
          continue;
        case TokenKind::AtKeyword:
          consume_at_rule(ctx, true, sink);
          continue;
        default:
          break;
      }
      std::size_t start = mark();
      if (consume_declaration(ctx)) {
        if (!allows_declarations(ctx)) {
          declaration_scratch_.pop_back();
          drop();
        }
        continue;
      }
      rewind(start);
      if (ctx == Context::Keyframes) {
        consume_keyframe(sink);
      } else {
        RuleList* target = sink.rules;
        RuleList discard;
        bool allowed = ctx == Context::Style || ctx == Context::RuleList;
        consume_qualified_rule(true, true, allowed ? *target : discard);
        if (!allowed && !discard.empty()) drop();
      }
    }
  }

  // Consumes a declaration up to (not including) its ";" or "}" and puts it
  // on top of declaration_scratch_. On failure nothing is put there, false
  // is returned and the caller rewinds.
  bool consume_declaration(Context ctx) {
    if (!peek_is(TokenKind::Ident)) return false;
    TokenText name = std::move(cur_.text);
    advance();
    while (peek_is(TokenKind::Whitespace)) advance();
    if (!peek_is(TokenKind::Colon)) return false;
    advance();
    bool custom = name.size() >= 2 && name[0] == '-' && name[1] == '-';
    bool saved = enter_entity();
    bool seen_content = false;
    bool invalid = false;
    // The value gathers on the scratch stack and is copied out at its exact
    // size once it is known to be kept.
    ScratchFrame frame(scratch_);
    while (!at_end()) {
      TokenKind k = peek().kind;
      if (k == TokenKind::Semicolon || k == TokenKind::CloseCurlyBracket) break;
      // A "{}" block only stands as the whole value of a non-custom
      // property; anywhere else this cannot be a declaration, so give up at
      // once and let the caller read a nested rule instead. Whether a
      // leading block is the whole value is decided by looking ahead, not by
      // reading it: a block that then proves to belong to a nested rule
      // would otherwise be read once per level of nesting.
      if (k == TokenKind::CurlyBracketBlock && !custom &&
          (seen_content || !block_is_whole_value())) {
        invalid = true;
        break;
      }
      if (k != TokenKind::Whitespace) seen_content = true;
      push_component_value();
    }
    bool deep = leave_entity(saved);
    if (invalid || deep) return false;
    std::span<ComponentValue> value = frame.values();
    bool important = false;
    value = strip_important(value, important);
    value = trim_whitespace_span(value);
    if (!is_valid_value(value, custom)) return false;
    if (value.empty() && !custom && !allows_empty_values(ctx)) return false;
    Declaration& d = declaration_scratch_.emplace_back();
    d.name = std::move(name);
    d.important = important;
    d.value.assign(value, true);
    return true;
  }

  // The values without a trailing "!important" (whitespace around it
  // included); sets `important` when there was one.
  static std::span<ComponentValue> strip_important(std::span<ComponentValue> value,
                                                   bool& important) {
    auto prev_non_ws = [&](std::size_t from) {
      while (from > 0 && value[from - 1].is_whitespace()) --from;
      return from;
    };
    std::size_t i = prev_non_ws(value.size());
    if (i == 0 || !value[i - 1].token.is_ident("important")) return value;
    std::size_t ident = i - 1;
    std::size_t bang = prev_non_ws(ident);
    if (bang == 0 || !value[bang - 1].token.is_delim('!')) return value;
    important = true;
    return value.first(bang - 1);
  }

  static std::span<ComponentValue> trim_whitespace_span(std::span<ComponentValue> values) {
    std::size_t begin = 0;
    std::size_t end = values.size();
    while (end > 0 && values[end - 1].is_whitespace()) --end;
    while (begin < end && values[begin].is_whitespace()) ++begin;
    return values.subspan(begin, end - begin);
  }

  // Values holding tokens that no grammar accepts: bad strings and urls,
  // closers without an opener, and a "!" other than the importance marker.
  static bool is_valid_value(ComponentSpan values, bool custom) {
    for (const ComponentValue& v : values) {
      if (v.token.is_delim('!')) return false;
      if (!has_no_broken_tokens(v)) return false;
      if (!custom && v.kind() == TokenKind::CurlyBracketBlock && values.size() > 1) return false;
    }
    return true;
  }
  static bool has_no_broken_tokens(const ComponentValue& v) {
    switch (v.kind()) {
      case TokenKind::BadString:
      case TokenKind::BadUrl:
      case TokenKind::CloseParenthesis:
      case TokenKind::CloseSquareBracket:
      case TokenKind::CloseCurlyBracket:
        return false;
      default:
        break;
    }
    for (const ComponentValue& c : v.children) {
      if (!has_no_broken_tokens(c)) return false;
    }
    return true;
  }

  // The prelude of a qualified rule or at-rule: component values until "{",
  // ";" (when `stop_at_semicolon`) or, nested, "}". Returns the token kind it
  // stopped at (Whitespace standing for the end of input).
  TokenKind consume_prelude(ComponentValues& prelude, bool nested, bool stop_at_semicolon) {
    ScratchFrame frame(scratch_);
    TokenKind stop = TokenKind::Whitespace;
    while (!at_end()) {
      TokenKind k = peek().kind;
      if (k == TokenKind::CurlyBracketBlock ||
          (k == TokenKind::Semicolon && stop_at_semicolon) ||
          (k == TokenKind::CloseCurlyBracket && nested)) {
        stop = k;
        break;
      }
      push_component_value();
    }
    std::span<ComponentValue> values = frame.values();
    prelude.assign(std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
    return stop;
  }

  static bool looks_like_custom_property(ComponentSpan prelude) {
    ComponentSpan t = trim_whitespace(prelude);
    if (t.empty() || t[0].kind() != TokenKind::Ident || !t[0].token.text.starts_with("--")) {
      return false;
    }
    for (std::size_t i = 1; i < t.size(); ++i) {
      if (t[i].is_whitespace()) continue;
      return t[i].kind() == TokenKind::Colon;
    }
    return false;
  }

  // Consumes the remnants of a bad declaration: up to and including ";",
  // or up to a "}" of the enclosing block.
  void consume_bad_declaration() {
    while (!at_end()) {
      TokenKind k = peek().kind;
      if (k == TokenKind::Semicolon) {
        advance();
        return;
      }
      if (k == TokenKind::CloseCurlyBracket) return;
      consume_component_value();
    }
  }

  void consume_qualified_rule(bool nested, bool stop_at_semicolon, RuleList& out) {
    bool saved = enter_entity();
    ComponentValues prelude;
    TokenKind stop = consume_prelude(prelude, nested, stop_at_semicolon);
    if (stop != TokenKind::CurlyBracketBlock) {
      // End of input, a ";" or the enclosing "}" (left for the caller): no rule.
      leave_entity(saved);
      drop();
      return;
    }
    if (looks_like_custom_property(prelude)) {
      if (nested) {
        consume_bad_declaration();
      } else {
        advance();
        skip_block(TokenKind::CurlyBracketBlock);
      }
      leave_entity(saved);
      drop();
      return;
    }
    advance();  // "{"
    StyleRule rule;
    if (enter_block(TokenKind::CurlyBracketBlock)) {
      Sink sink{&rule.rules, &rule.declarations, nullptr, nullptr};
      consume_contents(Context::Style, sink, false);
      leave_block();
    }
    bool deep = leave_entity(saved);
    trim_in_place(prelude);
    if (deep || !detail::is_plausible_selector_list(prelude)) {
      drop();
      return;
    }
    rule.selectors = std::move(prelude);
    append_rule(out, std::move(rule));
  }

  void consume_keyframe(Sink& sink) {
    bool saved = enter_entity();
    ComponentValues prelude;
    TokenKind stop = consume_prelude(prelude, true, true);
    if (stop != TokenKind::CurlyBracketBlock) {
      leave_entity(saved);
      drop();
      return;
    }
    advance();
    Keyframe frame;
    if (enter_block(TokenKind::CurlyBracketBlock)) {
      Sink inner{nullptr, &frame.declarations, nullptr, nullptr};
      RuleList ignored;
      inner.rules = &ignored;
      consume_contents(Context::Properties, inner, false);
      leave_block();
    }
    bool deep = leave_entity(saved);
    auto selectors = detail::parse_keyframe_selectors(prelude);
    if (deep || !selectors) {
      drop();
      return;
    }
    frame.selectors = std::move(*selectors);
    sink.keyframes->push_back(std::move(frame));
  }

  enum class AtKind : std::uint8_t {
    Media, Supports, Layer, Container, Scope, StartingStyle,  // group rules
    Property, CounterStyle, Page, Keyframes, ViewTransition,  // top-level only
    MarginBox,                                                // inside @page
    Unknown,
  };

  static AtKind classify(const std::string& lower, std::string& vendor) {
    if (lower == "media") return AtKind::Media;
    if (lower == "supports") return AtKind::Supports;
    if (lower == "layer") return AtKind::Layer;
    if (lower == "container") return AtKind::Container;
    if (lower == "scope") return AtKind::Scope;
    if (lower == "starting-style") return AtKind::StartingStyle;
    if (lower == "property") return AtKind::Property;
    if (lower == "counter-style") return AtKind::CounterStyle;
    if (lower == "page") return AtKind::Page;
    if (lower == "view-transition") return AtKind::ViewTransition;
    for (std::string_view prefix : {"", "-webkit-", "-moz-", "-o-", "-ms-"}) {
      if (lower.size() == prefix.size() + 9 && lower.compare(0, prefix.size(), prefix) == 0 &&
          lower.compare(prefix.size(), 9, "keyframes") == 0) {
        vendor = std::string(prefix);
        return AtKind::Keyframes;
      }
    }
    if (detail::page_margin_box_from_name(lower)) return AtKind::MarginBox;
    return AtKind::Unknown;
  }

  static bool allowed_in(AtKind kind, Context ctx) {
    switch (kind) {
      case AtKind::Media:
      case AtKind::Supports:
      case AtKind::Layer:
      case AtKind::Container:
      case AtKind::Scope:
      case AtKind::StartingStyle:
        return is_rule_list(ctx) || ctx == Context::Style;
      case AtKind::Property:
      case AtKind::CounterStyle:
      case AtKind::Page:
      case AtKind::Keyframes:
      case AtKind::ViewTransition:
        return is_rule_list(ctx);
      case AtKind::MarginBox:
        return ctx == Context::Page;
      case AtKind::Unknown:
        return is_rule_list(ctx) || ctx == Context::Style;
    }
    return false;
  }

  // Consumes a `{}` block's contents into rules (group rules). Declarations
  // are kept when the group stands inside a style rule: they go into a
  // nested style rule with the selector `wrap_selector`.
  bool consume_group_block(Context ctx, RuleList& rules, std::string_view wrap_selector) {
    advance();  // "{"
    if (!enter_block(TokenKind::CurlyBracketBlock)) return false;
    Context inner = ctx == Context::Style ? Context::Style : Context::RuleList;
    DeclarationBlock decls;
    Sink sink{&rules, &decls, nullptr, nullptr};
    consume_contents(inner, sink, false);
    leave_block();
    if (!decls.empty()) {
      StyleRule wrapper;
      wrapper.selectors = css::parse_component_values(wrap_selector);
      wrapper.declarations = std::move(decls);
      RuleList all;
      all.reserve(rules.size() + 1);
      all.push_back(Rule{std::move(wrapper)});
      all.insert(all.end(), std::make_move_iterator(rules.begin()),
                 std::make_move_iterator(rules.end()));
      rules = std::move(all);
    }
    return true;
  }

  bool consume_declaration_block(Context ctx, DeclarationBlock& block,
                                 std::vector<PageMarginRule>* margins) {
    advance();  // "{"
    if (!enter_block(TokenKind::CurlyBracketBlock)) return false;
    RuleList ignored;
    Sink sink{&ignored, &block, margins, nullptr};
    consume_contents(ctx, sink, false);
    leave_block();
    return true;
  }

  void consume_at_rule(Context ctx, bool nested, Sink& sink) {
    std::string lower = ascii_lower(peek().text);
    advance();
    bool saved = enter_entity();
    ComponentValues prelude;
    TokenKind stop = consume_prelude(prelude, nested, true);
    bool has_block = stop == TokenKind::CurlyBracketBlock;
    if (stop == TokenKind::Semicolon) advance();
    ComponentSpan pre = trim_whitespace(prelude);

    std::string vendor;
    AtKind kind = classify(lower, vendor);
    bool ok = allowed_in(kind, ctx);
    std::optional<Rule> rule;
    std::optional<PageMarginRule> margin;
    bool block_read = false;

    auto skip = [&]() {
      if (has_block && !block_read) {
        advance();
        skip_block(TokenKind::CurlyBracketBlock);
        block_read = true;
      }
    };

    if (ok) {
      switch (kind) {
        case AtKind::Media: {
          if (!has_block) break;
          MediaRule r;
          r.queries = parse_media_query_list(pre);
          block_read = true;
          if (consume_group_block(ctx, r.rules, "&")) rule = Rule{std::move(r)};
          break;
        }
        case AtKind::Supports: {
          auto cond = parse_supports_condition(pre);
          if (!has_block || !cond) break;
          SupportsRule r;
          r.condition = std::move(*cond);
          block_read = true;
          if (consume_group_block(ctx, r.rules, "&")) rule = Rule{std::move(r)};
          break;
        }
        case AtKind::Layer: {
          if (pre.empty()) {
            if (!has_block) break;
            LayerBlockRule r;
            block_read = true;
            if (consume_group_block(ctx, r.rules, "&")) rule = Rule{std::move(r)};
            break;
          }
          auto names = detail::parse_layer_names(pre);
          if (!names) break;
          if (has_block) {
            if (names->size() != 1) break;
            LayerBlockRule r;
            r.name = std::move(names->front());
            block_read = true;
            if (consume_group_block(ctx, r.rules, "&")) rule = Rule{std::move(r)};
          } else {
            rule = Rule{LayerStatementRule{std::move(*names)}};
          }
          break;
        }
        case AtKind::Container: {
          auto p = parse_container_prelude(pre);
          if (!has_block || !p) break;
          ContainerRule r;
          r.name = std::move(p->name);
          r.condition = std::move(p->condition);
          block_read = true;
          if (consume_group_block(ctx, r.rules, "&")) rule = Rule{std::move(r)};
          break;
        }
        case AtKind::Scope: {
          auto r = detail::parse_scope_prelude(pre);
          if (!has_block || !r) break;
          block_read = true;
          // Declarations directly inside @scope apply to the scope root.
          if (consume_group_block(Context::Style, r->rules, ":scope")) {
            rule = Rule{std::move(*r)};
          }
          break;
        }
        case AtKind::StartingStyle: {
          if (!has_block || !pre.empty()) break;
          StartingStyleRule r;
          block_read = true;
          if (consume_group_block(ctx, r.rules, "&")) rule = Rule{std::move(r)};
          break;
        }
        case AtKind::Property: {
          if (!has_block) break;
          DeclarationBlock block;
          block_read = true;
          if (!consume_declaration_block(Context::Descriptors, block, nullptr)) break;
          if (auto r = detail::make_property_rule(pre, block)) rule = Rule{std::move(*r)};
          break;
        }
        case AtKind::CounterStyle: {
          auto name = detail::parse_counter_style_name(pre);
          if (!has_block || !name) break;
          CounterStyleRule r;
          r.name = std::move(*name);
          block_read = true;
          if (consume_declaration_block(Context::Descriptors, r.declarations, nullptr)) {
            rule = Rule{std::move(r)};
          }
          break;
        }
        case AtKind::Page: {
          auto selectors = detail::parse_page_selectors(pre);
          if (!has_block || !selectors) break;
          PageRule r;
          r.selectors = std::move(*selectors);
          block_read = true;
          if (consume_declaration_block(Context::Page, r.declarations, &r.margin_rules)) {
            rule = Rule{std::move(r)};
          }
          break;
        }
        case AtKind::Keyframes: {
          KeyframesRule r;
          if (!has_block || !detail::parse_keyframes_name(pre, r.name, r.name_is_string)) break;
          r.vendor_prefix = vendor;
          advance();
          block_read = true;
          if (!enter_block(TokenKind::CurlyBracketBlock)) break;
          Sink inner{nullptr, nullptr, nullptr, &r.keyframes};
          consume_contents(Context::Keyframes, inner, false);
          leave_block();
          rule = Rule{std::move(r)};
          break;
        }
        case AtKind::ViewTransition: {
          if (!has_block || !pre.empty()) break;
          ViewTransitionRule r;
          block_read = true;
          if (consume_declaration_block(Context::Descriptors, r.declarations, nullptr)) {
            rule = Rule{std::move(r)};
          }
          break;
        }
        case AtKind::MarginBox: {
          if (!has_block || !pre.empty()) break;
          PageMarginRule m;
          m.box = *detail::page_margin_box_from_name(lower);
          block_read = true;
          if (consume_declaration_block(Context::Properties, m.declarations, nullptr)) {
            margin = std::move(m);
          }
          break;
        }
        case AtKind::Unknown: {
          UnknownAtRule r;
          r.name = lower;
          r.prelude.assign(pre.begin(), pre.end());
          if (has_block) {
            advance();
            block_read = true;
            if (!enter_block(TokenKind::CurlyBracketBlock)) break;
            ComponentValues block;
            while (!at_end() && !peek_is(TokenKind::CloseCurlyBracket)) {
              block.push_back(consume_component_value());
            }
            if (!at_end()) advance();
            leave_block();
            r.block = std::move(block);
          }
          rule = Rule{std::move(r)};
          break;
        }
      }
    }
    skip();
    bool deep = leave_entity(saved);
    if (deep || (!rule && !margin)) {
      drop();
      return;
    }
    if (margin) {
      sink.margins->push_back(std::move(*margin));
    } else if (sink.rules) {
      append_rule(*sink.rules, std::move(*rule));
    }
  }

  TokenStream stream_;
  Token cur_;
  std::size_t cur_start_ = 0;
  bool at_end_ = false;
  int depth_ = 0;
  bool too_deep_ = false;
  std::uint64_t dropped_ = 0;
  std::uint64_t tokens_read_ = 0;
  // `name: {` blocks found not to be a declaration's whole value, by the
  // offset of the "{" and the depth at which it would be entered; sorted.
  std::vector<BlockKey> rejected_;
  std::size_t rejected_live_ = 0;  // rejected_ before this index is let go
  std::vector<BlockKey> rejected_batch_;
  // The children of the functions and blocks being read (see
  // consume_component_value).
  ComponentValues scratch_;
  // The declarations and nested rules of the blocks being read (see
  // consume_contents).
  std::vector<Declaration> declaration_scratch_;
  RuleList rule_scratch_;
};

void count_drops(const diag::DiagLog& log, std::uint64_t dropped) {
  if (dropped > 0) log.add_count(kDroppedRulesCounter, dropped);
}

// Writes the record and counts the refusal of a whole text.
void report_refused(const diag::DiagLog& log, std::string_view what, std::size_t bytes,
                    bool out_of_memory) {
  std::string message = std::string(what) + " text of " + std::to_string(bytes) + " bytes ";
  message += out_of_memory ? "ran out of memory while parsing; nothing of it is kept"
                           : "is over the limit of " + std::to_string(kMaxCssTextBytes) +
                                 " bytes; nothing of it is read";
  std::string rec = "{\"type\":\"css.parse.refused\",\"what\":\"";
  rec += what;
  rec += "\",\"bytes\":";
  rec += std::to_string(bytes);
  rec += ",\"limit\":";
  rec += std::to_string(kMaxCssTextBytes);
  rec += ",\"reason\":\"";
  rec += out_of_memory ? "out_of_memory" : "too_large";
  rec += "\",\"message\":\"";
  rec += diag::json_escape(message);
  rec += "\"}";
  log.write_line(rec);
  log.add_count(kRefusedTextsCounter, 1);
}

// Runs one parse; an allocation failure gives the refused empty result
// instead of an exception.
template <typename Result, typename Run>
Result parse_guarded(std::string_view text, std::string_view what, const diag::DiagLog& log,
                     Run run) {
  Result out;
  if (text.size() > kMaxCssTextBytes) {
    out.refused = true;
    report_refused(log, what, text.size(), false);
    return out;
  }
  try {
    run(out);
  } catch (const std::bad_alloc&) {
    out = Result{};
    out.refused = true;
  } catch (const std::length_error&) {
    out = Result{};
    out.refused = true;
  }
  if (out.refused) {
    report_refused(log, what, text.size(), true);
    return out;
  }
  count_drops(log, out.dropped);
  return out;
}

}  // namespace

std::string_view strip_byte_order_mark(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

std::string join_css_texts(std::span<const std::string_view> texts) {
  std::size_t size = 0;
  for (std::string_view t : texts) size += t.size() + 1;
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += '\n';
    out += strip_byte_order_mark(texts[i]);
  }
  return out;
}

Stylesheet parse_stylesheet(std::string_view css, const diag::DiagLog& log) {
  return parse_guarded<Stylesheet>(css, "stylesheet", log, [&](Stylesheet& sheet) {
    Parser parser(strip_byte_order_mark(css));
    sheet.rules = parser.parse_stylesheet();
    sheet.dropped = parser.dropped();
    sheet.tokens_read = parser.tokens_read();
  });
}

ParsedDeclarations parse_declaration_list(std::string_view text, const diag::DiagLog& log) {
  return parse_guarded<ParsedDeclarations>(text, "declaration list", log,
                                           [&](ParsedDeclarations& out) {
    Parser parser(strip_byte_order_mark(text));
    out.declarations = parser.parse_declaration_list();
    out.dropped = parser.dropped();
    out.tokens_read = parser.tokens_read();
  });
}

ComponentValues parse_component_values(std::string_view text, bool* too_deep) {
  Parser parser(text);
  return parser.parse_component_values(too_deep);
}

}  // namespace qv::css
