// Text paragraphs and the walker's text branches.
#include "html/story/text.h"

#include <utility>

#include "html/story/block.h"
#include "html/story/counters.h"
#include "html/story/generated.h"
#include "html/story/item_ops.h"
#include "html/story/lists.h"
#include "html/story/match.h"
#include "html/story/replaced.h"
#include "html/story/text_content.h"
#include "style/record/text_style.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace qv::html {

namespace {

using style::Display;

// The text of a pseudo-element item the walker built (a paragraph), empty
// without one. Taken from the item rather than evaluated again, so that the
// pseudo-element's counter changes apply once.
std::string pseudo_text(const std::vector<LayoutItem>& items) {
  std::string text;
  for (const LayoutItem& item : items) {
    // Items that hold something other than a paragraph, such as an image box, fail the cast and
    // add nothing, so the texts of the paragraphs are joined with no separator.
    if (const auto* p = dynamic_cast<const layout::Paragraph*>(item.flowable.get())) text += p->text();
  }
  return text;
}

// ::before text, text, ::after text.
std::string with_pseudo_texts(const BranchElement& element, std::string text, StoryWalkContext& ctx) {
  const std::string before = pseudo_text(element.before);
  // The first call of items() is what builds the ::after content. It has to come after the
  // element's own text was read, because the counters that text changed may show in it; the
  // callers pass `text` already extracted.
  const std::string after = pseudo_text(element.after.items(ctx));
  if (before.empty() && after.empty()) return text;
  return before + text + after;
}

// The source is only viewed and a new string returned, so a caller may assign the result back to
// the string it passed in.
std::string timed_transform(std::string_view text, style::TextTransform transform, const StoryWalkContext& ctx) {
  StoryPerfSpan span(ctx);
  std::string out = apply_text_transform(text, transform);
  span.finish("story.text.transform");
  return out;
}

// Contents counts as inline because such an element makes no box of its own that could break the
// line.
bool is_inline_display(Display d) {
  return d == Display::Inline || d == Display::InlineBlock || d == Display::InlineTable ||
         d == Display::InlineFlex || d == Display::InlineGrid || d == Display::Contents;
}

// The names are compared exactly, in lower case, against the tag of the match record, and the
// check comes before any style is computed for the child.
bool ends_inline_scan(std::string_view tag) {
  return tag == "canvas" || tag == "iframe" || tag == "object" || tag == "video" || tag == "audio" ||
         tag == "embed" || tag == "br" || tag == "hr";
}

// Whether the pieces of a paragraph that cannot be collapsed are set as
// inline boxes: some text or inline-level child, and no block-level or
// replaced child after it.
bool has_inline_content(const BranchElement& element, StoryWalkContext& ctx) {
  const Dom& dom = ctx.dom;
  // Turns true at the first visible text or inline-level child and stays true; a later child can
  // still end the scan with false. An element with no children, or only undisplayed ones, gives
  // false.
  bool flag = false;
  for (NodeId child = dom.node(element.node).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
    if (dom.is_text(child)) {
      // White space that normalizes to nothing, such as the line feeds between two block tags,
      // does not count as text.
      if (!normalize_white_space(dom.node(child).name_or_data, element.style.white_space).empty()) flag = true;
      continue;
    }
    if (!dom.is_element(child)) continue;
    // Keeps a record built here alive for this round of the loop; with a store, the store owns the
    // record and this stays null.
    std::unique_ptr<ElementSnapshot> owned;
    style::MatchElement* match = nullptr;
    if (ctx.snapshots != nullptr) {
      match = &ctx.snapshots->snapshot(child);
    } else {
      owned = build_match_element(dom, child, ctx.stylesheet);
      match = &owned->match();
    }
    if (ends_inline_scan(match->tag)) return false;
    const auto child_style = std::make_unique<style::ComputedStyle>(ctx.stylesheet.compute_element_style(
        *match, element.style, dom.attribute(child, "style"), ctx.ancestors, usable_style_walk(ctx)));
    if (child_style->display == Display::None) continue;
    // One block-level child settles the answer whatever came before it: text followed by a
    // displayed block gives false, although the text had already set the flag.
    if (!is_inline_display(child_style->display)) return false;
    flag = true;
  }
  return flag;
}

// Moves the item into the list; a braced initializer list would have to copy it.
std::vector<LayoutItem> one_item(LayoutItem item) {
  std::vector<LayoutItem> items;
  items.push_back(std::move(item));
  return items;
}

// The record of an element below the one being collapsed: from the walk's
// store, else built here and kept in `owned`.
const style::MatchElement& descendant_record(NodeId node, StoryWalkContext& ctx,
                                             std::vector<std::unique_ptr<ElementSnapshot>>& owned) {
  if (ctx.snapshots != nullptr) return ctx.snapshots->snapshot(node);
  // The vector holds pointers, so a returned reference stays good when later records make the
  // vector grow. It ends with `owned`, which must therefore outlive each use of the record.
  owned.push_back(build_match_element(ctx.dom, node, ctx.stylesheet));
  return owned.back()->match();
}

}  // namespace

