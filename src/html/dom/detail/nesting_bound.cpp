#include "html/dom/detail/nesting_bound.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace qv::html::detail {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_tag_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

template <std::size_t N>
bool in_set(std::string_view name, const std::array<std::string_view, N>& set) {
  return std::find(set.begin(), set.end(), name) != set.end();
}

// Elements that never hold content.
constexpr std::array<std::string_view, 17> kVoid = {
    "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr",
    "image", "img", "input", "keygen", "link", "meta", "param", "source"};
constexpr std::array<std::string_view, 2> kVoidMore = {"track", "wbr"};
// Elements whose end tag may be left out: the tree builder closes them when a
// sibling opens, so they do not nest on their own.
constexpr std::array<std::string_view, 19> kOptionalEnd = {
    "html", "head", "body", "li", "dt", "dd", "p", "rt", "rp", "rb", "rtc",
    "optgroup", "option", "colgroup", "caption", "thead", "tbody", "tfoot", "tr"};
constexpr std::array<std::string_view, 2> kOptionalEndMore = {"td", "th"};
// Elements whose content is text up to their own end tag.
constexpr std::array<std::string_view, 9> kRawText = {
    "script", "style", "xmp", "iframe", "noembed", "noframes", "noscript", "textarea", "title"};
// A new one of these takes an open one of the same name off the stack of
// open elements; what was opened inside it stays open.
constexpr std::array<std::string_view, 2> kReopenedFormatting = {"a", "nobr"};
constexpr std::array<std::string_view, 6> kHeadings = {"h1", "h2", "h3", "h4", "h5", "h6"};

bool is_void(std::string_view n) { return in_set(n, kVoid) || in_set(n, kVoidMore); }
bool is_optional_end(std::string_view n) {
  return in_set(n, kOptionalEnd) || in_set(n, kOptionalEndMore);
}

struct OpenEntry {
  std::string name;
  bool dropped = false;
};

class Scanner {
 public:
  Scanner(std::string_view html, std::uint32_t max_depth, std::uint32_t max_attributes)
      : in_(html), max_depth_(max_depth), max_attributes_(max_attributes) {}

  std::optional<BoundedText> run() {
    std::size_t i = 0;
    while (i < in_.size()) {
      const std::size_t lt = in_.find('<', i);
      if (lt == std::string_view::npos) break;
      i = tag_at(lt);
    }
    if (dropped_ == 0 && dropped_attributes_ == 0) return std::nullopt;
    out_.append(in_.substr(copied_));
    return BoundedText{std::move(out_), dropped_, dropped_attributes_};
  }

 private:
  // Handles whatever starts at `lt` (a '<') and returns where scanning goes on.
  std::size_t tag_at(std::size_t lt) {
    const std::size_t n = in_.size();
    if (lt + 1 >= n) return n;
    const char c = in_[lt + 1];
    if (c == '!') {
      if (in_.substr(lt, 4) == "<!--") {
        const std::size_t end = in_.find("-->", lt + 4);
        return end == std::string_view::npos ? n : end + 3;
      }
      return skip_to_gt(lt + 2);
    }
    if (c == '?') return skip_to_gt(lt + 2);
    if (c == '/') {
      if (lt + 2 < n && is_ascii_alpha(in_[lt + 2])) return end_tag(lt);
      return skip_to_gt(lt + 2);
    }
    if (is_ascii_alpha(c)) return start_tag(lt);
    return lt + 1;
  }

  std::size_t skip_to_gt(std::size_t from) const {
    const std::size_t gt = in_.find('>', from);
    return gt == std::string_view::npos ? in_.size() : gt + 1;
  }

  std::size_t read_name(std::size_t from, std::string& name) const {
    std::size_t j = from;
    while (j < in_.size() && !is_tag_space(in_[j]) && in_[j] != '/' && in_[j] != '>') {
      name.push_back(ascii_lower(in_[j]));
      ++j;
    }
    return j;
  }

  // Where the attributes of a start or end tag end, as the HTML tokenizer
  // reads them: the closing '>' and whether a "/>" closed the tag, and the
  // text of the attributes past the cap, to be cut.
  struct TagEnd {
    std::size_t end = 0;  // past the '>' (or the end of the text)
    bool self_closing = false;
    std::size_t cut_from = 0;  // [cut_from, cut_to): attributes past the cap
    std::size_t cut_to = 0;
    std::size_t cut_count = 0;
  };

  TagEnd scan_attributes(std::size_t from) const {
    const std::size_t n = in_.size();
    TagEnd t;
    std::size_t count = 0;
    std::size_t j = from;
    const auto close_at = [&](std::size_t gt) {
      t.end = gt + 1;
      if (t.cut_count > 0) t.cut_to = gt > t.cut_from && in_[gt - 1] == '/' && t.self_closing ? gt - 1 : gt;
      return t;
    };
    while (true) {
      // Before an attribute name.
      while (j < n && (is_tag_space(in_[j]) || in_[j] == '/')) {
        if (in_[j] == '/' && j + 1 < n && in_[j + 1] == '>') {
          t.self_closing = true;
          return close_at(j + 1);
        }
        ++j;
      }
      if (j >= n) break;
      if (in_[j] == '>') return close_at(j);
      if (++count == max_attributes_ + 1) t.cut_from = j;
      if (count > max_attributes_) ++t.cut_count;
      ++j;  // a '=' here is part of the name
      while (j < n && !is_tag_space(in_[j]) && in_[j] != '/' && in_[j] != '>' && in_[j] != '=') ++j;
      while (j < n && is_tag_space(in_[j])) ++j;
      if (j < n && in_[j] == '=') {
        ++j;
        while (j < n && is_tag_space(in_[j])) ++j;
        if (j < n && (in_[j] == '"' || in_[j] == '\'')) {
          const std::size_t quote = in_.find(in_[j], j + 1);
          if (quote == std::string_view::npos) break;
          j = quote + 1;
        } else {
          while (j < n && !is_tag_space(in_[j]) && in_[j] != '>') ++j;
        }
      }
    }
    // A tag the text ends in: the parser drops it, but reads its attributes
    // first, so the cut reaches the end.
    t.end = n;
    if (t.cut_count > 0) t.cut_to = n;
    return t;
  }

