/*
 * Document turns a DOM into rows of MatchElement whose text fields are views, so it also owns the
 * strings, rows and slots behind them and keeps their addresses stable. build_row fills that
 * storage recursively, and style_subtree later follows the recorded child indices, carrying the
 * ancestor chain and the optional walk in step. LogFile hands its log to a build and afterwards
 * reads the file back from where the previous read ended. ua_sheet_shape uses both a log and an
 * empty author sheet to measure what the built-in rules contribute.
 */
#pragma once
// Fixtures of the stylesheet and cascade tests: a debug log in a temporary
// file whose records and counters a test reads back, and a document parsed
// by the HTML layer, bound to a compiled stylesheet and styled top down
// (with or without a StyleWalk).

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "diag/diag_log.h"
#include "diag/perf.h"
#include "html/dom/dom.h"
#include "style/cascade/match_element.h"
#include "style/cascade/style_walk.h"
#include "style/cascade/stylesheet.h"
#include "style/record/computed_style.h"

namespace qv::style::testing {

class LogFile {
 public:
  LogFile() {
    // The process id separates test processes running side by side, and the counter separates the
    // logs within one process.
    static std::atomic<int> serial{0};
    path_ = std::filesystem::temp_directory_path() /
            ("qv_style_stylesheet_" + std::to_string(::getpid()) + "_" + std::to_string(serial++) + ".log");
    auto opened = diag::open_debug_log(path_);
    // If the file cannot be opened, the log stays default-constructed and take() finds no text to
    // return.
    if (opened) log_ = *opened;
  }
  ~LogFile() {
    // Gives up this object's log before the file is removed. The error_code overload below keeps
    // remove() from throwing inside a destructor.
    log_ = diag::DiagLog{};
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  // A copy would remove the same file a second time and keep its own read offset.
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  const diag::DiagLog& log() const { return log_; }

  // The records written since the last call, in order, without the summary
  // records; the counters are drained into `counts()`.
  std::vector<std::string> take() {
    // Written before the file is read, so the counters arrive as a summary record in the same
    // pass.
    diag::write_debug_summary(log_, diag::DiagLog{}, "test");
    std::ifstream in(path_);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::vector<std::string> lines;
    std::size_t pos = offset_;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      // A last line without a newline runs to the end of the text; pos then lands past the end and
      // the loop stops.
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(pos, end - pos);
      pos = end + 1;
      if (line.rfind("{\"type\":\"debug.summary\"", 0) == 0) {
        const std::size_t c = line.find("\"counts\":");
        // The key with its colon is 9 characters, so the object starts at c + 9 and runs through
        // the first closing brace. For "counts":{} with c = 0 the brace is at 10 and the length is
        // 10 - 0 - 8 = 2, giving "{}". The object must be flat, as a nested brace would end it
        // early.
        counts_ = c == std::string::npos ? std::string() : line.substr(c + 9, line.find('}', c) - c - 8);
      } else {
        lines.push_back(std::move(line));
      }
    }
    offset_ = text.size();
    return lines;
  }
  // The counts object of the last take() ("{}" when nothing was counted).
  const std::string& counts() const { return counts_; }

