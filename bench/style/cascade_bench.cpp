// The cascade over the generated 10,000-element document and 2,000-rule sheet
// (gen_cascade_doc.py): compiling the sheet, the rule-index lookup plus
// selector matching alone, and the whole element cascade top down with and
// without a StyleWalk. One thread, no debug log. Figures per element are
// reported as counters ("time_per_element"; items_per_second is elements/s),
// the sharing cache's hit rate as "hit_rate". The cascade is timed twice:
// with styles move-assigned into a vector, and built in place on the heap.
//
// The inputs are read from the directory the build generated them into, or
// from $QV_CASCADE_BENCH_DIR when set.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "html/dom/dom.h"
#include "style/cascade/match_element.h"
#include "style/cascade/match_filter.h"
#include "style/cascade/rule_index.h"
#include "style/cascade/style_walk.h"
#include "style/cascade/stylesheet.h"
#include "style/record/computed_style.h"

#ifndef QV_CASCADE_BENCH_DIR
#define QV_CASCADE_BENCH_DIR "."
#endif

namespace {

using qv::style::AttributeView;
using qv::style::CompiledRule;
using qv::style::CompiledStylesheet;
using qv::style::ComputedStyle;
using qv::style::MatchElement;
using qv::style::RuleRef;
using qv::style::StyleWalk;

std::string read_input(const char* name) {
  const char* env = std::getenv("QV_CASCADE_BENCH_DIR");
  const std::string path = std::string(env != nullptr && *env != '\0' ? env : QV_CASCADE_BENCH_DIR) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path + " (run gen_cascade_doc.py)");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The parsed document as the cascade reads it: one MatchElement per element,
// siblings contiguous (their preceding_siblings view the row), bound to one
// stylesheet's names, in document order with parent links.
class StyledTree {
 public:
  StyledTree(std::string_view html, const CompiledStylesheet& sheet) : dom_(qv::html::Dom::parse(html)) {
    std::vector<qv::html::NodeId> top;
    for (qv::html::NodeId c = dom_.node(dom_.document()).first_child; c != qv::html::kNoNode;
         c = dom_.node(c).next_sibling) {
      if (dom_.is_element(c)) top.push_back(c);
    }
    build_row(top, -1, sheet);
  }
  StyledTree(const StyledTree&) = delete;
  StyledTree& operator=(const StyledTree&) = delete;

  std::size_t size() const { return slots_.size(); }

  // Calls visit(element, ancestors, style_attribute, parent_slot) for every
  // element parent first; `enter`/`leave` bracket each element's children.
  template <class Visit, class Enter, class Leave>
  void walk(Visit&& visit, Enter&& enter, Leave&& leave) const {
    std::vector<const MatchElement*> chain;
    for (const std::size_t r : roots_) walk_from(r, chain, visit, enter, leave);
  }

  int parent_of(std::size_t i) const { return slots_[i].parent; }

 private:
  struct Owned {
    std::string tag;
    std::string id;
    std::vector<std::string> classes;
    std::vector<std::string> names;
    std::vector<AttributeView> attributes;
    std::optional<std::string> style_attribute;
  };
  struct Slot {
    const MatchElement* element = nullptr;
    const Owned* owned = nullptr;
    int parent = -1;
    std::vector<std::size_t> children;
  };

