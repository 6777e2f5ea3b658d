#pragma once
// The paragraph flowable: a block of text in one style. It measures and
// breaks its text into lines (cached per width), reports its size, splits
// between lines keeping at least orphans lines before and widows lines
// after the cut (or not at all), and keeps what drawing needs
// (lines, alignments, fonts, the structure role).
//
// A paragraph is built once (constructor, then the with_* setters and the
// public switches, before it is first measured) and only read afterwards,
// apart from its two caches, which copies share and which guard themselves.
// The caches are made on first use: a story's paragraphs are all built
// before the first is laid out.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "font/font_registry.h"
#include "layout/flowable.h"
#include "layout/lazy_shared.h"
#include "layout/paragraph/bidi.h"
#include "layout/paragraph/font_selection.h"
#include "layout/paragraph/line_layout.h"
#include "layout/paragraph/measure.h"
#include "style/record/enums.h"
#include "style/record/text_style.h"
#include "util/heap_optional.h"

namespace qv::layout {

// The resolved alignment of a paragraph's lines.
enum class LineAlign : std::uint8_t { Left = 0, Center = 1, Right = 2, Justify = 3 };

// text-align against the direction: Start is the start side (Left for Ltr,
// Right for Rtl), End the other; Justify and JustifyAll justify.
LineAlign resolve_text_align(style::TextAlign align, style::Direction direction);
// text-align-last: none for Auto, except the start side under Justify and
// Justify under JustifyAll.
std::optional<LineAlign> resolve_text_align_last(style::TextAlignLast last, style::TextAlign align,
                                                 style::Direction direction);
// White-space values that keep runs of spaces (Pre, PreWrap, BreakSpaces,
// PreserveSpaces).
bool white_space_preserves_spaces(style::WhiteSpace white_space);

// A stretch of a paragraph in another language than the paragraph's own,
// counted in the paragraph's counted characters (language_char_count):
// [begin, end).
struct LanguageRun {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::shared_ptr<const std::string> lang;
  friend bool operator==(const LanguageRun&, const LanguageRun&) = default;
};
// What a paragraph's structure tag says: its role, the language the tag
// declares and the stretches in other languages. One record for the many
// paragraphs of one role and language (the story builder shares it).
struct ParagraphTag {
  std::shared_ptr<const std::string> role;
  std::shared_ptr<const std::string> lang;
  std::shared_ptr<const std::vector<LanguageRun>> language_runs;  // null: none
};
// The characters language runs count: all but white space, soft hyphens
// and hyphen-minus, so that a line's count does not depend on where the
// lines broke (a dropped space, a soft hyphen shown as a hyphen).
std::size_t language_char_count(std::string_view text);

class Paragraph final : public Flowable {
 public:
  static constexpr std::string_view kTypeName = "quirevane::flowable::Paragraph";

  // The default style (Helvetica 12 pt on 14.4 pt), default break rules, no
  // role, no registry, new empty caches.
  explicit Paragraph(std::string text);

  Paragraph with_style(style::TextStyle style) &&;
  // The style record itself, which paragraphs of equal style may share: the
  // story builder hands one record to a run of like paragraphs.
  Paragraph with_shared_style(std::shared_ptr<const style::TextStyle> style) &&;
  // An empty role is a role (the empty one).
  Paragraph with_tag(std::string_view role) &&;
  Paragraph with_font_registry(std::shared_ptr<const font::FontRegistry> registry) &&;
  // with_tag with a text already shared, so that paragraphs of one role hold
  // one copy of it.
  Paragraph with_shared_tag(std::shared_ptr<const std::string> role) &&;
  // The language its tag declares (where it differs from the text around).
  Paragraph with_tag_lang(std::shared_ptr<const std::string> lang) &&;
  // Stretches of the text in other languages, in order and apart: each
  // drawn inside a Span tag that declares it.
  Paragraph with_language_runs(std::vector<LanguageRun> runs) &&;
  // Role, language and runs at once, from a record other paragraphs may
  // hold as well.
  Paragraph with_shared_tag_record(std::shared_ptr<const ParagraphTag> tag) &&;
  // with_font_registry with the fonts resolve_run_fonts gives for the
  // registry and this paragraph's style, already resolved for an earlier
  // paragraph of the same style: the two share one record.
  Paragraph with_resolved_fonts(std::shared_ptr<const font::FontRegistry> registry,
                                std::shared_ptr<const ResolvedRunFonts> fonts) &&;