// Strips the language marks from `text` in place and returns the ranges they enclosed. Ranges
// count characters, not bytes, and are half open: "x", an open mark with "fr", "ab", a close mark
// and "y" leave "xaby" and one run from 1 to 3 for "fr". Text outside the marks gets no run. With
// nested marks the innermost language wins, and the outer one takes over again after the inner
// close.
std::vector<layout::LanguageRun> take_language_marks(std::string& text, bool collapse_spaces) {
  std::vector<layout::LanguageRun> runs;
  std::vector<std::shared_ptr<const std::string>> open;
  std::string out;
  out.reserve(text.size());
  std::size_t counted = 0;
  // A view into `text`, which must stay untouched until the loop has ended; the result is gathered
  // in `out` and moved over last.
  const std::string_view in = text;
  for (std::size_t pos = 0; pos < in.size();) {
    if (in.substr(pos).starts_with(kLanguageOpen)) {
      const std::size_t start = pos + kLanguageOpen.size();
      const std::size_t tag = in.find(kLanguageTag, start);
      // An open mark without the mark that ends its language name is dropped alone; what follows
      // it is kept as ordinary text.
      if (tag == std::string_view::npos) {
        pos = start;
        continue;
      }
      open.push_back(std::make_shared<const std::string>(in.substr(start, tag - start)));
      pos = tag + kLanguageTag.size();
      continue;
    }
    if (in.substr(pos).starts_with(kLanguageClose)) {
      // A close mark with no open one is dropped too, without popping an empty stack.
      if (!open.empty()) open.pop_back();
      pos += kLanguageClose.size();
      continue;
    }
    if (in.substr(pos).starts_with(kLanguageTag)) {
      pos += kLanguageTag.size();
      continue;
    }
    // At least one byte is taken each round, so the loop moves on even if the decoder reports a
    // length of 0.
    const std::size_t len = std::max<std::size_t>(util::decode_utf8(in, pos).length, 1);
    const std::string_view c = in.substr(pos, len);
    pos += len;
    // The marks stood between collapsed spaces: the text collapses as it
    // would have without them.
    if (collapse_spaces && c == " " && (out.empty() || out.back() == ' ' || out.back() == '\n')) continue;
    if (collapse_spaces && c == "\n" && !out.empty() && out.back() == ' ') out.pop_back();
    out.append(c);
    // Characters that the layout does not count stay in the text but take no position, so the run
    // offsets match the layout's own counting.
    if (layout::language_char_count(c) == 0) continue;
    const std::shared_ptr<const std::string>* lang = open.empty() ? nullptr : &open.back();
    if (lang != nullptr) {
      // The languages are compared as pointers, not as texts: each open mark made its own string,
      // so two neighbouring elements that both say "fr" give two runs. A run grows only while it
      // ends exactly at the current character.
      if (!runs.empty() && runs.back().lang == *lang && runs.back().end == counted) {
        ++runs.back().end;
      } else {
        runs.push_back({counted, counted + 1, *lang});
      }
    }
    ++counted;
  }
  if (collapse_spaces) {
    while (!out.empty() && out.back() == ' ') out.pop_back();
  }
  text = std::move(out);
  return runs;
}

// Records whether the text had white space at its edges in the document. It needs the raw source,
// since collapsing may already have removed those spaces from the paragraph: " a" sets
// space_before and clears space_after. Where spaces are preserved, or the source is empty, both
// flags keep their values.
void mark_inline_text(LayoutItem& item, std::string_view source, style::WhiteSpace mode) {
  item.inline_text = true;
  if (layout::white_space_preserves_spaces(mode) || source.empty()) return;
  std::size_t pos = 0;
  item.space_before = is_unicode_white_space(util::decode_utf8(source, pos).code);
  // The last character may take several bytes, so the position steps back over continuation bytes
  // to its first one: for a source ending in E2 80 83, decoding starts at E2.
  pos = source.size() - 1;
  while (pos > 0 && (static_cast<unsigned char>(source[pos]) & 0xC0) == 0x80) --pos;
  item.space_after = is_unicode_white_space(util::decode_utf8(source, pos).code);
}