  void build_row(const std::vector<qv::html::NodeId>& nodes, int parent, const CompiledStylesheet& sheet) {
    std::vector<MatchElement>& row = *rows_.emplace_back(std::make_unique<std::vector<MatchElement>>(nodes.size()));
    std::vector<std::size_t> indices;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      const qv::html::NodeId n = nodes[k];
      Owned& o = storage_.emplace_back();
      o.tag = std::string(dom_.local_name(n));
      for (const qv::html::Attribute& a : dom_.node(n).attributes) {
        if (a.namespace_uri.empty()) o.names.emplace_back(a.name);
      }
      for (const std::string& name : o.names) {
        const std::string_view value = *dom_.attribute(n, name);
        o.attributes.push_back({name, value});
        if (name == "id") o.id = std::string(value);
        if (name == "style") o.style_attribute = std::string(value);
        if (name == "class") {
          std::istringstream words{std::string(value)};
          for (std::string w; words >> w;) o.classes.push_back(w);
        }
      }
      MatchElement& e = row[k];
      e.tag = o.tag;
      if (!o.id.empty()) e.id = o.id;
      e.classes = o.classes;
      e.attributes = o.attributes;
      e.position = k + 1;
      e.sibling_count = nodes.size();
      for (std::size_t j = 0; j < k; ++j) {
        if (row[j].tag == e.tag) ++e.type_position;
      }
      e.preceding_siblings = std::span<const MatchElement>(row.data(), k);
      e.is_root = parent < 0 && o.tag == "html";
      e.bind(sheet.names);
      const std::size_t index = slots_.size();
      slots_.push_back({&e, &o, parent, {}});
      if (parent < 0) {
        roots_.push_back(index);
      } else {
        slots_[static_cast<std::size_t>(parent)].children.push_back(index);
      }
      indices.push_back(index);
    }
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      std::vector<qv::html::NodeId> kids;
      for (qv::html::NodeId c = dom_.node(nodes[k]).first_child; c != qv::html::kNoNode;
           c = dom_.node(c).next_sibling) {
        if (dom_.is_element(c)) kids.push_back(c);
      }
      build_row(kids, static_cast<int>(indices[k]), sheet);
    }
  }

  template <class Visit, class Enter, class Leave>
  void walk_from(std::size_t i, std::vector<const MatchElement*>& chain, Visit& visit, Enter& enter,
                 Leave& leave) const {
    const Slot& s = slots_[i];
    const std::optional<std::string_view> attr =
        s.owned->style_attribute ? std::optional<std::string_view>(*s.owned->style_attribute) : std::nullopt;
    visit(i, *s.element, qv::style::AncestorChain(chain), attr);
    chain.push_back(s.element);
    enter(*s.element);
    for (const std::size_t c : s.children) walk_from(c, chain, visit, enter, leave);
    leave(*s.element);
    chain.pop_back();
  }

  qv::html::Dom dom_;
  std::deque<Owned> storage_;
  std::vector<std::unique_ptr<std::vector<MatchElement>>> rows_;
  std::vector<Slot> slots_;
  std::vector<std::size_t> roots_;
};

// Inputs, sheet and tree, made once for every benchmark of the program.
struct Inputs {
  std::string html = read_input("cascade_doc.html");
  std::string css = read_input("cascade_sheet.css");
  CompiledStylesheet sheet = qv::style::build_stylesheet(css);
  StyledTree tree{html, sheet};
};

const Inputs& inputs() {
  static const Inputs in;  // benchmark-process cache, built on first use
  return in;
}