  // Written directly by the story builder after construction.
  BreakProps break_props;
  bool preserve_spaces = false;
  bool no_wrap = false;
  // A word wider than its line is cut between characters (set through
  // with_long_words_broken).
  bool break_long_words = false;
  LineAlign text_align = LineAlign::Left;
  std::optional<LineAlign> text_align_last;  // none: as text_align

  // The text; for a part of a split, the texts of its lines joined with line
  // feeds (joined on first use).
  const std::string& text() const;
  const style::TextStyle& style() const { return *style_; }
  const std::shared_ptr<const style::TextStyle>& shared_style() const { return style_; }
  const std::shared_ptr<const std::string>& tag_role() const { return tag_ ? tag_->role : kNoText; }
  const std::shared_ptr<const std::string>& tag_lang() const { return tag_ ? tag_->lang : kNoText; }
  const std::vector<LanguageRun>* language_runs() const { return tag_ ? tag_->language_runs.get() : nullptr; }
  const std::shared_ptr<const ParagraphTag>& shared_tag_record() const { return tag_; }
  const std::shared_ptr<const font::FontRegistry>& font_registry() const {
    return run_fonts_ ? run_fonts_->registry : kNoRegistry;
  }
  // The caches (made on first use; copies share them).
  LineLayoutCacheBox* line_cache() const { return &caches_->lines; }
  MeasureCacheBox* width_cache() const;
  // True on the rest of a split: its first line is no first line.
  bool continuation() const { return part_ && part_->continuation; }
  // Which line feeds of the text are soft wraps carried over from a split
  // (see LineBreakRequest), whether the text is the first part of a split
  // that ended in a soft wrap (its final line is then no last line), and
  // whether its first line followed a hard line feed.
  const std::vector<bool>& soft_line_feeds() const;
  bool ends_in_soft_wrap() const { return part_ && part_->ends_in_soft_wrap; }
  bool starts_after_hard_break() const { return part_ && part_->starts_after_hard_break; }

  // The fonts of the style in registry mode (null without a registry); they
  // hold the registry.
  const ResolvedRunFonts* run_fonts() const { return run_fonts_.get(); }
  const std::shared_ptr<const ResolvedRunFonts>& shared_run_fonts() const { return run_fonts_; }
  bool is_vertical() const { return style_->writing_mode != style::WritingMode::HorizontalTb; }

  // A copy that cuts words wider than their line between characters, with
  // a line cache of its own (its lines differ from this paragraph's).
  Paragraph with_long_words_broken() const;

  // The width of a text in the paragraph's style, through its width cache.
  Pt measure_text(std::string_view text) const;
  // The lines for an available width, through the line cache.
  LineLayout layout_lines(Pt available_width) const;
  // The line step of wrapping, splitting and drawing.
  Pt line_height() const;
  // The measurer of the paragraph's style, fonts and width cache.
  TextMeasurer text_measurer() const { return measurer(); }
  // The columns of vertical writing for an available height.
  std::vector<std::string> layout_vertical(Pt available_height) const;
  // Line i of `lines` ends at a hard break or the paragraph's end: the
  // alignment of last lines applies to it.
  bool is_last_line(std::span<const TextLine> lines, std::size_t i) const;