std::string shown_text(NodeId element, const style::ComputedStyle& style, style::WhiteSpace mode,
                       StoryWalkContext& ctx, TextShows* shows) {
  if (shows != nullptr) *shows = TextShows::AsStyled;
  // An id outside the node table gives empty text, with `shows` already set to AsStyled.
  if (element >= ctx.dom.size()) return {};
  return shown_text_of_children(element, ctx.dom.node(element).first_child, kNoNode, style, mode, ctx, false, shows);
}

// The result refers either to `style` itself or to `copy`, so the caller must keep both alive
// while it uses the reference. Only the visibility differs in the copy.
const style::ComputedStyle& shown_style(const style::ComputedStyle& style, TextShows shows,
                                        std::unique_ptr<style::ComputedStyle>& copy) {
  if (shows == TextShows::AsStyled) return style;
  copy = std::make_unique<style::ComputedStyle>(style);
  copy->visibility = shows == TextShows::VisibleInside ? style::Visibility::Visible : style::Visibility::Hidden;
  return *copy;
}

// Reads the children from `first` up to, but not including, `end` in document order; kNoNode as
// `end` reads to the last one. Texts are gathered in lines that are split at each br, then one of
// up to three line lists is chosen, white space is applied line by line, and the lines are joined
// with line feeds. The ancestors and the counters opened below the element are put back before it
// returns.
std::string shown_text_of_children(NodeId element, NodeId first, NodeId end, const style::ComputedStyle& style,
                                   style::WhiteSpace mode, StoryWalkContext& ctx, bool skip_placed,
                                   TextShows* shows) {
  const Dom& dom = ctx.dom;
  if (shows != nullptr) *shows = TextShows::AsStyled;
  // `lines` is what the element shows. Beside it, for a caller that asks:
  // every text, hidden or not (`all_lines`), and the text of the visible
  // descendants of a hidden element (`inside_lines`).
  std::vector<std::string> lines(1);
  std::vector<std::string> all_lines;
  std::vector<std::string> inside_lines;
  // The element's own visibility does not keep its text out of `lines`; it matters only for
  // telling the caller, through `shows`, what was visible.
  const bool own_hidden = style.visibility != style::Visibility::Visible;
  bool hidden_left_out = false;
  bool visible_inside = false;
  if (shows != nullptr) {
    all_lines.emplace_back();
    inside_lines.emplace_back();
  }
  const auto append = [&](std::string_view text) {
    lines.back() += text;
    if (shows == nullptr) return;
    all_lines.back() += text;
    inside_lines.back() += text;
  };
  if (element >= dom.size()) return {};
  // An explicit stack: deep documents never grow the thread's stack. Each
  // level below the element is on ctx.ancestors while its children are read.
  // The elements below count their counters and show their ::before and
  // ::after text in place, as their walk would.
  struct Level {
    NodeId node;
    // The child to read next. It is moved on before the child is handled, so each way out of the
    // loop body goes on with the following sibling.
    NodeId next;
    std::unique_ptr<style::ComputedStyle> style;  // null for the element itself
    const style::MatchElement* record = nullptr;
    // The counters this element opened, which `leave` or Restore has to close.
    std::vector<std::string> opened;
    // Set when an open mark was written for this element, so that leaving it writes exactly one
    // close mark and pops one language.
    bool language_marked = false;
  };
  // The languages in effect, innermost last, where inline languages are
  // marked.
  const bool mark_languages = ctx.mark_inline_languages;
  std::vector<std::string_view> languages;
  bool any_language_marked = false;
  if (mark_languages) {
    // The language around the element goes in first, so that a descendant that merely repeats it
    // gets no mark.
    if (const auto lang = language_in_effect(dom, element)) languages.push_back(*lang);
  }
  std::vector<Level> stack;
  std::vector<std::unique_ptr<ElementSnapshot>> owned;
  const std::size_t ancestors_base = ctx.ancestors.size();
  // Undoes the walk on an exception as well as on a return. It is declared after `stack` and so
  // destroyed before it, while the levels can still be read. Counters are closed innermost first;
  // after a complete walk the stack is empty and only the unchanged ancestor count is set again.
  struct Restore {
    StoryWalkContext& ctx;
    std::size_t base;
    std::vector<Level>& stack;
    ~Restore() {
      ctx.ancestors.resize(base);
      for (auto it = stack.rbegin(); it != stack.rend(); ++it) counters_leave(ctx.counters, it->opened);
    }
  } restore{ctx, ancestors_base, stack};
  // The ::after text of an element and the end of its counters; its record
  // is on top of ctx.ancestors, or not yet pushed when it has no children.
  const auto leave = [&](NodeId node, const style::MatchElement& record, const style::ComputedStyle& own,
                         std::vector<std::string>& opened) {
    // The ::after text comes before the counters are closed, since it may show a counter that this
    // element opened.
    if (auto after = pseudo_element_text(node, style::PseudoElementKind::After, record, own, ctx, &opened)) {
      append(*after);
    }
    counters_leave(ctx.counters, opened);
    opened.clear();
  };
  // The first level stands for the element itself. It has no style and no record here, and its
  // ancestors entry, counters and pseudo-elements are left to the caller.
  stack.push_back({element, first, nullptr, nullptr, {}});
  while (!stack.empty()) {
    // This reference dies when a level is pushed or popped, so nothing may read it after either.
    Level& top = stack.back();
    const NodeId node = top.next;
    // `end` bounds only the element's direct children; the levels below run until their siblings
    // end.
    if (node == kNoNode || (stack.size() == 1 && node == end)) {
      if (stack.size() > 1) {
        // Order matters: the ::after text needs this record on ctx.ancestors and its style on the
        // stack, so both are removed only afterwards.
        leave(top.node, *top.record, *top.style, top.opened);
        if (top.language_marked) {
          lines.back() += kLanguageClose;
          languages.pop_back();
        }
        ctx.ancestors.pop_back();
        // Nobody else reads the records below the element being collapsed.
        if (ctx.snapshots != nullptr) ctx.snapshots->release_children(top.node);
      }
      stack.pop_back();
      continue;
    }
    top.next = dom.node(node).next_sibling;
    if (dom.is_text(node)) {
      // A hidden inline element's text is left out (a gap in its place is
      // beyond a one-style paragraph); a visible descendant shows again.
      // The element's own visibility is its box's, decided by its caller.
      const std::string_view data = dom.node(node).name_or_data;
      if (!top.style || top.style->visibility == style::Visibility::Visible) {
        if (shows == nullptr) {
          lines.back() += data;
        } else {
          lines.back() += data;
          all_lines.back() += data;
          if (!top.style && own_hidden) {
            // Notes that the element's own text is hidden. It stays in `lines` and `all_lines` but
            // not in `inside_lines`, which is for visible descendants.
            hidden_left_out = true;  // the hidden element's own text
          } else {
            inside_lines.back() += data;
            // White space in a visible descendant does not count as something visible.
            if (own_hidden && !util::trim_unicode_white_space(data).empty()) visible_inside = true;
          }
        }
      } else if (shows != nullptr) {
        // Text under a hidden descendant is kept only here, in case nothing visible turns up at
        // all.
        all_lines.back() += data;
        hidden_left_out = true;
      }
      continue;
    }
    if (!dom.is_element(node)) continue;
    const std::string_view name = dom.local_name(node);
    // Their content is code, not text to show; they are passed over before a record or a style is
    // made for them.
    if (util::ascii_iequals(name, "script") || util::ascii_iequals(name, "style")) continue;
    const style::MatchElement& record = descendant_record(node, ctx, owned);
    // Styles inherit from the level being read, which for direct children is the style the caller
    // gave.
    const style::ComputedStyle& parent_style = top.style ? *top.style : style;
    auto own_style = std::make_unique<style::ComputedStyle>(ctx.stylesheet.compute_element_style(
        record, parent_style, dom.attribute(node, "style"), ctx.ancestors, usable_style_walk(ctx)));
    // Hidden, or (when asked) an absolutely placed box built on its own.
    if (own_style->display == Display::None ||
        (skip_placed && (own_style->position == style::Position::Absolute ||
                         own_style->position == style::Position::Fixed))) {
      continue;
    }
    // Each list that is kept gets a new line, so that the lists stay in step. The test comes after
    // the display check, so an undisplayed br breaks nothing.
    if (util::ascii_iequals(name, "br")) {
      lines.emplace_back();
      if (shows != nullptr) {
        all_lines.emplace_back();
        inside_lines.emplace_back();
      }
      continue;
    }
    std::vector<std::string> opened;
    // An element with display Contents does not enter its counters here. The counters must be
    // entered before the ::before text, which may show them.
    if (own_style->display != Display::Contents) opened = enter_element_counters(node, *own_style, record, ctx);
    if (auto before = pseudo_element_text(node, style::PseudoElementKind::Before, record, *own_style, ctx, &opened)) {
      append(*before);
    }
    // Without children there is no level to push, so the ::after text and the closing of the
    // counters follow at once.
    if (dom.node(node).first_child == kNoNode) {
      leave(node, record, *own_style, opened);
      continue;
    }
    ctx.ancestors.push_back(&record);
    bool language_marked = false;
    if (mark_languages) {
      const std::optional<std::string_view> lang = element_lang_attribute(dom, node);
      // Only a change of language is marked: inside "en", a child with "EN" gets no mark. A value
      // that holds the first two bytes of the open mark is left unmarked, since
      // take_language_marks could take part of it for a mark.
      if (lang && (languages.empty() || !util::ascii_iequals(*lang, languages.back())) &&
          lang->find(kLanguageOpen.substr(0, 2)) == std::string_view::npos) {
        lines.back() += kLanguageOpen;
        lines.back() += *lang;
        lines.back() += kLanguageTag;
        languages.push_back(*lang);
        language_marked = true;
        any_language_marked = true;
      }
    }
    // The style lives on the heap and only its pointer is moved, so references to it hold even
    // when the stack grows and moves its levels.
    stack.push_back(
        {node, dom.node(node).first_child, std::move(own_style), &record, std::move(opened), language_marked});
  }
  const std::vector<std::string>* chosen = &lines;
  // If no text was hidden, `lines` stands and `shows` stays AsStyled.
  if (shows != nullptr && hidden_left_out) {
    if (visible_inside) {
      // The element is hidden but something inside it is not: for a hidden element with "a" and a
      // visible span "b", only "b" is returned, to be drawn visible.
      chosen = &inside_lines;
      *shows = TextShows::VisibleInside;
    } else {
      // `lines` is blank only when all real text sat in hidden descendants. A hidden element's own
      // text is in `lines`, so that case stays AsStyled and the element's style hides it.
      bool blank = true;
      for (const std::string& line : lines) blank = blank && util::trim_unicode_white_space(line).empty();
      // Nothing visible: the text keeps its place, drawn hidden.
      if (blank) {
        chosen = &all_lines;
        *shows = TextShows::NothingVisible;
      }
    }
  }
  std::string text;
  for (std::size_t i = 0; i < chosen->size(); ++i) {
    // White space is applied to each line alone, so spaces around a br collapse as at a line's
    // edge. "a", br, "b" gives "a\nb"; "a", br gives "a"; "a", br, br gives "a\n", because only
    // the very last empty line is dropped.
    std::string line = apply_white_space((*chosen)[i], mode);
    // A br that ends the content opens no line of its own.
    if (i > 0 && i + 1 == chosen->size() && line.empty()) break;
    if (i > 0) text.push_back('\n');
    text += line;
  }
  if (any_language_marked) {
    // Marks around nothing but white space give no text.
    std::string bare = text;
    // Works on a copy: the marks are removed only for this test, and the returned text still
    // carries them for make_text_paragraph.
    take_language_marks(bare, true);
    if (trim_unicode_white_space(bare).empty()) return {};
  }
  return text;
}

