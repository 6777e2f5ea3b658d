// Flex columns and inline-block rows taller than a page, paginated end to
// end: nothing below a page bottom may be lost.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../../pdf/reader_support.h"
#include "../paragraph/paragraph_support.h"
#include "flex_support.h"
#include "layout/container/container.h"
#include "layout/paginate/paginator.h"
#include "layout/paragraph/paragraph.h"
#include "pdf/document.h"

namespace qv::layout {
namespace {

using namespace testing;

// The frame leaves 36 pt on every side: 595.28 - 72 = 523.28 wide and 841.89 - 72 = 769.89 high,
// so its bottom edge is at 805.89. The page counts the tests expect follow from these sizes.
const Pt kPageWidth = pt(595.28);
const Pt kPageHeight = pt(841.89);
const Frame kFrame{pt(36), pt(36), pt(523.28), pt(769.89)};

// Built on the first call and shared afterwards, so the paragraphs are measured with the same
// fonts that the PDF writer later receives.
std::shared_ptr<const font::FontRegistry> serif() {
  static const std::shared_ptr<const font::FontRegistry> registry = [] {
    auto r = std::make_shared<font::FontRegistry>();
    EXPECT_FALSE(r->register_file(test::kDejaVuSerif, font::FontSourceKind::File).has_value());
    return std::shared_ptr<const font::FontRegistry>(r);
  }();
  return registry;
}

// Pads the number to three digits, so 7 gives "Item007" and no token is the start of another,
// which keeps substring counts exact. The index must stay below 1000: with four digits 3 -
// n.size() would wrap around.
std::string token(std::size_t i) {
  std::string n = std::to_string(i);
  return "Item" + std::string(3 - n.size(), '0') + n;
}

FlowablePtr paragraph(std::size_t i) {
  static const std::vector<std::string> pool = {"quiet", "river", "stone", "lantern", "meadow",
                                                "harbour", "ember", "orchard", "willow", "compass"};
  std::string text = token(i);
  // The step 7 shares no factor with the pool's 10 words, so 40 words run through the whole pool
  // four times. The index shifts the start: paragraph 1 begins with pool[3], then pool[0].
  for (std::size_t k = 0; k < 40; ++k) text += " " + pool[(i * 3 + k * 7) % pool.size()];
  style::TextStyle s;
  s.font_name = style::make_shared_string("DejaVu Serif");
  s.font_size = pt(11);
  s.line_height = pt(14);
  s.line_height_normal = false;
  return std::make_unique<Paragraph>(Paragraph(std::move(text)).with_style(std::move(s)).with_font_registry(serif()));
}

canvas::Document build(std::vector<FlowablePtr> story) {
  DocTemplate tpl;
  tpl.page_templates.push_back(PageTemplate{"page", {kFrame}, kPageWidth, kPageHeight, nullptr});
  tpl.flowables = std::move(story);
  auto doc = DocTemplate::build(std::move(tpl));
  EXPECT_TRUE(doc);
  // A failed build is reported above and yields an empty document, so the caller's page count
  // check fails too instead of an empty result being dereferenced.
  return doc ? std::move(*doc) : canvas::Document{};
}

std::size_t occurrences(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Even at a single 14 pt line each, 40 paragraphs and 39 gaps of 6 pt need 794 pt, more than the
// frame's 769.89, so the column has to be split.
TEST(FlexStoryPdf, ColumnTallerThanAPageSpansPages) {
  std::vector<FlexItem> items;
  constexpr std::size_t kParagraphs = 40;
  for (std::size_t i = 0; i < kParagraphs; ++i) items.push_back(item(paragraph(i)));
  auto column = std::make_unique<FlexFlowable>(flex(std::move(items), {.direction = style::FlexDirection::Column, .gap = 6}));
  std::vector<FlowablePtr> children;
  children.push_back(std::move(column));
  std::vector<FlowablePtr> story;
  story.push_back(std::make_unique<ContainerFlowable>(std::move(children), pt(11), pt(11)));
  const canvas::Document doc = build(std::move(story));
  EXPECT_GE(doc.pages.size(), 3u);

  auto bytes = pdf::write_pdf(doc, serif(), {});
  ASSERT_TRUE(bytes);
  const std::string text = pdf::testing::extracted_text(pdf::testing::as_string(*bytes));
  std::size_t at = 0;
  for (std::size_t i = 0; i < kParagraphs; ++i) {
    // Exactly one hit catches both a paragraph lost at a page break and one repeated on the next
    // page.
    EXPECT_EQ(occurrences(text, token(i)), 1u) << token(i);
    const std::size_t found = text.find(token(i), at);
    ASSERT_NE(found, std::string::npos) << token(i);
    // Each search starts at the previous token's position, so a paragraph that comes out before
    // its predecessor is not found and the test stops.
    at = found;
  }
  // Every drawn line lies inside the frame.
  for (const canvas::Page& page : doc.pages) {
    for (const auto& c : page.commands) {
      if (const auto* s = c.get_if<canvas::cmd::DrawString>()) {
        EXPECT_LE(s->y, kFrame.y.add(kFrame.height)) << s->text;
      }
    }
  }
}

// Draws its label as a string where it is placed.
class LabelBox final : public Flowable {
 public:
  explicit LabelBox(std::string label) : label_(std::move(label)) {}
  FlowablePtr clone_box() const override { return std::make_unique<LabelBox>(label_); }
  // The size ignores the room offered, and split() is not overridden here, so a row of these boxes
  // can only move to the next page whole.
  Size wrap(const LayoutContext&, Pt, Pt) const override { return Size{pt(150), pt(100)}; }
  void draw(const LayoutContext&, canvas::Canvas& c, Pt x, Pt y, Pt, Pt) const override {
    c.append(canvas::cmd::DrawString{x, y, label_});
  }
  BreakProps pagination() const override { return {}; }
  std::string_view type_name() const override { return "quirevane::flowable::Spacer"; }

 private:
  std::string label_;
};

// Three boxes of 150 pt fit the 523.28 pt width, a fourth would need 600, so 30 boxes make ten
// rows. Seven rows take 700 of the 769.89 pt and the other three go to the second page.
TEST(FlexStoryPdf, InlineRowsTallerThanAPageSpanPages) {
  std::vector<InlineBlockItem> items;
  constexpr std::size_t kBoxes = 30;
  for (std::size_t i = 0; i < kBoxes; ++i) items.push_back(InlineBlockItem{std::make_unique<LabelBox>(token(i))});
  std::vector<FlowablePtr> story;
  story.push_back(std::make_unique<InlineBlockLayoutFlowable>(std::move(items)));
  const canvas::Document doc = build(std::move(story));
  ASSERT_EQ(doc.pages.size(), 2u);  // ten rows of 100 pt, seven to a page

  std::map<std::string, int> drawn;
  for (std::size_t p = 0; p < doc.pages.size(); ++p) {
    for (const auto& c : doc.pages[p].commands) {
      if (const auto* s = c.get_if<canvas::cmd::DrawString>()) {
        ++drawn[s->text];
        // The box draws its string at its own top edge, so adding its 100 pt height gives the
        // bottom that must stay within the frame.
        EXPECT_LE(s->y.add(pt(100)), kFrame.y.add(kFrame.height)) << s->text;
      }
    }
  }
  // Looking up a label that was never drawn inserts a zero, so a lost box fails here just as one
  // drawn twice does.
  for (std::size_t i = 0; i < kBoxes; ++i) EXPECT_EQ(drawn[token(i)], 1) << token(i);
}

}  // namespace
}  // namespace qv::layout
