// A text story end to end: paginated, drawn and written as a PDF, then read
// back by independent readers (qpdf --check, pdftotext).

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../pdf/reader_support.h"
#include "fake_flowables.h"
#include "layout/list_item.h"
#include "layout/paginate/paginator.h"
#include "layout/paragraph/paragraph.h"
#include "paragraph/paragraph_support.h"
#include "pdf/document.h"

namespace qv::layout {
namespace {

using testing::pt;
namespace cmd = canvas::cmd;

const Pt kPageWidth = pt(595.28);
const Pt kPageHeight = pt(841.89);
const Frame kFrame{pt(36), pt(36), pt(523.28), pt(769.89)};

std::shared_ptr<const font::FontRegistry> serif() {
  static const std::shared_ptr<const font::FontRegistry> registry = [] {
    auto r = std::make_shared<font::FontRegistry>();
    EXPECT_FALSE(r->register_file(test::kDejaVuSerif, font::FontSourceKind::File).has_value());
    return std::shared_ptr<const font::FontRegistry>(r);
  }();
  return registry;
}

// About 95 words, starting with a token that names the paragraph.
std::string words(const std::string& token, std::size_t count, std::size_t seed) {
  static const std::vector<std::string> pool = {"quiet", "river", "stone", "lantern", "meadow", "harbour",
                                                "ember", "orchard", "willow", "compass", "saffron", "granite",
                                                "a", "of", "the", "and", "beneath", "northern", "copper"};
  std::string out = token;
  for (std::size_t i = 0; i < count; ++i) out += " " + pool[(seed * 7 + i * 5 + i / 3) % pool.size()];
  return out;
}

Paragraph justified(std::string text) {
  style::TextStyle s;
  s.font_name = style::make_shared_string("DejaVu Serif");
  s.font_size = pt(11);
  s.line_height = pt(14.85);
  s.line_height_normal = false;
  Paragraph p = Paragraph(std::move(text)).with_style(std::move(s)).with_font_registry(serif()).with_tag("P");
  p.text_align = LineAlign::Justify;
  return p;
}

std::string token(std::size_t i) {
  std::string n = std::to_string(i);
  return "Para" + std::string(3 - n.size(), '0') + n;
}

canvas::Document build(std::vector<FlowablePtr> story) {
  DocTemplate tpl;
  tpl.page_templates.push_back(PageTemplate{"page", {kFrame}, kPageWidth, kPageHeight, nullptr});
  tpl.flowables = std::move(story);
  auto doc = DocTemplate::build(std::move(tpl));
  EXPECT_TRUE(doc);
  return doc ? std::move(*doc) : canvas::Document{};
}

std::string written(const canvas::Document& doc) {
  auto bytes = pdf::write_pdf(doc, serif(), {});
  EXPECT_TRUE(bytes);
  return bytes ? pdf::testing::as_string(*bytes) : std::string();
}

// The DrawStrings of one page grouped by line top.
std::map<std::int64_t, std::vector<cmd::DrawString>> lines_of(const canvas::Page& page) {
  std::map<std::int64_t, std::vector<cmd::DrawString>> out;
  for (const auto& c : page.commands) {
    if (const auto* s = c.get_if<cmd::DrawString>()) out[s->y.to_milli()].push_back(*s);
  }
  return out;
}

TEST(TextStoryPdf, ManyPagesOfJustifiedText) {
  std::vector<FlowablePtr> story;
  constexpr std::size_t kParagraphs = 40;
  for (std::size_t i = 0; i < kParagraphs; ++i) {
    story.push_back(std::make_unique<Paragraph>(justified(words(token(i), 95, i))));
  }
  const canvas::Document doc = build(std::move(story));
  ASSERT_GE(doc.pages.size(), 5u);

  const std::string pdf = written(doc);
  EXPECT_QPDF_CLEAN(pdf);
  const std::string text = pdf::testing::extracted_text(pdf);
  std::size_t at = 0;
  for (std::size_t i = 0; i < kParagraphs; ++i) {
    const std::size_t found = text.find(token(i), at);
    ASSERT_NE(found, std::string::npos) << token(i);
    at = found;
  }
  EXPECT_NE(text.find("quiet"), std::string::npos);

  // A full page ends inside a paragraph (its bottom line is no last line,
  // so it is justified word by word out to the frame's right edge; the top
  // line of the next page continues the same paragraph justified), or with
  // a paragraph's end where the next one would leave fewer than two lines
  // (orphans) and starts the next page instead.
  const font::FontRegistry& registry = *serif();
  const auto right_end = [&](const std::vector<cmd::DrawString>& line) {
    const cmd::DrawString& last = line.back();
    return last.x.add(registry.measure_text("DejaVu Serif", pt(11), last.text));
  };
  for (std::size_t p = 0; p + 1 < doc.pages.size(); ++p) {
    const auto lines = lines_of(doc.pages[p]);
    ASSERT_FALSE(lines.empty()) << p;
    const auto& bottom = lines.rbegin()->second;
    {
      const auto next = lines_of(doc.pages[p + 1]);
      ASSERT_FALSE(next.empty()) << p + 2;
      if (next.begin()->second.front().text.view().starts_with("Para")) {
        // Two lines of the next paragraph would not have fitted here.
        const Pt bottom_end = Pt::from_milli(lines.rbegin()->first).add(pt(14.85));
        EXPECT_LT(kFrame.y.add(kFrame.height).sub(bottom_end), pt(2 * 14.85)) << "page " << p + 1;
        continue;
      }
    }
    EXPECT_GE(bottom.size(), 2u) << "page " << p + 1;
    // Each gap is rounded up to the thousandth: at most 1/1000 pt off per gap.
    const auto off = std::llabs(right_end(bottom).to_milli() - kFrame.x.add(kFrame.width).to_milli());
    EXPECT_LE(off, static_cast<long long>(bottom.size())) << "page " << p + 1;
    const auto next = lines_of(doc.pages[p + 1]);
    const auto& top = next.begin()->second;
    EXPECT_GE(top.size(), 2u) << "page " << p + 2;
    EXPECT_EQ(top.front().x, kFrame.x) << p + 2;
  }
}

TEST(TextStoryPdf, ListItemTallerThanAPageContinues) {
  style::TextStyle marker_style;
  Paragraph marker = Paragraph("1.").with_style(marker_style).with_tag("Lbl");
  std::string body_text;
  for (std::size_t i = 0; i < 120; ++i) body_text += (i ? "\n" : "") + std::string("Line") + std::to_string(i);
  Paragraph body = Paragraph(body_text).with_tag("LBody");
  std::vector<FlowablePtr> story;
  story.push_back(std::make_unique<Paragraph>(justified(words("Before", 30, 1))));
  story.push_back(
      std::make_unique<ListItemFlowable>(std::move(marker), std::make_unique<Paragraph>(std::move(body)), pt(4)));
  story.push_back(std::make_unique<Paragraph>(justified(words("After", 30, 2))));
  const canvas::Document doc = build(std::move(story));
  ASSERT_GE(doc.pages.size(), 3u);

  // Every body line is drawn once, in order, at one x on every page; the
  // marker only once.
  std::vector<std::string> seen;
  std::optional<Pt> body_x;
  std::size_t markers = 0;
  for (const auto& page : doc.pages) {
    for (const auto& c : page.commands) {
      const auto* s = c.get_if<cmd::DrawString>();
      if (s == nullptr) continue;
      if (s->text == "1.") ++markers;
      if (!s->text.view().starts_with("Line")) continue;
      seen.push_back(s->text);
      if (!body_x) body_x = s->x;
      EXPECT_EQ(s->x, *body_x) << s->text;
      EXPECT_LE(s->y.add(pt(14.4)), kFrame.y.add(kFrame.height)) << s->text;  // nothing below the frame
    }
  }
  ASSERT_EQ(seen.size(), 120u);
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], "Line" + std::to_string(i));
  EXPECT_EQ(markers, 1u);

  const std::string pdf = written(doc);
  EXPECT_QPDF_CLEAN(pdf);
  const std::string text = pdf::testing::extracted_text(pdf);
  const std::size_t before = text.find("Before"), last = text.find("Line119"), after = text.find("After");
  ASSERT_NE(before, std::string::npos);
  ASSERT_NE(last, std::string::npos);
  ASSERT_NE(after, std::string::npos);
  EXPECT_LT(before, last);
  EXPECT_LT(last, after);
}

}  // namespace
}  // namespace qv::layout
