// The selector engine: compiling a generated sheet of 2,000 selectors, the
// matcher alone over the (rule, element) pairs a rule index would hand it
// (the rightmost compound's id, class or tag names the element), and a
// ten-compound selector against a 256-deep chain.

#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <vector>

#include "style/cascade/match_element.h"
#include "style/cascade/selector.h"

namespace {

using qv::style::CompiledSelector;
using qv::style::MatchElement;
using qv::style::NameTable;
using qv::style::PseudoElementKind;

// Times a selector engine on made-up but repeatable input. A text generator feeds the compile
// benchmark, and the matching benchmark compiles the same texts, builds a tree of elements and
// keeps the pairs that pass a cheap name filter before it starts the clock. Selectors and elements
// must be tied to the same name table, because names are compared directly across the two. The
// last benchmark pits one failing and one succeeding selector against a single deep chain.
const char* const kTags[] = {"div", "p", "span", "li", "ul", "a", "section", "h2", "td", "em"};
// The index draws here and in Document use the fixed bounds 8 for this table and 10 for kTags, so
// a change in either table's length has to be carried to those bounds.
const char* const kClasses[] = {"card", "note", "item", "hot", "nav", "title", "big", "warn"};

// A deterministic mix of the selector shapes style sheets use.
std::vector<std::string> generated_selectors(std::size_t count) {
  std::vector<std::string> out;
  std::uint32_t x = 12345;
  const auto next = [&](std::uint32_t n) {
    // Unsigned arithmetic wraps at 2^32, and the result uses the upper 16 bits because the low
    // bits of such a sequence repeat quickly. From 12345 the first draw is 54236, so next(10)
    // gives 6, the tag "section".
    x = x * 1103515245u + 12345u;
    return (x >> 16) % n;
  };
  const auto compound = [&] {
    std::string c = kTags[next(10)];
    // Case 3 replaces the tag and leaves a bare class; the others extend it, and a draw of 5 keeps
    // the plain tag. The first compound draws 0 and then class 5, giving "section.title".
    switch (next(6)) {
      case 0: c += "." + std::string(kClasses[next(8)]); break;
      case 1: c += ":nth-child(2n+1)"; break;
      case 2: c += "[title]"; break;
      case 3: c = "." + std::string(kClasses[next(8)]); break;
      case 4: c += ":not(." + std::string(kClasses[next(8)]) + ")"; break;
      default: break;
    }
    return c;
  };
  // The descendant space is listed twice, so it joins two in five pairs on average.
  static const char* const kJoin[] = {" ", " > ", " + ", " ~ ", " "};
  for (std::size_t i = 0; i < count; ++i) {
    std::string s = compound();
    // Adds zero to three further compounds, so a selector has one to four of them.
    const std::uint32_t parts = next(4);
    for (std::uint32_t k = 0; k < parts; ++k) s += kJoin[next(5)] + compound();
    out.push_back(s);
  }
  return out;
}

// A document of nested sections with lists: every element with its chain.
struct Document {
  struct Owned {
    std::string tag;
    std::vector<std::string> classes;
  };
  // A deque keeps references to its elements valid while it grows at the end, which the recursion
  // relies on: it appends here and to rows while callers still hold o and row.
  std::deque<Owned> storage;
  std::deque<std::vector<MatchElement>> rows;
  struct Entry {
    const MatchElement* element;
    // Outermost ancestor first, parent last; the element itself is not included.
    std::vector<const MatchElement*> ancestors;
  };
  std::vector<Entry> entries;