  // Cuts the attributes past the cap of a tag that stays.
  void cut_attributes(const TagEnd& t) {
    if (t.cut_count == 0) return;
    remove(t.cut_from, t.cut_to);
    dropped_attributes_ += t.cut_count;
  }

  std::size_t depth() const { return counted_depth_; }

  void push(std::string name, bool dropped) {
    ++open_count_[name];
    if (!dropped) ++counted_depth_;
    if (name == "svg" || name == "math") ++foreign_;
    open_.push_back(OpenEntry{std::move(name), dropped});
  }

  void pop_one() {
    OpenEntry& top = open_.back();
    auto it = open_count_.find(top.name);
    if (it != open_count_.end() && --it->second == 0) open_count_.erase(it);
    if (!top.dropped) --counted_depth_;
    if (top.name == "svg" || top.name == "math") --foreign_;
    open_.pop_back();
  }

  // Pops up to and including the nearest open element of that name; returns
  // whether that element had been dropped, or nothing when none is open.
  std::optional<bool> close(const std::string& name) {
    if (open_count_.find(name) == open_count_.end()) return std::nullopt;
    while (!open_.empty()) {
      const bool match = open_.back().name == name;
      const bool dropped = open_.back().dropped;
      pop_one();
      if (match) return dropped;
    }
    return std::nullopt;
  }

  // Takes the nearest open element of that name out of the stack, leaving
  // the elements above it open.
  void remove_nearest(const std::string& name) {
    if (open_count_.find(name) == open_count_.end()) return;
    for (std::size_t i = open_.size(); i-- > 0;) {
      if (open_[i].name != name) continue;
      auto it = open_count_.find(name);
      if (--it->second == 0) open_count_.erase(it);
      if (!open_[i].dropped) --counted_depth_;
      open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }

  void remove(std::size_t from, std::size_t to) {
    out_.append(in_.substr(copied_, from - copied_));
    copied_ = to;
  }

  std::size_t start_tag(std::size_t lt) {
    std::string name;
    const std::size_t after_name = read_name(lt + 1, name);
    const TagEnd tag = scan_attributes(after_name);
    const std::size_t end = tag.end;
    const bool in_foreign = foreign_ > 0;
    const bool opens = !(is_void(name) || (in_foreign && tag.self_closing));
    if (!opens || is_optional_end(name)) {
      cut_attributes(tag);
      return end;
    }
    if (!in_foreign) {
      if (in_set(name, kReopenedFormatting)) remove_nearest(name);
      if (name == "button") close(name);
      if (in_set(name, kHeadings) && !open_.empty() && in_set(open_.back().name, kHeadings)) {
        pop_one();
      }
    }
    const bool raw = !in_foreign && in_set(name, kRawText);
    const bool drop = depth() >= max_depth_;
    if (raw) {
      const std::size_t after = skip_raw_text(end, name);
      if (drop) {
        ++dropped_;
        remove(lt, after);
      } else {
        cut_attributes(tag);
      }
      return after;
    }
    if (name == "plaintext" && !in_foreign) {
      cut_attributes(tag);
      return in_.size();
    }
    if (drop) {
      ++dropped_;
      remove(lt, end);
    } else {
      cut_attributes(tag);
    }
    push(std::move(name), drop);
    return end;
  }

  // Past the raw text of `name` and its end tag.
  std::size_t skip_raw_text(std::size_t from, std::string_view name) const {
    const std::size_t n = in_.size();
    std::size_t j = from;
    while (true) {
      const std::size_t lt = in_.find("</", j);
      if (lt == std::string_view::npos) return n;
      std::size_t k = lt + 2;
      std::size_t m = 0;
      while (m < name.size() && k < n && ascii_lower(in_[k]) == name[m]) ++k, ++m;
      if (m == name.size() && (k == n || is_tag_space(in_[k]) || in_[k] == '/' || in_[k] == '>')) {
        return skip_to_gt(k);
      }
      j = lt + 2;
    }
  }

  std::size_t end_tag(std::size_t lt) {
    std::string name;
    const std::size_t after_name = read_name(lt + 2, name);
    const TagEnd tag = scan_attributes(after_name);
    const std::size_t end = tag.end;
    const std::optional<bool> dropped = close(name);
    if (dropped.value_or(false)) {
      remove(lt, end);
    } else {
      cut_attributes(tag);
    }
    return end;
  }

  std::string_view in_;
  std::uint32_t max_depth_;
  std::uint32_t max_attributes_;
  std::vector<OpenEntry> open_;
  std::map<std::string, std::size_t, std::less<>> open_count_;
  std::size_t counted_depth_ = 0;
  std::size_t foreign_ = 0;
  std::size_t dropped_ = 0;
  std::size_t dropped_attributes_ = 0;
  std::string out_;
  std::size_t copied_ = 0;
};

}  // namespace

std::optional<BoundedText> bound_nesting(std::string_view html, std::uint32_t max_depth,
                                         std::uint32_t max_attributes) {
  return Scanner(html, max_depth, max_attributes).run();
}

}  // namespace qv::html::detail
