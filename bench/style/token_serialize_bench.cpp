// serialize_tokens over the token lists of the unparsed and custom
// declarations of a generated 2 MB stylesheet (the sheet of the CSS parse
// benchmark), against the syntax layer's serialize_component_values of the
// same declaration values in the same run.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "css/parser.h"
#include "css/serialize.h"
#include "css/values/declaration.h"
#include "style/values/token_serialize.h"

namespace {

using qv::css::ComponentValues;
using qv::css::Declaration;
using qv::css::Rule;
using qv::css::TokenList;

// The same generator as the CSS parse benchmark, so the figures compare.
std::string generated_stylesheet(std::size_t target_bytes) {
  // Defines the custom properties that the var() references in the repeated blocks name.
  std::string css = ":root { --gap: 8px; --accent: #3366cc; --font: \"Helvetica Neue\", Arial; }\n";
  std::size_t i = 0;
  // The size is tested before a whole block is added, so the sheet ends at or just past the target
  // and is never cut inside a rule.
  while (css.size() < target_bytes) {
    std::string n = std::to_string(i);
    css += ".card-" + n + " > .title, #item-" + n + " p.note:not(.x, .y)::before {\n"
           "  color: var(--accent, #112233); margin: calc(var(--gap) * 2) 0 0 1.5em;\n"
           "  font: 600 12px/1.4 var(--font); --local-" + n + ": " + n + "px;\n"
           "  background: url(\"img/" + n + ".png\") no-repeat 50% 0 / cover !important;\n"
           "  transition: opacity .3s ease-in-out, transform 250ms;\n"
           "}\n";
    // True for index 0 as well. The rules in these blocks sit inside at-rules, so collect reaches
    // them only through its recursion.
    if (i % 8 == 0) {
      css += "@media print and (min-width: " + n + "px), screen and (400px <= width <= 900px) {\n"
             "  .col-" + n + " { width: 50%; padding: 4mm 2mm; }\n"
             "  @supports (display: grid) { .grid-" + n + " { display: grid; gap: var(--gap); } }\n"
             "}\n";
    }
    // Multiples of 32 are also multiples of 8, so these blocks always follow a media block of the
    // same number.
    if (i % 32 == 0) {
      css += "@layer base.l" + n + " { h1 { font-size: 2em; } }\n"
             "@container side (width > 20em) { .side-" + n + " { float: left; } }\n"
             "@keyframes k" + n + " { from { opacity: 0; } 50% { opacity: .5; } to { opacity: 1; } }\n"
             "/* section " + n + " */\n";
    }
    ++i;
  }
  return css;
}

// The two vectors run in parallel: lists[i] and components[i] come from one declaration, which is
// what makes the two benchmarks comparable.
struct Values {
  std::vector<TokenList> lists;
  std::vector<ComponentValues> components;  // the same declarations' values
};

// Walks the rules depth first and appends to out, taking a style rule's normal declarations before
// its important ones and then its nested rules.
void collect(const qv::css::RuleList& rules, Values& out) {
  for (const Rule& rule : rules) {
    if (const auto* style = rule.as<qv::css::StyleRule>()) {
      for (const auto* list : {&style->declarations.normal, &style->declarations.important}) {
        for (const Declaration& d : *list) {
          auto typed = qv::css::values::type_declaration(d);
          // Points into typed, which lives for one round of the loop, so the tokens must be moved
          // out before the round ends.
          TokenList* tokens = nullptr;
          // A variant holds one alternative at a time, so at most one of these two tests sets the
          // pointer.
          if (auto* u = std::get_if<qv::css::values::UnparsedDeclaration>(&typed)) tokens = &u->tokens;
          if (auto* c = std::get_if<qv::css::values::CustomDeclaration>(&typed)) tokens = &c->tokens;
          // A declaration that was typed in full has no token list; it is left out of both
          // vectors, which keeps them in step.
          if (!tokens) continue;
          out.lists.push_back(std::move(*tokens));
          out.components.push_back(d.value.to_vector());
        }
      }
      collect(style->rules, out);
    } else {
      // Other rules add nothing of their own here; just their children are searched.
      collect(rule.child_rules(), out);
    }
  }
}

const Values& values() {
  static const Values v = [] {
    Values out;
    // 2u << 20 is 2,097,152 bytes. The parsed sheet is a temporary that lives until collect
    // returns, so out has to hold what it needs by itself.
    collect(qv::css::parse_stylesheet(generated_stylesheet(2u << 20)).rules, out);
    return out;
  }();
  return v;
}

void BM_SerializeTokens(benchmark::State& state) {
  // The first call generates, parses and sorts the sheet, so it has to stay ahead of the timed
  // loop.
  const Values& v = values();
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const TokenList& list : v.lists) {
      std::string text = qv::style::serialize_tokens(list, true);
      bytes += text.size();
      benchmark::DoNotOptimize(text.data());
    }
  }
  // Should equal the count reported by the other benchmark, since both vectors grow together.
  state.counters["lists"] = static_cast<double>(v.lists.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_SerializeTokens)->Unit(benchmark::kMillisecond);

void BM_SerializeComponentValues(benchmark::State& state) {
  const Values& v = values();
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const ComponentValues& c : v.components) {
      std::string text = qv::css::serialize_component_values(c);
      bytes += text.size();
      // Passing the data pointer makes the text count as used, so building it cannot be optimised
      // away.
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.counters["lists"] = static_cast<double>(v.components.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_SerializeComponentValues)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