std::vector<LayoutItem>& DeferredPseudoAfter::items(StoryWalkContext& ctx) {
  // Built on the first call and kept, so that the counter changes of ::after apply once however
  // often the items are asked for. The first call must wait until the element's content has been
  // walked.
  if (!items_) items_ = pseudo_element_items(node_, style::PseudoElementKind::After, match_, style_, ctx, opened_);
  return *items_;
}

// Language marks are taken out first, then the glyphs are reported, then the text style, the fonts
// and the tag are each shared with earlier paragraphs where they agree. Without a role the
// paragraph is returned untagged.
std::unique_ptr<layout::Paragraph> make_text_paragraph(std::string text, const style::ComputedStyle& style,
                                                       std::optional<std::string_view> role,
                                                       const StoryWalkContext& ctx, bool timed_glyph_report) {
  style::TextStyle run = style.text_style();
  // An ellipsis applies only where overflow is cut off, so with visible overflow the run is set to
  // clip.
  if (style.overflow == style::Overflow::Visible) run.text_overflow = style::TextOverflow::Clip;
  std::vector<layout::LanguageRun> language_runs;
  if (text.find(kLanguageOpen) != std::string::npos || text.find(kLanguageClose) != std::string::npos) {
    // Must come before the glyph report and the paragraph, or the marks would be treated as
    // characters of the text.
    language_runs = take_language_marks(text, !layout::white_space_preserves_spaces(style.white_space));
  }
  {
    StoryPerfSpan span(ctx);
    report_glyphs(ctx.glyph_report, ctx.fonts.get(), run, text);
    if (timed_glyph_report) span.finish("story.glyph.report");
  }
  std::shared_ptr<const style::TextStyle> shared;
  // Only the latest style is remembered: styles A, A, B, A make three records, the second A
  // sharing the first one's.
  if (ctx.last_text_style != nullptr && *ctx.last_text_style && **ctx.last_text_style == run) {
    shared = *ctx.last_text_style;
  } else {
    shared = std::make_shared<const style::TextStyle>(std::move(run));
    if (ctx.last_text_style != nullptr) *ctx.last_text_style = shared;
  }
  auto paragraph =
      std::make_unique<layout::Paragraph>(layout::Paragraph(std::move(text)).with_shared_style(std::move(shared)));
  paragraph->text_align = layout::resolve_text_align(style.text_align, style.direction);
  paragraph->text_align_last = layout::resolve_text_align_last(style.text_align_last, style.text_align, style.direction);
  paragraph->preserve_spaces = layout::white_space_preserves_spaces(style.white_space);
  paragraph->no_wrap = style.text_wrap_mode == style::TextWrapMode::NoWrap;
  paragraph->break_props = break_props_of(style);
  ParagraphShares* shares = ctx.paragraph_shares;
  // Fonts already resolved are used again only if they belong to this very style; otherwise the
  // paragraph resolves from the registry and leaves its result for the next one.
  if (shares != nullptr && shares->fonts && shares->fonts_style == paragraph->shared_style()) {
    *paragraph = std::move(*paragraph).with_resolved_fonts(ctx.fonts, shares->fonts);
  } else {
    *paragraph = std::move(*paragraph).with_font_registry(ctx.fonts);
    if (shares != nullptr) {
      shares->fonts_style = paragraph->shared_style();
      shares->fonts = paragraph->shared_run_fonts();
    }
  }
  if (!role) return paragraph;
  std::shared_ptr<const std::string> role_text = shared_role(shares, *role);
  // Language runs belong to one text, so a paragraph that has them neither takes the shared tag
  // record nor leaves its own. Roles are compared as pointers, which works because shared_role
  // returns the same string for the same role as long as `shares` lasts.
  const bool reuse = shares != nullptr && shares->tag && language_runs.empty() && shares->tag->role == role_text &&
                     shares->tag->lang == ctx.content_lang;
  if (reuse) {
    // A run of paragraphs of one role and language holds one tag record.
    *paragraph = std::move(*paragraph).with_shared_tag_record(shares->tag);
    return paragraph;
  }
  *paragraph = std::move(*paragraph).with_shared_tag(std::move(role_text));
  if (ctx.content_lang) *paragraph = std::move(*paragraph).with_tag_lang(ctx.content_lang);
  if (!language_runs.empty()) {
    *paragraph = std::move(*paragraph).with_language_runs(std::move(language_runs));
  } else if (shares != nullptr) {
    shares->tag = paragraph->shared_tag_record();
  }
  return paragraph;
}