void per_element(benchmark::State& state, std::size_t elements) {
  const auto total = static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(elements);
  state.SetItemsProcessed(total);
  state.counters["elements"] = static_cast<double>(elements);
  // Time per element, printed with its unit (e.g. "9.2us").
  state.counters["time_per_element"] = benchmark::Counter(
      static_cast<double>(elements), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BuildStylesheet(benchmark::State& state) {
  const std::string& css = inputs().css;
  std::size_t rules = 0;
  for (auto _ : state) {
    CompiledStylesheet sheet = qv::style::build_stylesheet(css);
    rules = sheet.normal_rules.size() + sheet.important_rules.size();
    benchmark::DoNotOptimize(sheet.normal_rules.data());
  }
  state.counters["compiled_rules"] = static_cast<double>(rules);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(css.size()));
}
BENCHMARK(BM_BuildStylesheet)->Unit(benchmark::kMillisecond);

// The index lookup and the matcher over its candidates, normal and
// important lists, for every element, as the cascade makes them (the
// one-atom filing, the subject table and the ancestor filter, matches put in
// cascade order); no declarations are applied. "candidates_per_element"
// counts the one-atom candidates, "full_candidates_per_element" what
// RuleIndex::candidates lists, "walked_candidates_per_element" the lists
// the cascade walks.
void BM_LookupAndMatch(benchmark::State& state) {
  const Inputs& in = inputs();
  const CompiledStylesheet& sheet = in.sheet;
  std::vector<const CompiledRule*> normal;
  std::vector<const CompiledRule*> important;
  std::size_t matched = 0;
  const auto noop = [](const MatchElement&) {};
  for (auto _ : state) {
    matched = 0;
    in.tree.walk(
        [&](std::size_t, const MatchElement& e, qv::style::AncestorChain chain, std::optional<std::string_view>) {
          qv::style::collect_element_rules(sheet, e, chain, normal, important);
          matched += normal.size() + important.size();
          benchmark::DoNotOptimize(normal.data());
          benchmark::DoNotOptimize(important.data());
        },
        noop, noop);
  }
  per_element(state, in.tree.size());
  std::vector<RuleRef> candidates;
  std::size_t candidate_count = 0;
  std::size_t full = 0;
  std::size_t walked = 0;
  std::size_t lists = 0;
  std::size_t empty_lists = 0;
  std::size_t decided = 0;
  std::size_t checked = 0;
  std::size_t read = 0;
  in.tree.walk(
      [&](std::size_t, const MatchElement& e, qv::style::AncestorChain chain, std::optional<std::string_view>) {
        sheet.normal_index.match_candidates(e, candidates);
        candidate_count += candidates.size();
        sheet.important_index.match_candidates(e, candidates);
        candidate_count += candidates.size();
        full += sheet.normal_index.candidates(e).size() + sheet.important_index.candidates(e).size();
        qv::style::ElementFilters filters(e, chain, nullptr);
        for (const qv::style::RuleIndex* index : {&sheet.normal_index, &sheet.important_index}) {
          index->for_each_match_candidate_list(
              e, filters.attributes(), filters.ancestors(),
              [&](std::span<const qv::style::RuleIndex::Candidate> list) {
                walked += list.size();
                ++lists;
                if (list.empty()) ++empty_lists;
              },
              &filters);
          index->for_each_match_list(
              e, filters.attributes(), filters.ancestors(),
              [&](std::span<const qv::style::RuleIndex::Candidate> list) { read += list.size(); },
              [&](std::span<const std::uint32_t> ranks) { decided += ranks.size(); },
              [&](std::span<const qv::style::RuleIndex::Check> checks) { checked += checks.size(); }, &filters);
        }
      },
      noop, noop);
  // What the cascade's lookup walks: the one-atom candidates less the
  // attribute rules whose first test the element fails, the class rules of
  // other tags, the ancestor and sibling groups whose bit no ancestor or
  // preceding sibling sets, the position groups whose test the element's
  // position fails and, but for the root, the :root rules.
  state.counters["walked_candidates_per_element"] =
      static_cast<double>(walked) / static_cast<double>(in.tree.size());
  // How many lists (and empty lists) the walk visits: each costs a loop
  // entry and exit whatever its length.
  state.counters["walked_lists_per_element"] = static_cast<double>(lists) / static_cast<double>(in.tree.size());
  state.counters["empty_lists_per_element"] =
      static_cast<double>(empty_lists) / static_cast<double>(in.tree.size());
  // Of those, the entries whose list alone decides their match (set by rank
  // unread), those left with a short check, and the entries read.
  state.counters["decided_per_element"] = static_cast<double>(decided) / static_cast<double>(in.tree.size());
  state.counters["checked_per_element"] = static_cast<double>(checked) / static_cast<double>(in.tree.size());
  state.counters["read_entries_per_element"] = static_cast<double>(read) / static_cast<double>(in.tree.size());
  state.counters["candidates_per_element"] =
      static_cast<double>(candidate_count) / static_cast<double>(in.tree.size());
  state.counters["full_candidates_per_element"] = static_cast<double>(full) / static_cast<double>(in.tree.size());
  state.counters["matched_per_element"] = static_cast<double>(matched) / static_cast<double>(in.tree.size());
}
BENCHMARK(BM_LookupAndMatch)->Unit(benchmark::kMillisecond);

// Every element's finished style, parent before child, with the parent's
// style handed down as the story builder does. Styles stand either in one
// vector, moved into their slots, or (kOwned) each on the heap as a
// consumer that owns its styles keeps them, built in place from the returned
// value, so the first form also pays for moving every large style; replacing
// a heap slot frees the previous pass's style, as a consumer frees its own.
template <bool kOwned>
void cascade(benchmark::State& state, bool use_walk) {
  const Inputs& in = inputs();
  const CompiledStylesheet& sheet = in.sheet;
  using Slot = std::conditional_t<kOwned, std::unique_ptr<ComputedStyle>, ComputedStyle>;
  std::vector<Slot> styles(in.tree.size());
  const auto style_at = [&](std::size_t i) -> const ComputedStyle& {
    if constexpr (kOwned) {
      return *styles[i];
    } else {
      return styles[i];
    }
  };
  const ComputedStyle root = sheet.root_style();
  std::uint64_t lookups = 0, hits = 0, filtered = 0;
  for (auto _ : state) {
    std::optional<StyleWalk> walk;
    if (use_walk) walk.emplace(sheet);
    StyleWalk* w = walk ? &*walk : nullptr;
    in.tree.walk(
        [&](std::size_t i, const MatchElement& e, qv::style::AncestorChain chain,
            std::optional<std::string_view> attr) {
          const int p = in.tree.parent_of(i);
          const ComputedStyle& parent = p < 0 ? root : style_at(static_cast<std::size_t>(p));
          if constexpr (kOwned) {
            styles[i].reset(new ComputedStyle(sheet.compute_element_style(e, parent, attr, chain, w)));
          } else {
            styles[i] = sheet.compute_element_style(e, parent, attr, chain, w);
          }
        },
        [&](const MatchElement& e) {
          if (w != nullptr) w->enter(e);
        },
        [&](const MatchElement& e) {
          if (w != nullptr) w->leave(e);
        });
    benchmark::DoNotOptimize(styles.data());
    if (w != nullptr) {
      lookups = w->share_lookups();
      hits = w->share_hits();
      filtered = w->filtered_rules();
    }
  }
  per_element(state, in.tree.size());
  if (use_walk) {
    state.counters["hit_rate"] = lookups == 0 ? 0.0 : static_cast<double>(hits) / static_cast<double>(lookups);
    state.counters["share_lookups"] = static_cast<double>(lookups);
    state.counters["filtered_rules_per_element"] =
        static_cast<double>(filtered) / static_cast<double>(in.tree.size());
  }
}

void BM_Cascade(benchmark::State& state) { cascade<false>(state, false); }
void BM_CascadeWithStyleWalk(benchmark::State& state) { cascade<false>(state, true); }
void BM_CascadeOwned(benchmark::State& state) { cascade<true>(state, false); }
void BM_CascadeOwnedWithStyleWalk(benchmark::State& state) { cascade<true>(state, true); }
BENCHMARK(BM_Cascade)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CascadeWithStyleWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CascadeOwned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CascadeOwnedWithStyleWalk)->Unit(benchmark::kMillisecond);

