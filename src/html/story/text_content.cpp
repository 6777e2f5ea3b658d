#include "html/story/text_content.h"

#include <unicode/locid.h>
#include <unicode/ubidi.h>
#include <unicode/unistr.h>

#include <string>
#include <vector>

#include "html/story/item_ops.h"
#include "layout/paragraph/font_selection.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace qv::html {

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// The length of the Unicode white space at the start of `text`.
std::size_t leading_white_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const util::Utf8Char c = util::decode_utf8(text, pos);
    if (!is_unicode_white_space(c.code)) break;
    pos += c.length;
  }
  return pos;
}

// Where the Unicode white space at the end of `text` starts.
std::size_t trailing_white_space_start(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Step back to the start of the last character: at most three
    // continuation bytes before a lead byte.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const util::Utf8Char c = util::decode_utf8(text, start);
    if (start + c.length != end) {
      // Not a whole character ending here (a stray continuation byte).
      break;
    }
    if (!is_unicode_white_space(c.code)) break;
    end = start;
  }
  return end;
}

// CR LF and lone CR become LF; everything else is copied.
std::string unify_line_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string collapse_white_space(std::string_view text, bool keep_line_breaks) {
  std::string out;
  out.reserve(text.size());
  bool collapsed = false;  // the last thing written is a collapsed space
  std::size_t pos = 0;
  while (pos < text.size()) {
    const util::Utf8Char c = util::decode_utf8(text, pos);
    if (c.code == U'\n' && keep_line_breaks) {
      if (!out.empty() && out.back() == ' ') out.pop_back();
      if (out.empty() || out.back() != '\n') out.push_back('\n');
      collapsed = false;
    } else if (is_unicode_white_space(c.code)) {
      if (!collapsed) out.push_back(' ');
      collapsed = true;
    } else {
      out.append(text.substr(pos, c.length));
      collapsed = false;
    }
    pos += c.length;
  }
  const auto edge = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; };
  std::size_t begin = 0;
  while (begin < out.size() && edge(out[begin])) ++begin;
  std::size_t end = out.size();
  while (end > begin && edge(out[end - 1])) --end;
  return out.substr(begin, end - begin);
}

std::string to_utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
  const std::size_t begin = leading_white_space(text);
  text.remove_prefix(begin);
  return text.substr(0, trailing_white_space_start(text));
}

std::string apply_white_space(std::string_view text, style::WhiteSpace mode) {
  switch (mode) {
    case style::WhiteSpace::Pre:
    case style::WhiteSpace::PreWrap:
    case style::WhiteSpace::BreakSpaces:
      return unify_line_breaks(text);
    case style::WhiteSpace::PreserveSpaces: {
      std::string out;
      spaces_for_tabs_and_newlines(unify_line_breaks(text), out);
      return out;
    }
    case style::WhiteSpace::PreLine:
      return collapse_white_space(text, true);
    case style::WhiteSpace::Normal:
    case style::WhiteSpace::NoWrap:
      break;
  }
  return collapse_white_space(text, false);
}

std::string apply_text_transform(std::string_view text, style::TextTransform transform) {
  switch (transform) {
    case style::TextTransform::None:
      break;
    case style::TextTransform::Uppercase: {
      icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
      return to_utf8(s.toUpper(icu::Locale::getRoot()));
    }
    case style::TextTransform::Lowercase: {
      // The whole text at once, so the final-sigma rule sees word ends.
      icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
      return to_utf8(s.toLower(icu::Locale::getRoot()));
    }
    case style::TextTransform::Capitalize: {
      std::string out;
      out.reserve(text.size());
      bool word_start = true;
      std::size_t pos = 0;
      while (pos < text.size()) {
        const util::Utf8Char c = util::decode_utf8(text, pos);
        if (c.code == 0xFDD0) {
          // An inline language mark and its language: no letters of the
          // text, and no word start either.
          const std::size_t tag = text.find("\xEF\xB7\x91", pos);
          const std::size_t end = tag == std::string_view::npos ? pos + c.length : tag + 3;
          out.append(text.substr(pos, end - pos));
          pos = end;
          continue;
        }
        if (c.code == 0xFDD2) {
          out.append(text.substr(pos, c.length));
          pos += c.length;
          continue;
        }
        if (is_unicode_white_space(c.code)) {
          out.append(text.substr(pos, c.length));
          word_start = true;
        } else if (word_start) {
          // Full mapping of the one character (ß gives SS).
          icu::UnicodeString one(static_cast<UChar32>(c.code));
          out += to_utf8(one.toUpper(icu::Locale::getRoot()));
          word_start = false;
        } else {
          out.append(text.substr(pos, c.length));
        }
        pos += c.length;
      }
      return out;
    }
  }
  return std::string(text);
}

void collect_text_content(const Dom& dom, NodeId root, std::string& out) {
  // Appends what the node gives by itself; true when its children count.
  const auto visit = [&](NodeId id) {
    const Node& n = dom.node(id);
    switch (n.kind) {
      case NodeKind::Text:
        out += n.name_or_data;
        return false;
      case NodeKind::Element: {
        const std::string_view name = n.name_or_data;
        if (util::ascii_iequals(name, "script") || util::ascii_iequals(name, "style")) return false;
        if (util::ascii_iequals(name, "br")) out.push_back('\n');
        return true;
      }
      case NodeKind::Comment:
      case NodeKind::Document:
        break;
    }
    return false;
  };
  if (root >= dom.size() || !visit(root)) return;
  // Iterative walk of the subtree: deep documents never grow the stack.
  NodeId id = dom.node(root).first_child;
  while (id != kNoNode) {
    if (visit(id) && dom.node(id).first_child != kNoNode) {
      id = dom.node(id).first_child;
      continue;
    }
    while (id != root && dom.node(id).next_sibling == kNoNode) id = dom.node(id).parent;
    if (id == root) break;
    id = dom.node(id).next_sibling;
  }
}

void apply_auto_direction(const Dom& dom, NodeId element, style::ComputedStyle& style) {
  const auto dir = dom.attribute(element, "dir");
  if (!dir || !util::ascii_iequals(util::trim_unicode_white_space(*dir), "auto")) return;
  std::string text;
  collect_text_content(dom, element, text);
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  const UBiDiDirection d = ubidi_getBaseDirection(u.getBuffer(), u.length());
  style.direction = d == UBIDI_RTL ? style::Direction::Rtl : style::Direction::Ltr;
}

std::string element_text(const Dom& dom, NodeId element, style::WhiteSpace mode) {
  std::string text;
  collect_text_content(dom, element, text);
  return apply_white_space(text, mode);
}

void record_glyph_coverage(font::GlyphReport* report, const font::FontRegistry* fonts, const style::TextStyle& style,
                           std::string_view text) {
  if (report == nullptr || fonts == nullptr) return;
  // The chain the text is drawn with, so the report names what the page lacks.
  const font::FontChain chain = layout::resolve_run_fonts(fonts, style).chain;
  fonts->glyph_report(chain, text, *report);
  if (style.text_overflow == style::TextOverflow::Ellipsis) fonts->glyph_report(chain, "\u2026", *report);
}

}  // namespace qv::html