LayoutItem text_paragraph_item(std::string text, const style::ComputedStyle& style,
                               std::optional<std::string_view> role, const StoryWalkContext& ctx,
                               bool timed_glyph_report) {
  return block_item(make_text_paragraph(std::move(text), style, role, ctx, timed_glyph_report));
}

std::shared_ptr<const std::string> shared_role(ParagraphShares* shares, std::string_view role) {
  // With nowhere to keep it, each call makes its own string, and pointer comparison of roles would
  // fail.
  if (shares == nullptr) return std::make_shared<const std::string>(role);
  auto found = shares->roles.find(role);
  if (found == shares->roles.end()) {
    found = shares->roles.emplace(std::string(role), std::make_shared<const std::string>(role)).first;
  }
  return found->second;
}

void walk_text_node(std::vector<LayoutItem>& out, NodeId node, const style::ComputedStyle& parent_style,
                    StoryWalkContext& ctx) {
  if (ctx.perf_log.attached()) ctx.perf_log.perf_counts("story.text_nodes", ctx.doc_id, {{"count", 1}});
  StoryPerfSpan normalize(ctx);
  std::string text = normalize_white_space(ctx.dom.node(node).name_or_data, parent_style.white_space);
  normalize.finish("story.text.normalize");
  if (text.empty()) {
    // White space right after a box stays one space: beside inline boxes the
    // row keeps it between that box and whatever comes next on the line
    // (push_child_flowable drops it where no row forms).
    const std::string_view source = ctx.dom.node(node).name_or_data;
    // The space is added only after a box: white space at the start of the list, or after an
    // inline text, gives no item.
    if (!source.empty() && !out.empty() && !out.back().inline_text && out.back().flowable &&
        !layout::white_space_preserves_spaces(parent_style.white_space)) {
      // The single space has no role, so it puts no empty paragraph into the tag structure.
      LayoutItem item = block_item(make_text_paragraph(" ", parent_style, std::nullopt, ctx, false));
      mark_inline_text(item, source, parent_style.white_space);
      out.push_back(std::move(item));
    }
    return;
  }
  text = timed_transform(text, parent_style.text_transform, ctx);
  auto paragraph = make_text_paragraph(std::move(text), parent_style, "P", ctx, true);
  // A text run is not the element's box: the box's forced breaks belong to
  // the box once, not to each of its text runs (orphans and widows do apply).
  paragraph->break_props.break_before = style::BreakValue::Auto;
  paragraph->break_props.break_after = style::BreakValue::Auto;
  LayoutItem item = block_item(std::move(paragraph));
  // The flags come from the document's text, not from the normalized and transformed one, whose
  // edges may have lost their spaces.
  mark_inline_text(item, ctx.dom.node(node).name_or_data, parent_style.white_space);
  out.push_back(std::move(item));
  ctx.line_open = true;
}