// With $QV_CASCADE_DUMP set to a path, the program writes every element's
// style dump there (one line each, document order) instead of timing, and
// fails when the dumps made with a StyleWalk differ: the check that a change
// to the cascade kept its output byte for byte.
int write_dumps(const char* path) {
  const Inputs& in = inputs();
  const CompiledStylesheet& sheet = in.sheet;
  const ComputedStyle root = sheet.root_style();
  std::vector<std::string> lines[2];
  for (const bool use_walk : {false, true}) {
    std::vector<ComputedStyle> styles(in.tree.size());
    std::optional<StyleWalk> walk;
    if (use_walk) walk.emplace(sheet);
    StyleWalk* w = walk ? &*walk : nullptr;
    std::vector<std::string>& out = lines[use_walk ? 1 : 0];
    in.tree.walk(
        [&](std::size_t i, const MatchElement& e, qv::style::AncestorChain chain,
            std::optional<std::string_view> attr) {
          const int p = in.tree.parent_of(i);
          const ComputedStyle& parent = p < 0 ? root : styles[static_cast<std::size_t>(p)];
          styles[i] = sheet.compute_element_style(e, parent, attr, chain, w);
          out.push_back(styles[i].dump_json());
        },
        [&](const MatchElement& e) {
          if (w != nullptr) w->enter(e);
        },
        [&](const MatchElement& e) {
          if (w != nullptr) w->leave(e);
        });
  }
  std::ofstream file(path, std::ios::binary);
  for (const std::string& line : lines[0]) file << line << '\n';
  if (!file) return 2;
  return lines[0] == lines[1] ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* dump = std::getenv("QV_CASCADE_DUMP"); dump != nullptr && *dump != '\0') return write_dumps(dump);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
