#include "layout/list_item.h"

#include <gtest/gtest.h>

#include "fake_flowables.h"
#include "layout/spacer.h"

namespace qv::layout {
namespace {

using canvas::Canvas;
using testing::pt;
namespace cmd = canvas::cmd;

// A box of a fixed height (and width, or the offered width when 0) that
// remembers the width it was last wrapped at and draws its box as a rect.
class Probe final : public Flowable {
 public:
  Probe(double width, double height) : width_(pt(width)), height_(pt(height)) {}
  FlowablePtr clone_box() const override { return std::make_unique<Probe>(*this); }
  Size wrap(const LayoutContext&, Pt w, Pt) const override {
    last_width = w;
    return Size{width_ == Pt() ? w : width_, height_};
  }
  void draw(const LayoutContext&, Canvas& c, Pt x, Pt y, Pt w, Pt h) const override { c.append(cmd::DrawRect{x, y, w, h}); }
  BreakProps pagination() const override { return {}; }
  std::string_view type_name() const override { return "quirevane::flowable::Probe"; }
  mutable Pt last_width;

 private:
  Pt width_, height_;
};

Paragraph bullet() { return Paragraph("\xE2\x80\xA2"); }  // 7.2 pt wide, 14.4 pt high at 12 pt

TEST(ListItem, WrapTakesTheOfferedWidthAndTheTallerSide) {
  struct Case {
    double body_height;
    double expected_height;
  };
  for (const Case& c : std::vector<Case>{{50, 50}, {5, 14.4}}) {
    const ListItemFlowable item(bullet(), std::make_unique<Probe>(20, c.body_height), pt(4));
    EXPECT_EQ(item.wrap(LayoutContext{}, pt(300), pt(1000)), (Size{pt(300), pt(c.expected_height)})) << c.body_height;
  }
  EXPECT_EQ(ListItemFlowable(bullet(), nullptr, pt(4)).pagination(), BreakProps{});
  EXPECT_EQ(ListItemFlowable(bullet(), nullptr, pt(4)).type_name(), "quirevane::flowable::ListItemFlowable");
}

TEST(ListItem, BodyIsNeverNarrowerThanOnePoint) {
  auto body = std::make_unique<Probe>(10, 10);
  const Probe* probe = body.get();
  const ListItemFlowable item(std::make_unique<Probe>(0, 10), std::move(body), pt(4));
  item.wrap(LayoutContext{}, pt(300), pt(1000));
  EXPECT_EQ(probe->last_width, pt(1));
}

TEST(ListItem, DrawsMarkerThenBodyAfterTheIndent) {
  const ListItemFlowable item(std::make_unique<Probe>(12, 10), std::make_unique<Probe>(0, 30), pt(4));
  Canvas canvas(pt(595.28), pt(841.89));
  item.draw(LayoutContext{}, canvas, pt(50), pt(60), pt(300), pt(30));
  EXPECT_EQ(canvas.commands(), (std::vector<canvas::Command>{cmd::DrawRect{pt(50), pt(60), pt(12), pt(30)},
                                                             cmd::DrawRect{pt(66), pt(60), pt(284), pt(30)}}));
}

// An item taller than the space left splits its body; the rest carries no
// marker and keeps the body at the same x.
TEST(ListItem, SplitsItsBody) {
  const ListItemFlowable item(std::make_unique<Probe>(12, 10),
                              std::make_unique<testing::LinesBox>("body", 0, 10, pt(10)), pt(4));
  std::optional<SplitParts> parts = item.split(LayoutContext{}, pt(300), pt(35));
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->first->wrap(LayoutContext{}, pt(300), pt(35)).height, pt(30));
  EXPECT_EQ(parts->rest->wrap(LayoutContext{}, pt(300), pt(1000)).height, pt(70));

