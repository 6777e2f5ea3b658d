/*
 * Answers an @supports condition by walking its tree recursively and handing each leaf to the code
 * that would have to carry it out. Declaration leaves go to the caller's probe, selector leaves to
 * the selector compiler, and the branches above combine the results. No state is kept between
 * calls.
 */
#include "style/cascade/supports.h"

#include <string>

#include "css/parser.h"
#include "css/serialize.h"
#include "style/cascade/name_table.h"
#include "style/cascade/selector.h"

namespace qv::style {

namespace {

bool condition_matches(const css::SupportsCondition& c, const DeclarationProbe& probe,
                       int depth) {
  // The root has depth 0, so a node exactly at the cap is still evaluated. A subtree cut off here
  // counts as plain false for the nodes above it.
  if (depth > css::kMaxNestingDepth) return false;
  switch (c.kind) {
    case css::SupportsKind::Not:
      // Without exactly one child there is nothing to invert, so a malformed `not` is false.
      if (c.children.size() != 1) return false;
      return !condition_matches(c.children.front(), probe, depth + 1);
    case css::SupportsKind::And:
      for (const css::SupportsCondition& child : c.children) {
        if (!condition_matches(child, probe, depth + 1)) return false;
      }
      return true;
    case css::SupportsKind::Or:
      for (const css::SupportsCondition& child : c.children) {
        if (condition_matches(child, probe, depth + 1)) return true;
      }
      return false;
    case css::SupportsKind::Declaration:
      return supports_declaration_probe(c.property, c.value, probe);
    case css::SupportsKind::Selector: {
      // A scratch table: the names interned here belong to no stylesheet.
      NameTable names;
      // The compiler reads text, so the raw tokens are serialised first; only success counts and
      // the compiled selector is dropped.
      return compile_selector(css::serialize_component_values(c.raw), names).has_value();
    }
    case css::SupportsKind::Unknown:
      break;
  }
  return false;
}

}  // namespace

bool supports_condition_matches(const css::SupportsCondition& condition,
                                const DeclarationProbe& probe) {
  return condition_matches(condition, probe, 0);
}

bool supports_declaration_probe(std::string_view property, css::ComponentSpan value,
                                const DeclarationProbe& probe) {
  if (property.empty() || !probe) return false;
  css::Declaration declaration;
  declaration.name = std::string(property);
  const css::ComponentSpan trimmed = css::trim_whitespace(value);
  declaration.value = css::ComponentValues(trimmed.begin(), trimmed.end());
  return probe(declaration);
}

}  // namespace qv::style
