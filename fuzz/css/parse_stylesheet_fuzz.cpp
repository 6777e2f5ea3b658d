// Stylesheet parsing over arbitrary bytes: parse as a stylesheet and as a
// declaration list, read every declaration value into a token list, and
// check that serialised sheets and component values read back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "css/parser.h"
#include "css/serialize.h"
#include "css/token_list.h"
#include "css/tokenizer.h"

namespace {

void walk(const qv::css::RuleList& rules);

void read_block(const qv::css::DeclarationBlock& block) {
  for (const auto* list : {&block.normal, &block.important}) {
    for (const qv::css::Declaration& d : *list) {
      qv::css::TokenListOptions options;
      options.animation_names = d.name.size() % 2 == 0;
      (void)qv::css::build_token_list(d.value, options);
    }
  }
}

void walk(const qv::css::RuleList& rules) {
  for (const qv::css::Rule& r : rules) {
    if (const auto* s = r.as<qv::css::StyleRule>()) read_block(s->declarations);
    if (const auto* p = r.as<qv::css::PageRule>()) {
      read_block(p->declarations);
      for (const auto& m : p->margin_rules) read_block(m.declarations);
    }
    if (const auto* k = r.as<qv::css::KeyframesRule>()) {
      for (const auto& f : k->keyframes) read_block(f.declarations);
    }
    walk(r.child_rules());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qv::css::Stylesheet sheet = qv::css::parse_stylesheet(text);
  walk(sheet.rules);

  // Serialising is a fixed point after one round.
  std::string once = qv::css::serialize_stylesheet(sheet);
  qv::css::Stylesheet again = qv::css::parse_stylesheet(once);
  std::string twice = qv::css::serialize_stylesheet(again);
  if (once != twice) std::abort();

  // Component values written back read as the same tokens (kinds and
  // texts; a percentage's fraction may move by a rounding step).
  bool too_deep = false;
  qv::css::ComponentValues values = qv::css::parse_component_values(text, &too_deep);
  if (!too_deep) {
    auto before = qv::css::tokenize(text);
    auto after = qv::css::tokenize(qv::css::serialize_component_values(values));
    // Blocks left open at the end of the input get their closers written.
    if (after.size() < before.size()) std::abort();
    for (std::size_t i = before.size(); i < after.size(); ++i) {
      auto k = after[i].kind;
      if (k != qv::css::TokenKind::CloseParenthesis && k != qv::css::TokenKind::CloseSquareBracket &&
          k != qv::css::TokenKind::CloseCurlyBracket) {
        std::abort();
      }
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (before[i].kind != after[i].kind || before[i].text != after[i].text ||
          before[i].delim != after[i].delim) {
        std::abort();
      }
      if (before[i].kind != qv::css::TokenKind::Percentage && before[i].value != after[i].value) {
        std::abort();
      }
    }
  }

  qv::css::ParsedDeclarations decls = qv::css::parse_declaration_list(text);
  (void)qv::css::serialize_declaration_block(decls.declarations);
  (void)qv::css::tokenize(text, {.keep_comments = true});
  return 0;
}
