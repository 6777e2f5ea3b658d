/*
 * Turns HTML text into the counts, strings and lists of DomFacts that the accessibility rules work
 * from. Parsing yields a DOM, a DocumentIndex lays it out by position, and a Collector walks the
 * elements to count and record. What depends on the whole document, such as whether an id exists
 * or a label points at a control, is only noted in the walk and settled afterwards. Tables,
 * figures and description lists follow as separate passes over the same index. The value checks at
 * the end decide what counts as a language tag, a true state or an invalid one.
 */
#include "a11y/dom_facts.h"

#include <array>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "a11y/detail/document_index.h"
#include "a11y/text.h"
#include "html/dom/dom.h"

namespace qv::a11y {
namespace {

using detail::DocumentIndex;

constexpr std::array<std::string_view, 6> kGenericLinkTexts{
    "here", "more", "more...", "read more", "click here", "learn more"};
// The longest generic text has this many characters that are not spaces; a
// link with more visible characters cannot be generic.
constexpr std::size_t kGenericLinkVisibleMax = 9;

struct NativeRole {
  std::string_view tag;
  std::string_view role;
};
// "a" is a link only with a non-blank "href"; handled in `native_role`.
constexpr std::array<NativeRole, 10> kNativeRoles{{
    {"ul", "list"},
    {"ol", "list"},
    {"li", "listitem"},
    {"nav", "navigation"},
    {"img", "img"},
    {"main", "main"},
    {"form", "form"},
    {"aside", "complementary"},
    {"table", "table"},
    {"button", "button"},
}};

// A native attribute and the ARIA one that says the same; the pair is redundant on an element when
// the first is present and the second has a true value.
struct StateRow {
  std::string_view native_attribute;
  std::string_view aria_attribute;
};
constexpr std::array<StateRow, 3> kStatesOfEveryElement{{
    {"disabled", "aria-disabled"},
    {"required", "aria-required"},
    {"readonly", "aria-readonly"},
}};
constexpr StateRow kCheckedState{"checked", "aria-checked"};
constexpr StateRow kSelectedState{"selected", "aria-selected"};

// What the walk saw of one form control. It is judged after the walk, because the label or the ids
// it names may come later in the document.
struct FormControlFacts {
  std::string id;
  std::string aria_describedby;
  std::string aria_errormessage;
  bool inside_label = false;
  bool has_aria_label = false;
  bool has_aria_labelledby = false;
  bool aria_invalid = false;
};

bool is_heading(std::string_view tag) {
  return tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6';
}

bool has_href(const DocumentIndex& index, std::size_t pos) {
  const auto href = index.attribute(pos, "href");
  return href && !is_blank(*href);
}

// "input" without "type", or with a type other than "hidden".
bool is_visible_input(const DocumentIndex& index, std::size_t pos) {
  const auto type = index.attribute(pos, "type");
  return !type || !ascii_iequals(trim(*type), "hidden");
}

std::string_view native_role(const DocumentIndex& index, std::size_t pos, std::string_view tag) {
  if (tag == "a") return has_href(index, pos) ? "link" : "";
  for (const NativeRole& row : kNativeRoles) {
    if (row.tag == tag) return row.role;
  }
  return "";
}

// Elements accepted here are left out of the click handler counts, so an "a" without an "href" is
// treated there like a "div".
bool is_natively_interactive(const DocumentIndex& index, std::size_t pos, std::string_view tag) {
  if (tag == "a") return has_href(index, pos);
  if (tag == "input") return is_visible_input(index, pos);
  return tag == "button" || tag == "select" || tag == "summary" || tag == "textarea";
}

// A signed 32-bit decimal: optional sign, at least one ASCII digit, nothing
// else.
std::optional<std::int32_t> parse_tabindex(std::string_view value) {
  value = trim(value);
  bool negative = false;
  if (!value.empty() && (value[0] == '+' || value[0] == '-')) {
    negative = value[0] == '-';
    value.remove_prefix(1);
  }
  if (value.empty()) return std::nullopt;
  // The negative range reaches one further: "-2147483648" parses, while "2147483648" gives
  // nothing.
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t magnitude = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    // Checking after each digit keeps `magnitude` at or below 2^31 before the next multiplication,
    // so a long run of digits cannot overflow 64 bits.
    if (magnitude > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// The link text (white-space tokens, one space, ASCII lower case) when it is
// short enough to be one of the generic texts; nothing otherwise.
std::optional<std::string> short_link_text(const DocumentIndex& index, std::size_t pos) {
  // The count is a subtraction of stored totals, so a long link is turned away before its text is
  // copied and normalized.
  if (index.visible_chars(pos) > kGenericLinkVisibleMax) return std::nullopt;
  return ascii_lower(normalize_whitespace(index.text_content(pos)));
}

// Fills one DomFacts from one index. Call `run` once: the counters are added to, and
// `resolve_references` moves its candidates away.
class Collector {
 public:
  Collector(const DocumentIndex& index, DomFacts& facts) : index_(index), facts_(facts) {}

  void run() {
    find_firsts();
    const std::size_t n = index_.size();
    inside_label_.assign(n, 0);
    for (std::size_t pos = 1; pos < n; ++pos) {
      const std::size_t parent = index_.parent(pos);
      // A parent comes before its children in document order, so its flag is already set. The flag
      // passes down: with a "span" in a "label" and an "input" in the "span", the input is inside
      // the label, while the label does not count as inside itself.
      if (parent < n) inside_label_[pos] = inside_label_[parent] || index_.tag(parent) == "label";
      if (index_.is_element(pos)) walk_element(pos);
    }
    // These need the ids, label targets and controls of the whole walk; run earlier, a reference
    // to an id further down would be reported missing.
    resolve_references();
    resolve_form_controls();
    collect_tables();
    detail::figure_pass(index_, facts_);
    detail::description_list_scan(index_, facts_);
    facts_.has_stylesheet_link = !facts_.stylesheet_hrefs.empty();
    facts_.figure_alt_length_budget = kFigureAltLengthBudget;
    facts_.figure_caption_redundancy_threshold = kFigureCaptionRedundancyThreshold;
  }

 private:
  // html_lang, title, body_text: each from the first element of its tag.
  void find_firsts() {
    // The first element of a tag settles its fact even when it offers nothing: after an "html"
    // without "lang", a later "html" with one is ignored.
    bool html_seen = false;
    bool title_seen = false;
    bool body_seen = false;
    for (std::size_t pos = 1; pos < index_.size(); ++pos) {
      const std::string_view tag = index_.tag(pos);
      if (tag == "html" && !html_seen) {
        html_seen = true;
        if (const auto lang = index_.attribute(pos, "lang"); lang && !is_blank(*lang)) {
          facts_.html_lang = std::string(trim(*lang));
        }
      } else if (tag == "title" && !title_seen) {
        title_seen = true;
        facts_.title = std::string(trim(index_.text_content(pos)));
      } else if (tag == "body" && !body_seen) {
        body_seen = true;
        facts_.body_text = normalize_whitespace(index_.text_content(pos));
      } else if (tag == "main") {
        ++facts_.main_count;
      }
    }
  }

  void walk_element(std::size_t pos) {
    const std::string_view tag = index_.tag(pos);
    count_tags(tag);
    count_event_handlers(pos);
    record_id(pos);
    record_references(pos);
    if (index_.attribute(pos, "data-qv-a11y-signature-status")) ++facts_.signature_semantic_count;
    if (const auto label = index_.attribute(pos, "aria-label"); label && is_blank(*label)) {
      ++facts_.empty_aria_label_count;
    }
    count_tabindex(pos);
    count_part_lang(pos, tag);
    count_refresh_and_autoplay(pos, tag);
    const std::string role = detail::role_value(index_, pos);
    count_redundant_role(pos, tag, role);
    count_redundant_states(pos, tag);
    count_click_handlers(pos, tag);
    if (role == "region" && !detail::has_aria_name(index_, pos)) ++facts_.unlabeled_region_count;
    if (tag == "img" || tag == "svg") count_image(pos);
    if (tag == "a" && has_href(index_, pos)) count_link(pos);
    record_label_or_control(pos, tag);
    record_stylesheet(pos);
    if (is_heading(tag) && index_.text_blank(pos)) ++facts_.empty_heading_count;
    if (tag == "label" && index_.text_blank(pos)) ++facts_.empty_label_count;
  }

  void count_tags(std::string_view tag) {
    if (tag == "script") ++facts_.script_element_count;
    if (tag == "embed" || tag == "frame" || tag == "iframe" || tag == "object") {
      ++facts_.embedded_active_content_count;
    }
    if (tag == "blink" || tag == "marquee") ++facts_.blink_marquee_count;
  }

  void count_event_handlers(std::size_t pos) {
    for (const html::Attribute& a : index_.dom().node(index_.node(pos)).attributes) {
      const std::string_view name = a.name;
      // The prefix alone decides, in upper or lower case; at least one character must follow it,
      // so "onclick" and "onfoo" count and "on" does not.
      if (name.size() >= 3 && (name[0] == 'o' || name[0] == 'O') && (name[1] == 'n' || name[1] == 'N')) {
        ++facts_.inline_event_handler_attr_count;
      }
    }
  }

  void record_id(std::size_t pos) {
    const auto id = index_.attribute(pos, "id");
    if (!id || is_blank(*id)) return;
    std::string key(trim(*id));
    // Pushing at exactly the second sighting lists an id once, however often it repeats: three of
    // "a" give one entry. The map holds its own copy of the key, so this string can be moved.
    if (++id_counts_[key] == 2) facts_.duplicate_ids.push_back(std::move(key));
  }

  // Splits the lists into single references, so aria-labelledby="a b" gives two. They stay
  // candidates until `resolve_references`, when all ids are known.
  void record_references(std::size_t pos) {
    for (std::string_view attr : {std::string_view("aria-labelledby"), std::string_view("aria-describedby")}) {
      const auto value = index_.attribute(pos, attr);
      if (!value) continue;
      for (std::string_view token : whitespace_tokens(*value)) {
        reference_candidates_.push_back(IdRef{std::string(attr), std::string(token)});
      }
    }
  }

  // Zero and negative values add to the attribute count alone. A value that does not parse, such
  // as "1.5" or one beyond 32 bits, counts as invalid and not as positive.
  void count_tabindex(std::size_t pos) {
    const auto value = index_.attribute(pos, "tabindex");
    if (!value) return;
    ++facts_.tabindex_attr_count;
    const std::optional<std::int32_t> parsed = parse_tabindex(*value);
    if (!parsed) {
      ++facts_.invalid_tabindex_count;
    } else if (*parsed > 0) {
      ++facts_.positive_tabindex_count;
    }
  }

  void count_part_lang(std::size_t pos, std::string_view tag) {
    if (tag == "html") return;
    const auto lang = index_.attribute(pos, "lang");
    if (!lang) return;
    ++facts_.part_lang_attr_count;
    if (!is_valid_lang_tag(*lang)) ++facts_.invalid_part_lang_attr_count;
  }

  void count_refresh_and_autoplay(std::size_t pos, std::string_view tag) {
    if (tag == "meta") {
      const auto equiv = index_.attribute(pos, "http-equiv");
      if (equiv && ascii_iequals(trim(*equiv), "refresh")) ++facts_.meta_refresh_count;
    }
    // Presence decides: "autoplay" is a boolean attribute in HTML, so autoplay="false" counts too.
    if ((tag == "audio" || tag == "video") && index_.attribute(pos, "autoplay")) {
      ++facts_.autoplay_media_count;
    }
  }

  void count_redundant_role(std::size_t pos, std::string_view tag, std::string_view role) {
    const std::string_view native = native_role(index_, pos, tag);
    if (native.empty() || role.empty()) return;
    for (std::string_view token : whitespace_tokens(role)) {
      if (token == native) {
        ++facts_.redundant_role_native_count;
        // One match is enough, so an element adds at most one, however often its role list repeats
        // the native role.
        return;
      }
    }
  }

  // The native attribute counts by presence, the ARIA one by value: "disabled" with
  // aria-disabled="true" adds one, with aria-disabled="false" nothing.
  void count_redundant_state(std::size_t pos, const StateRow& row) {
    if (!index_.attribute(pos, row.native_attribute)) return;
    const auto aria = index_.attribute(pos, row.aria_attribute);
    if (aria && is_aria_true(*aria)) ++facts_.redundant_state_native_count;
  }

  void count_redundant_states(std::size_t pos, std::string_view tag) {
    for (const StateRow& row : kStatesOfEveryElement) count_redundant_state(pos, row);
    if (tag == "input") {
      const auto type = index_.attribute(pos, "type");
      const std::string t = type ? ascii_lower(trim(*type)) : std::string();
      if (t == "radio" || t == "checkbox") count_redundant_state(pos, kCheckedState);
    }
    if (tag == "option") count_redundant_state(pos, kSelectedState);
  }

  // A handler is pointer-only when the element has neither a key handler nor a "tabindex" of
  // whatever value; the pointer-only count is thus part of the custom one.
  void count_click_handlers(std::size_t pos, std::string_view tag) {
    if (!index_.attribute(pos, "onclick") || is_natively_interactive(index_, pos, tag)) return;
    ++facts_.custom_click_handler_count;
    if (!index_.attribute(pos, "tabindex") && !index_.attribute(pos, "onkeydown") &&
        !index_.attribute(pos, "onkeyup") && !index_.attribute(pos, "onkeypress")) {
      ++facts_.pointer_only_click_handler_count;
    }
  }

  // After the total, an image falls in at most one group. Decorative and named, as with
  // role="presentation" and alt="Chart", is a conflict; decorative alone or named alone adds
  // nothing more; the rest split by whether "title" has text.
  void count_image(std::size_t pos) {
    ++facts_.image_count;
    const bool decorative = detail::is_decorative_image(index_, pos);
    const bool named = detail::has_image_text_alternative(index_, pos);
    if (decorative) {
      if (named) ++facts_.image_semantic_conflict_count;
      return;
    }
    if (named) return;
    const auto title = index_.attribute(pos, "title");
    if (title && !is_blank(*title)) {
      ++facts_.image_title_only_count;
    } else {
      ++facts_.image_missing_alt_count;
    }
  }

  // A link without visible text is checked for an ARIA name and goes no further; one with text is
  // compared with the generic texts. "Read" and "More" on separate lines still match "read more",
  // as the text is normalized and lower-cased first.
  void count_link(std::size_t pos) {
    ++facts_.link_count;
    if (index_.text_blank(pos)) {
      if (!detail::has_aria_name(index_, pos)) ++facts_.unnamed_link_count;
      return;
    }
    const std::optional<std::string> text = short_link_text(index_, pos);
    if (!text) return;
    for (std::string_view generic : kGenericLinkTexts) {
      if (*text == generic) {
        ++facts_.generic_link_text_count;
        return;
      }
    }
  }

  void record_label_or_control(std::size_t pos, std::string_view tag) {
    if (tag == "label") {
      if (const auto target = index_.attribute(pos, "for"); target && !is_blank(*target)) {
        label_targets_.insert(std::string(trim(*target)));
      }
      return;
    }
    const bool control = (tag == "input" && is_visible_input(index_, pos)) || tag == "select" || tag == "textarea";
    if (!control) return;
    ++facts_.form_control_count;
    FormControlFacts c;
    if (const auto id = index_.attribute(pos, "id")) c.id = std::string(trim(*id));
    if (const auto v = index_.attribute(pos, "aria-describedby")) c.aria_describedby = std::string(*v);
    if (const auto v = index_.attribute(pos, "aria-errormessage")) c.aria_errormessage = std::string(*v);
    c.inside_label = inside_label_[pos] != 0;
    const auto label = index_.attribute(pos, "aria-label");
    c.has_aria_label = label && !is_blank(*label);
    const auto labelledby = index_.attribute(pos, "aria-labelledby");
    c.has_aria_labelledby = labelledby && !is_blank(*labelledby);
    const auto invalid = index_.attribute(pos, "aria-invalid");
    c.aria_invalid = invalid && is_aria_invalid_value(*invalid);
    controls_.push_back(std::move(c));
  }

  void record_stylesheet(std::size_t pos) {
    const auto rel = index_.attribute(pos, "rel");
    if (!rel) return;
    bool stylesheet = false;
    for (std::string_view token : whitespace_tokens(*rel)) {
      if (ascii_iequals(token, "stylesheet")) {
        stylesheet = true;
        break;
      }
    }
    if (!stylesheet) return;
    const auto href = index_.attribute(pos, "href");
    if (href && !is_blank(*href)) facts_.stylesheet_hrefs.emplace_back(trim(*href));
  }

  bool is_known_id(std::string_view id) const { return id_counts_.find(std::string(id)) != id_counts_.end(); }

  bool any_known_token(std::string_view value) const {
    for (std::string_view token : whitespace_tokens(value)) {
      if (is_known_id(token)) return true;
    }
    return false;
  }

  // Keeps document order, and an unknown id referred to twice is listed twice. The entries can be
  // moved out because nothing reads the candidates afterwards.
  void resolve_references() {
    for (IdRef& ref : reference_candidates_) {
      if (!is_known_id(ref.id)) facts_.missing_idrefs.push_back(std::move(ref));
    }
  }

  void resolve_form_controls() {
    for (const FormControlFacts& c : controls_) {
      const bool labelled = c.has_aria_label || c.has_aria_labelledby || c.inside_label ||
                            (!c.id.empty() && label_targets_.count(c.id) != 0);
      if (!labelled) ++facts_.unlabeled_form_control_count;
      if (!c.aria_invalid) continue;
      ++facts_.invalid_form_control_count;
      // One token that names an existing id is enough, in either attribute. An invalid control
      // whose tokens all point nowhere counts as unidentified, the same as one without the
      // attributes.
      if (!any_known_token(c.aria_describedby) && !any_known_token(c.aria_errormessage)) {
        ++facts_.unidentified_error_form_control_count;
      }
    }
  }

  // Counts below each table from running totals in document order, so nested
  // tables cost no more than flat ones.
  void collect_tables() {
    const std::size_t n = index_.size();
    std::vector<std::uint64_t> th_before(n + 1, 0);
    std::vector<std::uint64_t> scoped_before(n + 1, 0);
    std::vector<std::uint64_t> caption_before(n + 1, 0);
    for (std::size_t pos = 0; pos < n; ++pos) {
      const std::string_view tag = index_.tag(pos);
      const bool th = tag == "th";
      // Entry p holds the count at positions below p, hence the shift by one and the n + 1
      // entries.
      th_before[pos + 1] = th_before[pos] + (th ? 1 : 0);
      scoped_before[pos + 1] = scoped_before[pos] + (th && index_.attribute(pos, "scope") ? 1 : 0);
      caption_before[pos + 1] = caption_before[pos] + (tag == "caption" ? 1 : 0);
    }
    for (std::size_t pos = 0; pos < n; ++pos) {
      if (index_.tag(pos) != "table") continue;
      const std::size_t first = pos + 1;
      const std::size_t end = index_.subtree_end(pos);
      TableFacts t;
      // The range is the table's descendants, from pos + 1 up to but not including `end`. With a
      // table at 4 whose subtree ends at 9 and "th" at 6 and 7, th_before[9] - th_before[5] is 2.
      // A nested table's header cells also count for the table around it.
      t.th_count = th_before[end] - th_before[first];
      t.scoped_th_count = scoped_before[end] - scoped_before[first];
      t.has_caption = caption_before[end] > caption_before[first];
      facts_.tables.push_back(t);
    }
  }

  const DocumentIndex& index_;
  DomFacts& facts_;
  std::vector<std::uint8_t> inside_label_;  // by position: an ancestor is a "label"
  std::unordered_map<std::string, std::uint64_t> id_counts_;
  std::vector<IdRef> reference_candidates_;
  std::unordered_set<std::string> label_targets_;
  std::vector<FormControlFacts> controls_;
};

}  // namespace

DomFacts collect_dom_facts(std::string_view html) {
  const html::Dom dom = html::Dom::parse(html);
  // The index keeps a reference to `dom` and views into it, so `dom` has to be declared first and
  // outlive it.
  const DocumentIndex index(dom);
  DomFacts facts;
  Collector(index, facts).run();
  return facts;
}

// Checks the characters and the two ends, not whether the subtags exist: "en-US" passes, "en_US"
// and "en-" fail, and so does a blank value.
bool is_valid_lang_tag(std::string_view tag) {
  tag = trim(tag);
  if (tag.empty() || tag.front() == '-' || tag.back() == '-') return false;
  for (char c : tag) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool is_aria_true(std::string_view value) {
  const std::string v = ascii_lower(trim(value));
  return v == "1" || v == "on" || v == "yes" || v == "true";
}

// Works by exclusion, unlike `is_aria_true`: "true", "spelling" and unlisted words such as "maybe"
// all count as invalid, while a blank value and the four listed words do not.
bool is_aria_invalid_value(std::string_view value) {
  const std::string v = ascii_lower(trim(value));
  return !(v.empty() || v == "0" || v == "no" || v == "off" || v == "false");
}

}  // namespace qv::a11y
