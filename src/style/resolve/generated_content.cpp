// Quotes, generated content, counter lists and custom properties as a
// declared record is applied, and the closing resolution of box shorthands
// that reference custom properties.

#include "style/cascade/custom_properties.h"
#include "style/resolve/deferred.h"
#include "style/resolve/carriers.h"
#include "style/resolve/detail/record_apply_steps.h"
#include "style/resolve/var_refs.h"
#include "style/values/border.h"
#include "style/values/counter_tokens.h"
#include "style/values/value_text.h"

namespace qv::style::detail {

namespace {

// Compares names exactly as written, with no case folding, and takes the first match. The pointer
// refers into the element's own attribute list, so it is good only while that list lives; null
// means the attribute is absent.
const AttributeView* find_attribute(const MatchElement& element, std::string_view name) {
  for (const AttributeView& a : element.attributes) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

// A declared list replaces the whole list in the target rather than adding to it. The result is
// what apply_content reads, so one record can set quotes and use them in its own content.
void apply_quotes(const ApplyContext& c) {
  const QuotesValue& v = c.d.quotes;
  switch (v.state) {
    case QuotesValue::State::List: c.t.quotes = v.items; break;
    case QuotesValue::State::Inherit: c.t.quotes = c.p.quotes; break;
    case QuotesValue::State::Initial: c.t.quotes = default_quote_list(); break;
    case QuotesValue::State::NotSet: break;
  }
}

// Keeps two forms of the same content in step: content_text, the plain string, and content_items,
// the ordered pieces. Each path that changes one changes the other, and a new kind must do the
// same. NotSet returns early so that content from an earlier record stays.
void apply_content(const ApplyContext& c) {
  const ContentValue& v = c.d.content;
  switch (v.kind) {
    case ContentValue::Kind::NotSet: return;
    case ContentValue::Kind::Normal:
    case ContentValue::Kind::None:
    case ContentValue::Kind::Initial:
      c.t.content_text.reset();
      c.t.content_items.reset();
      return;
    case ContentValue::Kind::Text:
      c.t.content_text = v.text;
      c.t.content_items = std::vector<ContentItem>{ContentItem{ContentItem::Text{v.text}}};
      return;
    case ContentValue::Kind::Inherit:
      // The parent's text decides whether there is anything to inherit: without it both forms are
      // cleared, even if the parent holds items.
      if (!c.p.content_text) {
        c.t.content_text.reset();
        c.t.content_items.reset();
        return;
      }
      c.t.content_text = c.p.content_text;
      if (c.p.content_items) {
        c.t.content_items = c.p.content_items;
      } else {
        // A parent with text but no item list still yields both forms here, by wrapping its text
        // in a single item.
        c.t.content_items = std::vector<ContentItem>{ContentItem{ContentItem::Text{*c.p.content_text}}};
      }
      return;
    case ContentValue::Kind::Items: break;
  }

  std::string text;
  std::vector<ContentItem> items;
  // Quotes do not nest: every quote uses the first pair.
  const QuotePair* first_pair = c.t.quotes.empty() ? nullptr : &c.t.quotes.front();
  for (const ContentItem& item : v.items) {
    if (const auto* t = std::get_if<ContentItem::Text>(&item.v)) {
      push_content_text(t->text, text, items);
    } else if (const auto* a = std::get_if<ContentItem::Attr>(&item.v)) {
      // An attribute the element lacks adds nothing, and the remaining items are still processed.
      if (const AttributeView* found = find_attribute(c.element, a->name)) {
        push_content_text(found->value, text, items);
      }
    } else if (std::holds_alternative<ContentItem::Counter>(item.v) ||
               std::holds_alternative<ContentItem::Counters>(item.v)) {
      // Counters go into the items alone and leave the plain text untouched, as no counter value
      // is at hand in this function.
      items.push_back(item);
    } else if (std::holds_alternative<ContentItem::OpenQuote>(item.v)) {
      if (first_pair) push_content_text(first_pair->open, text, items);
    } else if (std::holds_alternative<ContentItem::CloseQuote>(item.v)) {
      if (first_pair) push_content_text(first_pair->close, text, items);
    }
  }
  // Both forms are set even when nothing was collected: attr(title) on an element without a title
  // gives an empty string and an empty list, which differs from the cleared state that none
  // leaves.
  c.t.content_text = std::move(text);
  c.t.content_items = std::move(items);
}

// T is deduced for each map, which lets the one fold expression in merge_map reach maps with
// different value types.
template <class T>
void erase_name(SharedCustomMap<T>& map, std::string_view name) {
  map.erase(name);
}

// Merges one declared map into the target's, skipping invalid names; each
// merged name is dropped from the maps of the other typed groups.
template <class T, class... Others>
void merge_map(const CustomMap<T>& declared, SharedCustomMap<T>& target, const InvalidCustomNames& invalid,
               Others&... others) {
  // A skipped name keeps whatever the target already held for it; the closing loop of
  // apply_custom_properties deals with that older entry.
  for (const auto& [name, value] : declared) {
    if (invalid.contains(name)) continue;
    target.insert_or_assign(name, value);
    (erase_name(others, name), ...);
  }
}

// Points at the record's own fields, so the array must not outlive the record. The pointers are
// never null, but the texts behind them may be unset. Callers pass inline start, inline end, block
// start, block end.
std::array<const DeclaredStyle::OptSide*, 4> logical_refs(const DeclaredStyle::OptSide& a,
                                                              const DeclaredStyle::OptSide& b,
                                                              const DeclaredStyle::OptSide& c,
                                                              const DeclaredStyle::OptSide& d) {
  return {&a, &b, &c, &d};
}

}  // namespace

void apply_quotes_content_counters(const ApplyContext& c) {
  apply_quotes(c);
  apply_content(c);
  // A declared counter list replaces the target's list whole; the two are not merged.
  if (c.d.counter_reset) c.t.counter_reset = *c.d.counter_reset;
  if (c.d.counter_increment) c.t.counter_increment = *c.d.counter_increment;
  if (c.d.counter_set) c.t.counter_set = *c.d.counter_set;
}

void apply_custom_properties(const ApplyContext& c) {
  const DeclaredStyle& d = c.d;
  // Tests the same six maps as kStepCustom in record_steps, since a caller that runs every step
  // arrives here without that filter. A new typed map has to be added in both places.
  if (d.custom_raw.empty() && d.custom_lengths.empty() && d.custom_colors.empty() && d.custom_alphas.empty() &&
      d.custom_texts.empty() && d.custom_font_lists.empty()) {
    return;
  }
  ComputedStyle& t = c.t;
  InvalidCustomNames invalid;
  if (!c.registered.empty()) check_registered_properties(d.custom_raw, c.registered, invalid);

  merge_map(d.custom_lengths, t.custom_lengths, invalid, t.custom_colors, t.custom_alphas, t.custom_texts,
            t.custom_font_lists);
  // Alphas are not among the maps cleared here, and the alpha merge below clears none, so one name
  // can hold a colour and an alpha together.
  merge_map(d.custom_colors, t.custom_colors, invalid, t.custom_lengths, t.custom_texts, t.custom_font_lists);
  merge_map(d.custom_alphas, t.custom_alphas, invalid);
  merge_map(d.custom_texts, t.custom_texts, invalid, t.custom_colors, t.custom_lengths, t.custom_alphas,
            t.custom_font_lists);
  // The raw text stands beside the typed groups: merging it drops no typed entry, and no typed
  // merge drops it.
  merge_map(d.custom_raw, t.custom_raw, invalid);
  merge_map(d.custom_font_lists, t.custom_font_lists, invalid, t.custom_colors, t.custom_lengths, t.custom_alphas,
            t.custom_texts);

  // A value that breaks its registration gives way to the registered
  // initial value, or to no value.
  for (const std::string& name : invalid) {
    remove_custom_property(t, name);
    const auto it = c.registered.find(name);
    if (it != c.registered.end() && it->second.initial_value) {
      set_custom_property(t, name, *it->second.initial_value);
    }
  }
}

// Margins, paddings, border widths and border styles are only handed on as pending texts here,
// while the corner radius is substituted at once against the custom properties merged so far.
void apply_box_shorthand_refs(const ApplyContext& c) {
  ComputedStyle& t = c.t;
  const DeclaredStyle& d = c.d;
  // Resolved when the element's custom properties are final, so that a
  // later rule's definition reaches them.
  defer_box_refs(t, BoxGroup::Margin, d.margin.raw,
                 logical_refs(d.margin_inline_start_raw, d.margin_inline_end_raw, d.margin_block_start_raw,
                              d.margin_block_end_raw));
  defer_box_refs(t, BoxGroup::Padding, d.padding.raw,
                 logical_refs(d.padding_inline_start_raw, d.padding_inline_end_raw, d.padding_block_start_raw,
                              d.padding_block_end_raw));
  defer_box_refs(t, BoxGroup::BorderWidth, d.border_width.raw,
                 logical_refs(d.border_inline_start_width_raw, d.border_inline_end_width_raw,
                              d.border_block_start_width_raw, d.border_block_end_width_raw));
  // Slots 0 to 3 are physical sides and 4 to 7 logical ones: slot 5 becomes logical side 1, mapped
  // through the direction and writing mode that the layout step has already settled. Logical slots
  // come later, so they are handed on after the physical side they map to.
  for (std::size_t i = 0; i < 8; ++i) {
    if (!d.border_style_raw[i]) continue;
    const std::size_t side = i < 4 ? i : quad_index(logical_side(i - 4, t.direction, t.writing_mode));
    defer_border_style(t, side, *d.border_style_raw[i]);
  }
  if (d.border_radius_raw) {
    // Substituted, then read as if written out ("var(--r)" with --r: 4px 8px);
    // radii only the element can fold wait for its font and page.
    VarContext ctx(t);
    const std::string& raw = *d.border_radius_raw;
    const auto text = contains_var(raw) ? substitute_var_references(ctx, raw, 0) : std::optional<std::string>(raw);
    t.border_radius_raw.reset();
    if (text && !ctx.exhausted()) {
      const CornerRadii radii = parse_border_radius(*text);
      // The first horizontal radius being set is the sign that the text was read. If it was not,
      // and the text does not need the element's bases either, the previous radius stays and no
      // text is left pending.
      if (radii.horizontal[0].is_set()) {
        t.border_radius = radii;
      } else if (radius_needs_element_bases(*text)) {
        t.border_radius_raw = *text;
      }
    }
  }
}

}  // namespace qv::style::detail