  Canvas canvas(pt(595.28), pt(841.89));
  parts->first->draw(LayoutContext{}, canvas, pt(50), pt(0), pt(300), pt(35));
  parts->rest->draw(LayoutContext{}, canvas, pt(50), pt(100), pt(300), pt(100));
  const auto strings = canvas.commands();
  std::vector<std::string> placed;
  for (const auto& c : strings) {
    if (const auto* s = c.get_if<cmd::DrawString>()) placed.push_back(std::string(s->text) + "@" + std::to_string(s->x.to_milli()));
    if (c.is<cmd::DrawRect>()) placed.push_back("marker");
  }
  EXPECT_EQ(placed, (std::vector<std::string>{"marker", "body:0@66000", "body:1@66000", "body:2@66000",
                                              "body:3@66000", "body:4@66000", "body:5@66000", "body:6@66000",
                                              "body:7@66000", "body:8@66000", "body:9@66000"}));
  // The rest splits again the same way.
  std::optional<SplitParts> again = parts->rest->split(LayoutContext{}, pt(300), pt(25));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->rest->wrap(LayoutContext{}, pt(300), pt(1000)).height, pt(50));
}

TEST(ListItem, NoSplitWhenTheBodyCannotSplit) {
  const ListItemFlowable item(bullet(), std::make_unique<Probe>(0, 500), pt(4));
  EXPECT_FALSE(item.split(LayoutContext{}, pt(300), pt(100)).has_value());
  // Nor where the marker itself does not fit beside the body's first part.
  const ListItemFlowable tall_marker(std::make_unique<Probe>(12, 40),
                                     std::make_unique<testing::LinesBox>("body", 0, 10, pt(10)), pt(4));
  EXPECT_FALSE(tall_marker.split(LayoutContext{}, pt(300), pt(35)).has_value());
  EXPECT_TRUE(tall_marker.split(LayoutContext{}, pt(300), pt(45)).has_value());
}

// Break rules other than the defaults are kept and pass to clones and to
// both parts of a split; the defaults leave nothing behind.
TEST(ListItem, KeepsItsBreakRulesThroughClonesAndSplits) {
  BreakProps avoid;
  avoid.break_inside = style::BreakInside::Avoid;
  avoid.orphans = 4'000'000'000;
  ListItemFlowable item(std::make_unique<Probe>(12, 10), std::make_unique<testing::LinesBox>("body", 0, 10, pt(10)),
                        pt(4));
  item.set_break_props(avoid);
  EXPECT_EQ(item.pagination(), avoid);
  EXPECT_EQ(item.clone_box()->pagination(), avoid);
  std::optional<SplitParts> parts = item.split(LayoutContext{}, pt(300), pt(35));
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->first->pagination(), avoid);
  EXPECT_EQ(parts->rest->pagination(), avoid);
  item.set_break_props(BreakProps{});
  EXPECT_EQ(item.pagination(), BreakProps{});
  // The rest keeps the rules with its own indent, and gives them up alone.
  auto* rest = dynamic_cast<ListItemFlowable*>(parts->rest.get());
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(rest->indent(), pt(16));
  rest->set_break_props(BreakProps{});
  EXPECT_EQ(rest->pagination(), BreakProps{});
  EXPECT_EQ(rest->indent(), pt(16));
}

// The first part of a split item shows the item's own marker text; the
// rest shows none and keeps the body where it was.
TEST(ListItem, SplitKeepsTheOwnMarkerTextOnTheFirstPart) {
  auto model = std::make_shared<const Paragraph>(Paragraph("1. "));
  ListItemFlowable item(nullptr, std::make_unique<testing::LinesBox>("body", 0, 10, pt(10)), pt(4));
  item.set_marker_text(model, "10. ");
  const Pt marker_width = item.marker_size(LayoutContext{}, pt(300)).width;
  std::optional<SplitParts> parts = item.split(LayoutContext{}, pt(300), pt(35));
  ASSERT_TRUE(parts.has_value());
  const auto& first = dynamic_cast<const ListItemFlowable&>(*parts->first);
  const auto& rest = dynamic_cast<const ListItemFlowable&>(*parts->rest);
  ASSERT_TRUE(first.own_marker().has_value());
  EXPECT_EQ(first.own_marker()->text(), "10. ");
  EXPECT_FALSE(rest.marker);
  EXPECT_FALSE(rest.own_marker().has_value());
  EXPECT_EQ(rest.indent(), marker_width.add(pt(4)));
  Canvas canvas(pt(595.28), pt(841.89));
  first.draw(LayoutContext{}, canvas, pt(50), pt(0), pt(300), pt(35));
  std::vector<std::string> texts;
  for (const auto& c : canvas.commands()) {
    if (const auto* d = c.get_if<cmd::DrawString>()) texts.push_back(d->text);
  }
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "10.");
}

