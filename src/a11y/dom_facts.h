#pragma once
// The facts of an emitted HTML document: the only view of it that the
// accessibility rules and the paged-media audits take. One parse per call;
// the walk is iterative and linear in the document, and text content is
// taken only for the elements whose rules read it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::a11y {

struct IdRef {
  std::string attribute;  // "aria-labelledby" or "aria-describedby"
  std::string id;

  bool operator==(const IdRef&) const = default;
};

// Counts over all descendants of one "table", nested tables included.
struct TableFacts {
  std::uint64_t th_count = 0;
  std::uint64_t scoped_th_count = 0;  // "th" carrying "scope", whatever its value
  bool has_caption = false;

  bool operator==(const TableFacts&) const = default;
};

inline constexpr std::uint64_t kFigureAltLengthBudget = 150;
inline constexpr double kFigureCaptionRedundancyThreshold = 0.8;

struct DomFacts {
  std::string title;  // first "title" anywhere (an inline SVG's too), trimmed
  std::vector<std::string> duplicate_ids;  // in the order of second occurrence
  std::vector<IdRef> missing_idrefs;
  std::vector<std::string> stylesheet_hrefs;
  std::vector<TableFacts> tables;
  std::string body_text;  // script and style text included, white space collapsed
  std::optional<std::string> html_lang;
  std::uint64_t part_lang_attr_count = 0;
  std::uint64_t invalid_part_lang_attr_count = 0;
  std::uint64_t main_count = 0;
  std::uint64_t signature_semantic_count = 0;
  std::uint64_t empty_heading_count = 0;
  std::uint64_t empty_label_count = 0;
  std::uint64_t empty_aria_label_count = 0;
  std::uint64_t unlabeled_region_count = 0;
  std::uint64_t image_count = 0;
  std::uint64_t image_missing_alt_count = 0;
  std::uint64_t image_title_only_count = 0;
  std::uint64_t image_semantic_conflict_count = 0;
  std::uint64_t figure_informative_count = 0;
  std::uint64_t figure_alt_length_budget = kFigureAltLengthBudget;
  std::uint64_t figure_alt_over_budget_count = 0;
  std::uint64_t figure_max_alt_len = 0;
  double figure_caption_redundancy_threshold = kFigureCaptionRedundancyThreshold;
  std::uint64_t figure_caption_redundancy_count = 0;
  double figure_max_caption_similarity = 0.0;
  std::uint64_t figure_missing_effective_text_count = 0;
  std::uint64_t dl_block_count = 0;
  std::uint64_t dl_fragmentation_count = 0;
  std::uint64_t dl_group_consistency_count = 0;
  std::uint64_t redundant_role_native_count = 0;
  std::uint64_t redundant_state_native_count = 0;
  std::uint64_t form_control_count = 0;
  std::uint64_t unlabeled_form_control_count = 0;
  std::uint64_t invalid_form_control_count = 0;
  std::uint64_t unidentified_error_form_control_count = 0;
  std::uint64_t tabindex_attr_count = 0;
  std::uint64_t positive_tabindex_count = 0;
  std::uint64_t invalid_tabindex_count = 0;
  std::uint64_t link_count = 0;
  std::uint64_t unnamed_link_count = 0;
  std::uint64_t generic_link_text_count = 0;
  std::uint64_t custom_click_handler_count = 0;
  std::uint64_t pointer_only_click_handler_count = 0;
  std::uint64_t script_element_count = 0;
  std::uint64_t embedded_active_content_count = 0;
  std::uint64_t autoplay_media_count = 0;
  std::uint64_t blink_marquee_count = 0;
  std::uint64_t inline_event_handler_attr_count = 0;
  std::uint64_t meta_refresh_count = 0;
  bool has_stylesheet_link = false;

  bool operator==(const DomFacts&) const = default;
};

// Parses `html` as a whole HTML5 document (the parser supplies missing
// html, head and body) and reduces it to its facts. Never fails.
DomFacts collect_dom_facts(std::string_view html);

// Trimmed, non-empty, no leading or trailing "-", only ASCII letters, digits
// and "-".
bool is_valid_lang_tag(std::string_view tag);
// Trimmed and ASCII-lower-cased, one of "1", "on", "yes", "true".
bool is_aria_true(std::string_view value);
// Trimmed and ASCII-lower-cased, anything but "", "0", "no", "off", "false".
bool is_aria_invalid_value(std::string_view value);

}  // namespace qv::a11y