 private:
  std::filesystem::path path_;
  diag::DiagLog log_;
  std::size_t offset_ = 0;
  std::string counts_;
};

// Lines of `lines` whose "type" is `type`.
inline std::vector<std::string> of_type(const std::vector<std::string>& lines, std::string_view type) {
  std::vector<std::string> out;
  // Matches at the start of the line, so the type has to be the first field of the record.
  const std::string prefix = "{\"type\":\"" + std::string(type) + "\"";
  for (const std::string& l : lines) {
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  }
  return out;
}

// What the user-agent sheet puts ahead of the author's rules, read from the
// sheet itself, so that a rule added to it changes no count in the tests:
// its rules (one source-order number each), its selector pieces (one
// compiled rule and one trace record each) and the css.custom records its
// declarations trace.
struct UaSheetShape {
  std::size_t rules = 0;
  std::size_t pieces = 0;
  std::size_t customs = 0;
};

inline UaSheetShape ua_sheet_shape() {
  LogFile log;
  const CompiledStylesheet sheet = build_stylesheet("", log.log());
  UaSheetShape shape;
  shape.pieces = sheet.normal_rules.size();
  // Source-order numbers start at 0 and rise along the list, so the last number plus one is the
  // count of rules.
  if (!sheet.normal_rules.empty()) shape.rules = sheet.normal_rules.back().source_order + 1;
  shape.customs = of_type(log.take(), "css.custom").size();
  return shape;
}

// A parsed document bound to a stylesheet. Elements are numbered in
// document order; `style_all` styles them top down.
class Document {
 public:
  // The sheet is held by reference and must outlive the document.
  Document(std::string_view html, const CompiledStylesheet& sheet) : sheet_(sheet), dom_(html::Dom::parse(html)) {
    roots_ = std::make_unique<std::vector<MatchElement>>();
    std::vector<html::NodeId> top;
    for (html::NodeId c = dom_.node(dom_.document()).first_child; c != html::kNoNode; c = dom_.node(c).next_sibling) {
      if (dom_.is_element(c)) top.push_back(c);
    }
    build_row(top, *roots_, -1);
  }
  // Slots and views point into this object's own storage, so a copy would refer to the original's
  // strings.
  Document(const Document&) = delete;

  struct Styled {
    std::string path;    // tag#id.class steps joined by " > "
    std::string dump;    // ComputedStyle::dump_json
    ComputedStyle style;
  };

  // Styles every element, parent before child; `walk` optional.
  std::vector<Styled> style_all(bool use_walk) const {
    // Sized up front: style_subtree writes by element index and passes a reference to an entry's
    // style down as the parent style, which a growing vector would invalidate.
    std::vector<Styled> out(elements_.size());
    const ComputedStyle root = sheet_.root_style();
    // Created per call, so concurrent calls on one document do not share a walk.
    std::optional<StyleWalk> walk;
    if (use_walk) walk.emplace(sheet_);
    std::vector<const MatchElement*> chain;
    for (std::size_t i = 0; i < roots_->size(); ++i) {
      style_subtree(root_index_[i], root, chain, walk ? &*walk : nullptr, out);
    }
    return out;
  }

  std::size_t size() const { return elements_.size(); }
  const MatchElement& element(std::size_t i) const { return *elements_[i].element; }
  // The first element with that id.
  std::size_t index_of(std::string_view id) const {
    for (std::size_t i = 0; i < elements_.size(); ++i) {
      if (elements_[i].element->id && *elements_[i].element->id == id) return i;
    }
    return static_cast<std::size_t>(-1);
  }
  // Each parent goes in at the front, which gives the outermost ancestor first, the same order in
  // which style_subtree builds its chain.
  std::vector<const MatchElement*> ancestors(std::size_t i) const {
    std::vector<const MatchElement*> chain;
    for (int p = elements_[i].parent; p >= 0; p = elements_[static_cast<std::size_t>(p)].parent) {
      chain.insert(chain.begin(), elements_[static_cast<std::size_t>(p)].element);
    }
    return chain;
  }

 private:
  struct Owned {
    std::string tag;
    std::string id;
    std::vector<std::string> classes;
    std::vector<std::string> attribute_names;
    std::vector<AttributeView> attributes;
    std::optional<std::string> style_attribute;
  };
  struct Slot {
    MatchElement* element = nullptr;
    int parent = -1;
    std::vector<std::size_t> children;
    const Owned* owned = nullptr;
  };