TEST(ListItem, TagsReadAsTheirRoles) {
  EXPECT_FALSE(ItemTag());
  EXPECT_EQ(*ItemTag(), "");
  EXPECT_EQ(*ItemTag(ItemTag::Role::ListItem), "LI");
  EXPECT_EQ(*ItemTag(ItemTag::Role::Body), "LBody");
  // Drawn around the item and its body, the body's tag inside the item's.
  ListItemFlowable item(std::make_unique<Probe>(12, 10), std::make_unique<Probe>(0, 30), pt(4));
  item.role = ItemTag::Role::ListItem;
  item.body_role = ItemTag::Role::Body;
  Canvas canvas(pt(595.28), pt(841.89));
  item.draw(LayoutContext{}, canvas, pt(50), pt(60), pt(300), pt(30));
  std::vector<std::string> seen;
  for (const auto& c : canvas.commands()) {
    if (const auto* b = c.get_if<cmd::BeginTag>()) seen.push_back("<" + std::string(b->role.view()));
    if (c.is<cmd::EndTag>()) seen.emplace_back(">");
    if (c.is<cmd::DrawRect>()) seen.emplace_back("rect");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"<LI", "rect", "<LBody", "rect", ">", ">"}));
}

TEST(ListItem, CloneCopiesTheBodyAndSharesTheImmutableMarker) {
  ListItemFlowable item(bullet(), std::make_unique<Probe>(0, 30), pt(4));
  item.role = ItemTag::Role::ListItem;
  item.body_role = ItemTag::Role::Body;
  const FlowablePtr copy = item.clone_box();
  const auto* c = dynamic_cast<const ListItemFlowable*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->marker.get(), item.marker.get());
  EXPECT_NE(c->body.get(), item.body.get());
  EXPECT_EQ(c->role, item.role);
  EXPECT_EQ(c->body_role, item.body_role);
  EXPECT_EQ(c->wrap(LayoutContext{}, pt(300), pt(100)), item.wrap(LayoutContext{}, pt(300), pt(100)));
}