std::vector<LayoutItem> build_paragraph_branch(const BranchElement& element, std::string_view role,
                                               StoryWalkContext& ctx) {
  std::vector<LayoutItem> items;
  // Inline content alone becomes one paragraph of a single style; anything else is walked child by
  // child and grouped below.
  if (has_only_inline_content(element.node, element.style, ctx)) {
    StoryPerfSpan extract(ctx);
    TextShows shows = TextShows::AsStyled;
    std::string text;
    {
      const InlineLanguageMarks marks(ctx);
      text = shown_text(element.node, element.style, element.style.white_space, ctx, &shows);
    }
    extract.finish("story.text.extract");
    text = with_pseudo_texts(element, std::move(text), ctx);
    if (text.empty()) {
      // An element without text still gets its group, with its box styling; no paragraph exists to
      // carry the role, so the group does.
      build_tagged_group(items, {}, element.style, role, ctx.container_boxes);
      return items;
    }
    text = timed_transform(text, element.style.text_transform, ctx);
    // Declared outside the call because shown_style may return a reference into it.
    std::unique_ptr<style::ComputedStyle> copy;
    // Here the paragraph carries the role and the group none, so that the role is not tagged
    // twice.
    build_tagged_group(
        items,
        one_item(text_paragraph_item(std::move(text), shown_style(element.style, shows, copy), role, ctx, true)),
        element.style, std::nullopt, ctx.container_boxes);
    return items;
  }
  const bool inline_content = has_inline_content(element, ctx);
  std::vector<LayoutItem> own;
  walk_children(own, element.node, element.style, ctx);
  // The ::after items are asked for only once walk_children has returned, so that their counters
  // include the children's changes.
  std::vector<LayoutItem> joined = join_pseudo_items(std::move(element.before), std::move(own), element.after.items(ctx));
  if (inline_content) joined = items_to_inline(std::move(joined), inline_box_alignment_of(element.style.vertical_align));
  build_tagged_group(items, std::move(joined), element.style, role, ctx.container_boxes);
  return items;
}