  // Numbers a whole row of siblings before going down into their children: for siblings A and B
  // where A has a child C, the order is A, B, C. A parent of -1 marks the top row.
  void build_row(const std::vector<html::NodeId>& nodes, std::vector<MatchElement>& row, int parent) {
    // Set to its final size once, since slots and the preceding_siblings spans keep addresses into
    // the row.
    row.resize(nodes.size());
    std::vector<std::size_t> indices;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      const html::NodeId n = nodes[k];
      Owned& o = storage_.emplace_back();
      o.tag = std::string(dom_.local_name(n));
      for (const html::Attribute& a : dom_.node(n).attributes) {
        if (!a.namespace_uri.empty()) continue;
        o.attribute_names.emplace_back(a.name);
      }
      // A second loop on purpose: the attribute views refer to strings in attribute_names, and
      // appending more names could move those strings.
      for (std::size_t j = 0; j < o.attribute_names.size(); ++j) {
        const std::string& name = o.attribute_names[j];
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
      // An empty id attribute counts as having no id.
      if (!o.id.empty()) e.id = o.id;
      e.classes = o.classes;
      e.attributes = o.attributes;
      e.position = k + 1;
      e.sibling_count = nodes.size();
      e.type_position = 1;
      // Counts earlier siblings with the same tag, starting from 1: in the row h2, p, p the last
      // element gets 2.
      for (std::size_t j = 0; j < k; ++j) {
        if (row[j].tag == e.tag) ++e.type_position;
      }
      e.preceding_siblings = std::span<const MatchElement>(row.data(), k);
      e.is_root = parent < 0 && o.tag == "html";
      e.bind(sheet_.names);
      const std::size_t index = elements_.size();
      elements_.push_back({&e, parent, {}, &o});
      if (parent < 0) {
        root_index_.push_back(index);
      } else {
        elements_[static_cast<std::size_t>(parent)].children.push_back(index);
      }
      indices.push_back(index);
    }
    // Needs the tags of the whole row, so it cannot be part of the loop that fills it.
    for (MatchElement& e : row) {
      e.type_count = static_cast<std::uint64_t>(
          std::count_if(row.begin(), row.end(), [&](const MatchElement& o) { return o.tag == e.tag; }));
    }
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      std::vector<html::NodeId> kids;
      for (html::NodeId c = dom_.node(nodes[k]).first_child; c != html::kNoNode; c = dom_.node(c).next_sibling) {
        if (dom_.is_element(c)) kids.push_back(c);
      }
      // The reference survives the recursion although rows_ keeps growing, because only the
      // pointers move and the vectors they own stay where they are.
      std::vector<MatchElement>& child_row = *rows_.emplace_back(std::make_unique<std::vector<MatchElement>>());
      build_row(kids, child_row, static_cast<int>(indices[k]));
    }
  }

  void style_subtree(std::size_t i, const ComputedStyle& parent, std::vector<const MatchElement*>& chain,
                     StyleWalk* walk, std::vector<Styled>& out) const {
    const Slot& slot = elements_[i];
    const std::optional<std::string_view> attr =
        slot.owned->style_attribute ? std::optional<std::string_view>(*slot.owned->style_attribute) : std::nullopt;
    Styled& s = out[i];
    s.style = sheet_.compute_element_style(*slot.element, parent, attr, chain, walk);
    s.dump = s.style.dump_json();
    for (const MatchElement* a : chain) {
      // Ancestors contribute their tags alone; just the element itself adds its id, as in "html >
      // body > p#p".
      s.path += std::string(a->tag) + " > ";
    }
    s.path += std::string(slot.element->tag) + (slot.element->id ? "#" + std::string(*slot.element->id) : "");
    // Pushed and entered after the element's own style is computed and undone in reverse after its
    // children, so siblings see the same chain and walk depth.
    chain.push_back(slot.element);
    if (walk != nullptr) walk->enter(*slot.element);
    for (const std::size_t c : slot.children) style_subtree(c, s.style, chain, walk, out);
    if (walk != nullptr) walk->leave(*slot.element);
    chain.pop_back();
  }

  const CompiledStylesheet& sheet_;
  html::Dom dom_;
  // A deque because appending leaves existing entries in place, and the elements view the strings
  // inside them.
  std::deque<Owned> storage_;
  std::unique_ptr<std::vector<MatchElement>> roots_;
  std::vector<std::unique_ptr<std::vector<MatchElement>>> rows_;
  std::vector<Slot> elements_;
  std::vector<std::size_t> root_index_;
};

}  // namespace qv::style::testing