  // Adds four children under the last element of chain and recurses until depth is 0. Depth 5
  // yields 4 + 16 + 64 + 256 + 1024 = 1364 elements. The seed is passed by reference so that all
  // branches continue one sequence.
  void add_children(std::vector<const MatchElement*> chain, int depth, std::uint32_t& seed) {
    const std::size_t count = depth == 0 ? 0 : 4;
    if (count == 0) return;
    // The row gets its full size at once and is not resized later, since entries point at its
    // elements and sibling spans at its storage.
    auto& row = rows.emplace_back(count);
    for (std::size_t j = 0; j < count; ++j) {
      seed = seed * 1103515245u + 12345u;
      Owned& o = storage.emplace_back();
      o.tag = kTags[(seed >> 16) % 10];
      o.classes.push_back(kClasses[(seed >> 8) % 8]);
      MatchElement& e = row[j];
      e.tag = o.tag;
      e.classes = o.classes;
      e.position = j + 1;
      e.sibling_count = count;
      // Covers the j elements before this one, so the first child gets an empty span and the
      // fourth a span of three.
      e.preceding_siblings = std::span<const MatchElement>(row.data(), j);
      entries.push_back({&e, chain});
      std::vector<const MatchElement*> below = chain;
      below.push_back(&e);
      add_children(below, depth - 1, seed);
    }
  }
};

void BM_CompileSelectors(benchmark::State& state) {
  const std::vector<std::string> texts = generated_selectors(2000);
  for (auto _ : state) {
    // A fresh table for each round, so no round finds names that an earlier one left behind.
    NameTable names;
    std::size_t compiled = 0;
    // Adds 1 for a selector that compiled and 0 for one that was refused.
    for (const std::string& t : texts) compiled += compile_selector(t, names).has_value();
    benchmark::DoNotOptimize(compiled);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(BM_CompileSelectors);

void BM_MatchCandidatePairs(benchmark::State& state) {
  NameTable names;
  std::vector<CompiledSelector> selectors;
  for (const std::string& t : generated_selectors(2000)) {
    if (auto s = compile_selector(t, names)) selectors.push_back(std::move(*s));
  }
  Document doc;
  std::uint32_t seed = 7;
  doc.add_children({}, 5, seed);
  for (auto& row : doc.rows) {
    // Uses the table the selectors were compiled with; the filter below compares the names of both
    // sides directly.
    for (MatchElement& e : row) e.bind(names);
  }
  // The pairs a rule index would hand over: the rightmost compound's id,
  // class or tag is the element's.
  struct Pair {
    // Pairs point into selectors and doc.entries, so neither may grow once the pairs are being
    // collected.
    const CompiledSelector* selector;
    const Document::Entry* entry;
  };
  std::vector<Pair> pairs;
  for (const Document::Entry& entry : doc.entries) {
    for (const CompiledSelector& s : selectors) {
      const auto& last = s.compounds.back();
      const auto classes = entry.element->class_names();
      // A tag or class match alone is enough. "section.title" is paired with every section
      // element, whatever its class, and the matcher has to reject the wrong ones.
      bool candidate = last.tag_name == entry.element->tag_name();
      for (auto c : last.class_names) {
        candidate = candidate || std::find(classes.begin(), classes.end(), c) != classes.end();
      }
      // A last compound with no tag, class or id gives an index nothing to file it under, so it is
      // a candidate for all elements.
      if (last.tag_name == 0 && last.class_names.empty() && !last.id) candidate = true;
      if (candidate) pairs.push_back({&s, &entry});
    }
  }
  for (auto _ : state) {
    std::size_t matched = 0;
    for (const Pair& p : pairs) {
      matched += p.selector->matches(*p.entry->element, p.entry->ancestors, PseudoElementKind::None);
    }
    benchmark::DoNotOptimize(matched);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pairs.size()));
  state.counters["pairs"] = static_cast<double>(pairs.size());
}
BENCHMARK(BM_MatchCandidatePairs);

void BM_HostileChain(benchmark::State& state) {
  NameTable names;
  // No element in the chain has class x, so this selector must fail, although its div parts can be
  // placed on the 255 ancestors in a great many ways.
  const auto miss = compile_selector(".x div div div div div div div div span", names);
  const auto hit = compile_selector("div div div div div div div div div span", names);
  // Sized up front because ancestors keeps pointers to its elements.
  std::vector<MatchElement> chain(256);
  const std::string div = "div";
  const std::string span = "span";
  std::vector<const MatchElement*> ancestors;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    // The last element is the span under test; the 255 before it are divs and form its ancestor
    // list, outermost first.
    chain[i].tag = i + 1 == chain.size() ? span : div;
    chain[i].bind(names);
    if (i + 1 < chain.size()) ancestors.push_back(&chain[i]);
  }
  const bool want_hit = state.range(0) != 0;
  const CompiledSelector& s = want_hit ? *hit : *miss;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.matches(chain.back(), ancestors, PseudoElementKind::None));
  }
}
// Argument 0 runs the failing selector and 1 the matching one.
BENCHMARK(BM_HostileChain)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