std::vector<LayoutItem> build_collapsed_block_branch(const BranchElement& element, StoryWalkContext& ctx) {
  std::vector<LayoutItem> items;
  const std::string_view tag = element.match.tag;
  // A `dl` keeps its list role even when it is empty; `blockquote` gets its role only further
  // down, once there is text to put in it.
  std::optional<std::string_view> group_role = tag == "dl" ? std::optional<std::string_view>("L") : std::nullopt;
  TextShows shows = TextShows::AsStyled;
  std::string text;
  {
    const InlineLanguageMarks marks(ctx);
    text = shown_text(element.node, element.style, element.style.white_space, ctx, &shows);
  }
  text = with_pseudo_texts(element, std::move(text), ctx);
  if (text.empty()) {
    build_tagged_group(items, {}, element.style, group_role, ctx.container_boxes);
    return items;
  }
  text = apply_text_transform(text, element.style.text_transform);
  if (tag == "blockquote") group_role = "BlockQuote";
  if (tag == "dl") {
    // Terms and descriptions run together in one text: still a list of
    // one item, L > LI > LBody.
    std::vector<layout::FlowablePtr> body;
    body.push_back(make_text_paragraph(std::move(text), element.style, "LBody", ctx));
    auto item = std::make_unique<layout::ContainerFlowable>(std::move(body), element.style.font_size,
                                                            element.style.root_font_size);
    item->role = std::make_shared<const std::string>("LI");
    build_tagged_group(items, one_item(block_item(std::move(item))), element.style, group_role, ctx.container_boxes);
    return items;
  }
  // Block text without a role of its own is a paragraph, so that a tagged
  // file holds every text in its structure.
  std::unique_ptr<style::ComputedStyle> copy;
  // A blockquote thus becomes BlockQuote > P, while a plain block gives an untagged group around
  // one P.
  build_tagged_group(items,
                     one_item(text_paragraph_item(std::move(text), shown_style(element.style, shows, copy),
                                                  definition_item_role(tag).value_or("P"), ctx)),
                     element.style, group_role, ctx.container_boxes);
  return items;
}