// A marker that keeps only its text lays out and draws exactly as a
// paragraph of that text in its model's settings would, whatever those are:
// alignment, wrapping at a narrow width, spacing, decoration, role and
// language, right to left.
TEST(ListItem, TextMarkerMatchesTheParagraphItStandsFor) {
  struct Case {
    const char* name;
    const char* text;  // the item's own marker text; the model shows "1. "
    double width;
    bool rtl;
    void (*set)(style::TextStyle&, Paragraph&);
  };
  const std::vector<Case> cases = {
      {"plain", "12. ", 300, false, [](style::TextStyle&, Paragraph&) {}},
      // The longest text kept in place, the shortest kept on the heap.
      {"eleven bytes", "123456789. ", 300, false, [](style::TextStyle&, Paragraph&) {}},
      {"twelve bytes", "1234567890. ", 300, false, [](style::TextStyle&, Paragraph&) {}},
      {"empty", "", 300, false, [](style::TextStyle&, Paragraph&) {}},
      // Wider than any size kept: laid out afresh each time, still the same.
      {"huge width", "7. ", 3'000'000, false, [](style::TextStyle&, Paragraph&) {}},
      {"centred, narrow: wraps", "long marker text ", 30, false,
       [](style::TextStyle&, Paragraph& p) { p.text_align = LineAlign::Center; }},
      {"spacing and underline", "iv) ", 300, false,
       [](style::TextStyle& s, Paragraph&) {
         s.letter_spacing = pt(2);
         s.word_spacing = pt(3);
         s.text_decoration = style::TextDecorationLine::lines(true, false, false);
         s.color = canvas::Color{1, 0, 0, 1};
       }},
      {"no wrap, right to left", "\u05D1. ", 20, true,
       [](style::TextStyle& s, Paragraph& p) {
         s.direction = style::Direction::Rtl;
         p.no_wrap = true;
         p.text_align = LineAlign::Right;
       }},
  };
  for (const Case& c : cases) {
    style::TextStyle s = style::TextStyle::default_style();
    Paragraph settings("");
    c.set(s, settings);
    auto make = [&](std::string text) {
      Paragraph p = Paragraph(std::move(text))
                        .with_style(s)
                        .with_shared_tag(std::make_shared<const std::string>("Lbl"))
                        .with_tag_lang(std::make_shared<const std::string>("de"));
      p.text_align = settings.text_align;
      p.no_wrap = settings.no_wrap;
      p.break_props.orphans = 1;
      return p;
    };
    auto model = std::make_shared<const Paragraph>(make("1. "));
    const MarkerText marker(model, c.text);
    const Paragraph paragraph = make(c.text);
    EXPECT_EQ(marker.text(), c.text) << c.name;
    EXPECT_EQ(&marker.model(), model.get()) << c.name;
    EXPECT_EQ(marker.pagination(), paragraph.pagination()) << c.name;
    EXPECT_EQ(marker.preferred_width(), paragraph.preferred_width()) << c.name;
    EXPECT_EQ(marker.min_content_width(), paragraph.min_content_width()) << c.name;
    EXPECT_EQ(marker.wrap(LayoutContext{}, pt(c.width), kUnboundedHeight),
              paragraph.wrap(LayoutContext{}, pt(c.width), kUnboundedHeight))
        << c.name;

    // Whole items: the same sizes and commands with the item's own text in
    // the model's settings, with a marker flowable of that text and with a
    // paragraph of it; wrapped again (its kept size) and cloned, the same.
    auto run = [&](const ListItemFlowable& item) {
      Canvas canvas(pt(595.28), pt(841.89));
      const Size first = item.wrap(LayoutContext{}, pt(c.width + 40), pt(200));
      item.draw(LayoutContext{}, canvas, pt(50), pt(60), pt(c.width + 40), pt(200));
      // At another width, then the first again: no size kept for the wrong one.
      const Size narrower = item.wrap(LayoutContext{}, pt(c.width / 2 + 20), pt(200));
      EXPECT_EQ(item.wrap(LayoutContext{}, pt(c.width + 40), pt(200)), first) << c.name;
      return std::make_tuple(first, narrower, item.min_content_width(), canvas.commands());
    };
    auto item_with = [&](std::shared_ptr<const Flowable> m) {
      auto item = std::make_unique<ListItemFlowable>(std::move(m),
                                                     std::make_unique<testing::LinesBox>("body", 0, 3, pt(10)), pt(4));
      item->rtl = c.rtl;
      return item;
    };
    const auto own = item_with(nullptr);
    own->set_marker_text(model, c.text);
    ASSERT_TRUE(own->own_marker().has_value()) << c.name;
    EXPECT_EQ(own->own_marker()->text(), c.text) << c.name;
    EXPECT_EQ(own->marker.get(), model.get()) << c.name;
    const auto expected = run(*item_with(std::make_shared<const Paragraph>(make(c.text))));
    EXPECT_EQ(run(*own), expected) << c.name;
    EXPECT_EQ(run(*item_with(std::make_shared<const MarkerText>(model, c.text))), expected) << c.name;
    EXPECT_EQ(run(*item_with(std::shared_ptr<const Flowable>(marker.clone_box()))), expected) << c.name;
    const FlowablePtr copy = own->clone_box();
    EXPECT_EQ(run(dynamic_cast<const ListItemFlowable&>(*copy)), expected) << c.name;
    // The model itself is untouched: it still shows its own text.
    EXPECT_EQ(model->text(), "1. ") << c.name;
  }
}

TEST(Spacer, TakesOnlyVerticalRoom) {
  const Spacer negative(pt(-5));
  EXPECT_EQ(negative.wrap(LayoutContext{}, pt(300), pt(100)), (Size{pt(300), Pt()}));
  EXPECT_EQ(Spacer(pt(12)).wrap(LayoutContext{}, pt(200), pt(5)), (Size{pt(200), pt(12)}));
  EXPECT_EQ(negative.preferred_width(), std::optional<Pt>(Pt()));
  EXPECT_FALSE(negative.split(LayoutContext{}, pt(300), pt(1)).has_value());
  EXPECT_EQ(negative.type_name(), "quirevane::flowable::Spacer");
  BreakProps props;
  props.break_before = style::BreakValue::Page;
  EXPECT_EQ(Spacer(pt(1), props).pagination(), props);
  Canvas canvas(pt(100), pt(100));
  negative.draw(LayoutContext{}, canvas, pt(0), pt(0), pt(100), pt(100));
  EXPECT_TRUE(canvas.commands().empty());
}

}  // namespace
}  // namespace qv::layout
