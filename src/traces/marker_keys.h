#pragma once
// The Meta keys that layout and the story builder write into command streams
// and the traces read back. They match the writers' constants byte for byte
// (the traces tests check that against the layout headers).

#include <array>
#include <string_view>

namespace qv::traces {

inline constexpr std::string_view kScopeBeginKey = "__qv_diag_scope_begin";
inline constexpr std::string_view kScopeEndKey = "__qv_diag_scope_end";
inline constexpr std::string_view kFontRequestedNameKey = "font.requested_name";
inline constexpr std::string_view kFontFallbackReasonKey = "font.fallback_reason";
inline constexpr std::string_view kPageTemplateKey = "qv.page_template";
inline constexpr std::string_view kPaginationEventKey = "__qv_pagination_event";
inline constexpr std::string_view kBboxKey = "__qv_bbox";

// The owner entries in record order: selector, dom_path, role, component,
// tag, id, classes.
inline constexpr std::array<std::string_view, 7> kOwnerKeys = {
    "qv.owner.selector", "qv.owner.dom_path", "qv.owner.role", "qv.owner.component",
    "qv.owner.tag",      "qv.owner.id",       "qv.owner.classes"};
// The matching fields of a pagination event's owner suffix.
inline constexpr std::array<std::string_view, 7> kOwnerEventFields = {
    "owner_selector_b64", "owner_dom_path_b64", "owner_role_b64", "owner_component_b64",
    "owner_tag_b64",      "owner_id_b64",       "owner_classes_b64"};

}  // namespace qv::traces
