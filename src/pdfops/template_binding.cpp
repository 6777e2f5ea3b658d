/*
 * Picks one template id for each page from the metadata commands the page carries. Two separate
 * passes collect each page's template name and its switched-on features, and the resolver joins
 * the two results by page index. Feature bindings win over the page's template name, which wins
 * over the default id. The first page with conflicting features or no match ends the call with an
 * error, so a caller gets bindings for all pages or none.
 */
#include "pdfops/template_binding.h"

#include <array>
#include <cstdio>

#include "util/utf8.h"

namespace qv::pdfops {

namespace {

constexpr std::string_view kPageTemplateKey = "qv.page_template";

// Ignores surrounding white space and ASCII case, so " Yes " counts as on; an empty value or "2"
// counts as off.
bool is_truthy(std::string_view value) {
  std::string v(util::trim_unicode_white_space(value));
  for (char& c : v) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return v == "1" || v == "on" || v == "yes" || v == "true";
}

// Controls, separators other than the blank, and the invisible format
// characters are written as escapes so that a message shows every byte.
bool prints(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  if (c != 0x20 && util::is_unicode_white_space(c)) return false;
  if (c == 0xAD || c == 0x61C || c == 0x180E || c == 0xFEFF) return false;
  if ((c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
      (c >= 0x2066 && c <= 0x206F) || (c >= 0xFFF9 && c <= 0xFFFB)) {
    return false;
  }
  return true;
}

// Items appear in the range's own order, each escaped by debug_quoted; an empty range gives just
// the two brackets.
template <typename Range>
std::string quoted_list(const Range& items, char open, char close) {
  std::string out(1, open);
  bool first = true;
  for (const std::string& s : items) {
    if (!first) out += ", ";
    first = false;
    out += debug_quoted(s);
  }
  out += close;
  return out;
}

}  // namespace

std::string_view template_binding_source_name(TemplateBindingSource source) {
  static constexpr std::array<std::string_view, 3> kNames = {"feature", "page_template", "default"};
  // The names must stay in the order of the enum's numeric values. The modulo keeps an
  // out-of-range value inside the array: 3 would give "feature".
  return kNames[static_cast<std::size_t>(source) % kNames.size()];
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    const util::Utf8Char c = util::decode_utf8(text, pos);
    switch (c.code) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (prints(c.code)) {
          util::append_utf8(out, c.code);
        } else {
          // The longest escape fits: three characters of opening, eight hex digits, the closing
          // brace and the terminator make 13 bytes.
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c.code));
          out += buf;
        }
    }
    pos += c.length;
  }
  out += '"';
  return out;
}

// Returns one entry per page, empty where no name is found, so that index i still refers to
// pages[i].
std::vector<std::optional<std::string>> page_template_names(const std::vector<canvas::Page>& pages) {
  std::vector<std::optional<std::string>> out;
  out.reserve(pages.size());
  for (const canvas::Page& page : pages) {
    std::optional<std::string> name;
    for (const canvas::Command& c : page.commands) {
      const auto* meta = c.get_if<canvas::cmd::Meta>();
      if (meta == nullptr || meta->key != kPageTemplateKey) continue;
      // A blank value does not end the search: a later command on the page can still supply the
      // name.
      if (util::trim_unicode_white_space(meta->value).empty()) continue;
      // The value is kept untrimmed, so the later lookup sees any blanks around it.
      name = meta->value;
      break;
    }
    out.push_back(std::move(name));
  }
  return out;
}

std::vector<std::set<std::string>> page_feature_sets(const std::vector<canvas::Page>& pages,
                                                     std::string_view feature_prefix) {
  std::vector<std::set<std::string>> out;
  out.reserve(pages.size());
  for (const canvas::Page& page : pages) {
    std::set<std::string> features;
    for (const canvas::Command& c : page.commands) {
      const auto* meta = c.get_if<canvas::cmd::Meta>();
      if (meta == nullptr || !std::string_view(meta->key).starts_with(feature_prefix)) continue;
      const std::string_view name =
          util::trim_unicode_white_space(std::string_view(meta->key).substr(feature_prefix.size()));
      // Commands only add features: an "off" after an "on" for the same name does not take it out
      // again.
      if (name.empty() || !is_truthy(meta->value)) continue;
      features.emplace(name);
    }
    out.push_back(std::move(features));
  }
  return out;
}

util::Result<std::vector<TemplateBinding>, engine::EngineError> resolve_page_template_bindings(
    const std::vector<canvas::Page>& pages, const TemplateBindingSpec& spec) {
  const auto names = page_template_names(pages);
  const auto features = page_feature_sets(pages, spec.feature_prefix);
  std::vector<TemplateBinding> out;
  out.reserve(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    TemplateBinding b;
    b.page_index = i;
    b.page_template_name = names[i];
    // Conflicts are judged by distinct ids, not by features. If a and b both map to t1, ids holds
    // one entry and both are reported as hits; if b maps to t2, the page is ambiguous.
    std::vector<std::string> bound;
    std::set<std::string> ids;
    for (const std::string& f : features[i]) {
      auto it = spec.by_feature.find(f);
      // A feature without a binding is ignored, so the page can still fall back to its name or the
      // default.
      if (it == spec.by_feature.end()) continue;
      bound.push_back(f);
      ids.insert(it->second);
    }
    if (ids.size() > 1) {
      return util::unexpected(engine::EngineError::invalid_config(
          "ambiguous feature bindings on page " + std::to_string(i + 1) + ": features=" +
          quoted_list(bound, '[', ']') + " template_ids=" + quoted_list(ids, '{', '}')));
    }
    if (ids.size() == 1) {
      b.template_id = *ids.begin();
      b.feature_hits = std::move(bound);
      b.source = TemplateBindingSource::Feature;
    } else if (auto it = names[i] ? spec.by_page_template.find(*names[i]) : spec.by_page_template.end();
               it != spec.by_page_template.end()) {
      b.template_id = it->second;
      b.source = TemplateBindingSource::PageTemplate;
    } else if (spec.default_template_id) {
      b.template_id = *spec.default_template_id;
      b.source = TemplateBindingSource::Default;
    } else {
      // A name that matched no binding is shown here too, which tells it apart from a page without
      // a name.
      return util::unexpected(engine::EngineError::invalid_config(
          "no template binding for page " + std::to_string(i + 1) + " (template_name=" +
          (names[i] ? "Some(" + debug_quoted(*names[i]) + ")" : std::string("None")) + ")"));
    }
    out.push_back(std::move(b));
  }
  return out;
}

}  // namespace qv::pdfops