  // Drawing. draw_line places one piece of text (a line, a word, a
  // character) with its left end at x and its line top at y, in the fonts
  // of its runs; it sets neither fill colour nor font size and draws no
  // decoration or shadow. draw_line_tinted draws one copy in a colour and
  // opacity with its decorations, inside a saved state; draw_text_shadows
  // draws all text shadows of the style for one piece (last shadow first);
  // draw_vertical draws the columns of vertical writing. draw_text_run is
  // draw_line with the alpha of the style's colour. `levels`, when given,
  // are the bidirectional levels of the line the text is a piece of, as the
  // paragraph resolves them; without them the text is ordered alone.
  void draw_line(canvas::Canvas& canvas, Pt x, Pt y, std::string_view text,
                 const LineLevels* levels = nullptr) const;
  void draw_text_run(canvas::Canvas& canvas, Pt x, Pt y, std::string_view text,
                     const LineLevels* levels = nullptr) const;
  // draw_text_run for a piece of text whose first counted character is
  // the paragraph's `first`-th: the pieces in other languages inside Span
  // tags that declare them. Returns the count after the piece.
  std::size_t draw_text_run_in_languages(canvas::Canvas& canvas, Pt x, Pt y, std::string_view text,
                                         std::size_t first, const LineLevels* levels = nullptr) const;
  void draw_line_tinted(canvas::Canvas& canvas, Pt x, Pt y, std::string_view text, Pt width,
                        canvas::Color color, float opacity, const LineLevels* levels = nullptr) const;
  void draw_text_shadows(canvas::Canvas& canvas, Pt x, Pt y, std::string_view text, Pt width,
                         const LineLevels* levels = nullptr) const;
  void draw_vertical(canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const;

  std::optional<std::vector<std::string>> soft_hyphen_fragments(std::string_view word, Pt budget) const;
  std::vector<std::string> split_word_at_chars(std::string_view word, Pt budget) const;

  // Flowable
  FlowablePtr clone_box() const override;
  Size wrap(const LayoutContext& ctx, Pt available_width, Pt available_height) const override;
  std::optional<SplitParts> split(const LayoutContext& ctx, Pt available_width, Pt available_height) const override;
  void draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const override;
  // draw for a text of one line that stands in a longer one (words of an
  // inline row): `levels`, one per byte of the text, are the bidirectional
  // levels the longer text gives it (resolved alone when they do not fit).
  void draw_with_levels(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height,
                        std::span<const unsigned char> levels) const;
  std::optional<Pt> preferred_width() const override;
  // The widest word (a run without white space); the widest line when the
  // text does not wrap.
  std::optional<Pt> min_content_width() const override;
  BreakProps pagination() const override { return break_props; }
  std::string_view type_name() const override { return kTypeName; }

 private:
  TextMeasurer measurer() const;
  LineBreakRequest break_request() const;
  // The fonts of the style for `registry` (none without one).
  void refresh_run_fonts(std::shared_ptr<const font::FontRegistry> registry);
  // The tag record for writing: a copy of this paragraph's own.
  ParagraphTag& edit_tag();
  // The counted characters of the language runs before this text (those of
  // the parts before a split part).
  std::size_t language_offset() const { return part_ ? part_->language_offset : 0; }
  // The layout the parts of a split share: a long paragraph cut page by
  // page hands its lines on to its parts, which neither copy the text of
  // what they keep nor lay it out again while the width stays the same.
  struct SplitLines {
    LineLayout lines;
    std::uint64_t width_key = 0;  // of the clamped width they were laid out for
    std::vector<Pt> widest_from;  // widest_from[i]: the widest of lines i to the end
    // The lines' bidirectional levels, resolved over all of them once, on
    // the first part's drawing (see paragraph_line_levels).
    mutable std::once_flag levels_once;
    mutable std::vector<LineLevels> levels;
  };
  // A part's text and soft line feeds, joined from its lines when asked for
  // (text() or a layout at another width).
  struct JoinedText {
    std::once_flag once;
    std::string text;
    std::vector<bool> soft_line_feeds;
  };
  // Lines [begin, end) of `split`.
  struct SplitPart {
    std::shared_ptr<const SplitLines> split;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::shared_ptr<JoinedText> joined;
    std::size_t language_offset = 0;
    // Only parts of a split are continued, or end or start at a break
    // carried over from one.
    bool continuation = false;
    bool ends_in_soft_wrap = false;
    bool starts_after_hard_break = false;
  };
  // The two caches in one record. A copy with lines of its own (long words
  // broken) measures through the width cache of the record it came from.
  struct Caches {
    LineLayoutCacheBox lines;
    MeasureCacheBox widths;
    std::shared_ptr<Caches> widths_from;
  };
  // Lines for a width and what keeps them alive.
  struct LineView {
    LineLayout owner;
    std::span<const TextLine> lines;
  };
  LineView line_view(Pt available_width) const;
  const JoinedText& joined_text() const;
  std::unique_ptr<Paragraph> make_part(std::shared_ptr<const SplitLines> split, std::size_t begin,
                                       std::size_t end) const;

  static inline const std::shared_ptr<const std::string> kNoText{};
  static inline const std::shared_ptr<const font::FontRegistry> kNoRegistry{};

  // A story holds one paragraph per run of text until it is laid out: the
  // fields below are what each of them pays for, the rest is shared.
  std::string text_;
  // Only the parts a split cuts have one: on the heap, so that the many
  // whole paragraphs of a story stay small.
  util::HeapOptional<SplitPart> part_;
  std::shared_ptr<const style::TextStyle> style_;  // never null; shared, never changed
  LazyShared<Caches> caches_;
  std::shared_ptr<const ParagraphTag> tag_;  // null: no role, language or runs; shared, never changed
  std::shared_ptr<const ResolvedRunFonts> run_fonts_;  // null: no registry; shared, never changed
};

}  // namespace qv::layout