std::vector<LayoutItem> build_preformatted_branch(const BranchElement& element, StoryWalkContext& ctx) {
  std::vector<LayoutItem> items;
  StoryPerfSpan extract(ctx);
  // The element's own white-space decides whether its long lines wrap.
  const style::WhiteSpace mode = element.style.white_space;
  std::string text = shown_text(element.node, element.style, mode, ctx);
  extract.finish("story.text.extract");
  text = with_pseudo_texts(element, std::move(text), ctx);
  // A final line feed ends the last line; it opens no empty one.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.empty()) {
    build_tagged_group(items, {}, element.style, std::nullopt, ctx.container_boxes);
    return items;
  }
  text = timed_transform(text, element.style.text_transform, ctx);
  auto paragraph = make_text_paragraph(std::move(text), element.style, "Code", ctx, true);
  paragraph->preserve_spaces = layout::white_space_preserves_spaces(mode);
  // Adds to the wrap mode that make_text_paragraph set: Pre and NoWrap forbid wrapping whatever it
  // says, and other modes leave it as it is.
  paragraph->no_wrap = paragraph->no_wrap || mode == style::WhiteSpace::Pre || mode == style::WhiteSpace::NoWrap;
  build_tagged_group(items, one_item(block_item(std::move(paragraph))), element.style, std::nullopt,
                     ctx.container_boxes);
  return items;
}

std::vector<LayoutItem> build_list_text_branch(const BranchElement& element, StoryWalkContext& ctx) {
  std::vector<LayoutItem> items;
  std::string text = shown_text(element.node, element.style, element.style.white_space, ctx);
  // Tested before the dash is added, since the text could not be empty afterwards.
  if (text.empty()) {
    build_tagged_group(items, {}, element.style, "LI", ctx.container_boxes);
    return items;
  }
  // The marker is put in front after the transform, so the transform sees only the element's own
  // text: "one" in upper case gives "- ONE".
  text = "- " + apply_text_transform(text, element.style.text_transform);
  LayoutItem item = text_paragraph_item(std::move(text), element.style, "LI", ctx);
  item.flex_basis = flex_basis_of(element.style);
  // The paragraph goes out directly, with no group around it, so it carries the LI role and the
  // flex basis itself.
  items.push_back(std::move(item));
  return items;
}

}  // namespace qv::html
