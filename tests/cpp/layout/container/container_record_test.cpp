/*
 * Checks what a container stores rather than how it lays out: its defaults, the rules its setters
 * keep, and what a copy shares with its source. Box styles sit in records that several containers
 * may hold, read through box() and changed through edit_box(), which must not alter another
 * holder's view. Sharing is tested by comparing pointers, and a counter of the children's wraps
 * tells a cached layout from a new one.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "container_support.h"

namespace qv::layout::testing {
namespace {

using canvas::BackgroundPaint;
using canvas::PaintFilterSpec;

TEST(ContainerRecord, NewHoldsTheDefaults) {
  const ContainerFlowable c = container();
  EXPECT_TRUE(c.children.empty());
  EXPECT_EQ(c.font_size, pt(12));
  for (const auto& l : c.box().margin) EXPECT_EQ(l, Length::zero());
  for (const auto& l : c.box().border_radius) EXPECT_EQ(l, Length::zero());
  EXPECT_EQ(c.box().width.kind, Length::Kind::Auto);
  EXPECT_EQ(c.box().max_height.kind, Length::Kind::Auto);
  EXPECT_EQ(c.box().box_sizing, style::BoxSizing::ContentBox);
  for (auto s : c.box().border_style) EXPECT_EQ(s, style::LineStyle::Solid);
  EXPECT_EQ(c.box().border_color[2], (canvas::Color{0, 0, 0}));
  EXPECT_FALSE(c.box().outline_visible);
  EXPECT_FALSE(c.box().background || c.box().background_paint || c.box().paint_filter || c.box().backdrop_filter ||
               c.box().clip_path);
  EXPECT_EQ(c.box().transform_origin[0], Length::percent(0.5f));
  EXPECT_EQ(c.box().transform_origin[1], Length::percent(0.5f));
  EXPECT_EQ(c.box().clip_path_box, style::GeometryBox::BorderBox);
  EXPECT_EQ(c.box().opacity, 1.0f);
  EXPECT_TRUE(c.visible);
  EXPECT_FALSE(c.box().isolation || c.containing_block || c.clip_root_applied);
  EXPECT_EQ(c.break_props, BreakProps{});
  EXPECT_FALSE(c.role);
  EXPECT_EQ(c.layout_cache.peek(), nullptr);  // made on first use
  EXPECT_EQ(c.type_name(), "quirevane::flowable::ContainerFlowable");
  EXPECT_FALSE(c.is_absolute() || c.is_relative() || c.is_fixed());
  EXPECT_EQ(c.z_index(), 0);
  EXPECT_TRUE(c.meta_entries().empty());
}

TEST(ContainerRecord, EqualBoxesShareOneRecordAndEditsCopyIt) {
  ContainerFlowable c = container();
  const ContainerFlowable fresh = container();
  // Fresh containers point at the one default record, so an edit made in place would change the
  // defaults for all of its holders.
  EXPECT_EQ(c.shared_box(), default_container_box());
  EXPECT_EQ(fresh.shared_box(), c.shared_box());

  // A write never shows through another holder of the record.
  ContainerFlowable copy = c.clone();
  copy.edit_box().margin[0] = len(5);
  EXPECT_EQ(c.box().margin[0], Length::zero());
  EXPECT_EQ(default_container_box()->margin[0], Length::zero());
  EXPECT_EQ(copy.box().margin[0], len(5));
  // The source now holds an edited record instead of the default one; a write to its copy must
  // split off just the same.
  ContainerFlowable split_copy = copy.clone();
  split_copy.edit_box().padding[2] = len(1);
  EXPECT_EQ(copy.box().padding[2], Length::zero());
  EXPECT_EQ(copy.box().margin[0], len(5));

  ContainerBoxTable table;
  ContainerBox box;
  box.padding[1] = len(3);
  // The table finds records by value, so an equal box gets the pointer already handed out. A box
  // equal to the defaults yields the default record with or without a table; any other box passed
  // with a null table is not matched to the table's record.
  const auto first = share_container_box(&table, box);
  EXPECT_EQ(share_container_box(&table, box), first);
  EXPECT_EQ(share_container_box(&table, ContainerBox{}), default_container_box());
  EXPECT_EQ(share_container_box(nullptr, ContainerBox{}), default_container_box());
  EXPECT_NE(share_container_box(nullptr, box), first);
  ContainerBox other = box;
  // One default layer is enough to make this a different box, which must not be answered with the
  // first record.
  other.background_paints.push_back(canvas::BackgroundPaint{});
  EXPECT_NE(share_container_box(&table, other), first);
  EXPECT_EQ(*share_container_box(&table, other), other);

  // Many boxes that differ only where the table's hash does not look: each
  // still gets a record equal to itself, whether the table keeps it or not.
  std::vector<std::shared_ptr<const ContainerBox>> held;
  // The boxes differ in min_width alone, from 0 to 19 pt. Holding every record lets the next loop
  // check that later additions changed none of the earlier ones.
  for (int i = 0; i < 20; ++i) {
    ContainerBox b = box;
    b.min_width = len(i);
    held.push_back(share_container_box(&table, b));
  }
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(held[static_cast<std::size_t>(i)]->min_width, len(i)) << i;
    ContainerBox b = box;
    b.min_width = len(i);
    // Compared by value, since a record the table did not keep comes back under another pointer.
    EXPECT_EQ(*share_container_box(&table, b), b) << i;
  }
}

// A filter that changes nothing is dropped by both setters. The tolerance is 1e-6: a factor of
// 1.0000005 is about 0.0000005 from its neutral 1 and counts as none, while a blur of 0.001 pt is
// kept.
TEST(ContainerRecord, IdentityFiltersAreStoredAsNone) {
  const auto filter = [](auto change) {
    PaintFilterSpec f;
    change(f);
    return f;
  };
  struct Case {
    const char* what;
    PaintFilterSpec filter;
    bool stored;
  };
  // Comparisons with NaN are false, so a check for "differs by more than 1e-6" would take it as
  // neutral and drop it; the NaN rows require it to be stored.
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"neutral", PaintFilterSpec{}, false},
      {"factors within 1e-6", filter([](auto& f) { f.saturate = f.brightness = f.contrast = f.opacity = 1.0000005f; }),
       false},
      {"invert within 1e-6", filter([](auto& f) { f.invert = 0.0000005f; }), false},
      {"negative blur", filter([](auto& f) { f.blur_radius = pt(-1); }), false},
      {"blur 0.001 pt", filter([](auto& f) { f.blur_radius = pt(0.001); }), true},
      {"one drop shadow", filter([](auto& f) { f.drop_shadows.push_back({}); }), true},
      {"sepia 0.5", filter([](auto& f) { f.sepia = 0.5f; }), true},
      {"NaN hue", filter([](auto& f) { f.hue_rotate = nan; }), true},
      {"NaN opacity", filter([](auto& f) { f.opacity = nan; }), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ContainerFlowable a = container().with_filter(c.filter);
    const ContainerFlowable b = container().with_backdrop_filter(c.filter);
    EXPECT_EQ(a.box().paint_filter.has_value(), c.stored);
    EXPECT_EQ(b.box().backdrop_filter.has_value(), c.stored);
  }
  EXPECT_FALSE(container().with_filter(std::nullopt).box().paint_filter);
}

TEST(ContainerRecord, BackgroundSettersKeepPaintAndListsTogether) {
  const BackgroundPaint image = canvas::background::Image{"a.png"};
  ContainerFlowable c = container().with_background_paint(image);
  EXPECT_EQ(c.box().background_paint, image);
  // Setting one paint also makes it the sole entry of the layer list, so the two fields agree.
  ASSERT_EQ(c.box().background_paints.size(), 1u);

  // An empty layer list then clears both.
  ContainerFlowable d = container().with_background_paint(image).with_background_layers({}, {}, {}, {}, {}, {});
  EXPECT_FALSE(d.box().background_paint);
  EXPECT_TRUE(d.box().background_paints.empty());

  // Clearing the paint leaves the other lists alone.
  ContainerFlowable e = container()
                            .with_background_layers({image}, {style::BackgroundSize{}}, {}, {{1, 1}}, {2}, {1})
                            .with_background_paint(std::nullopt);
  EXPECT_TRUE(e.box().background_paints.empty());
  EXPECT_FALSE(e.box().background_paint);
  EXPECT_EQ(e.box().background_sizes.size(), 1u);
  EXPECT_EQ(e.box().background_repeats.size(), 1u);
  // The differing values 2 and 1 would reveal the origin and clip lists being swapped.
  EXPECT_EQ(e.box().background_origins, std::vector<std::uint8_t>{2});
  EXPECT_EQ(e.box().background_clips, std::vector<std::uint8_t>{1});

  const BackgroundPaint other = canvas::background::Image{"b.png"};
  ContainerFlowable f = container().with_background_layers({other, image}, {}, {}, {}, {}, {});
  // With several layers the single paint is the first of the list, here b.png and not a.png.
  EXPECT_EQ(f.box().background_paint, other);
}

// Copies read the same image-size table and drawings as the source; a
// write to the copy's drawings leaves the source's as they were.
TEST(ContainerRecord, CopiesShareTheBackgroundAssets) {
  EXPECT_EQ(container().image_sizes(), nullptr);
  EXPECT_EQ(container().background_drawings(), nullptr);
  const BackgroundPaint image = canvas::background::Image{"a.svg"};
  ContainerFlowable c = container().with_background_paint(image);
  auto drawings = std::make_shared<BackgroundDrawings>();
  drawings->emplace("a.svg", std::make_shared<const std::string>("<svg/>"));
  c.set_background_drawings(drawings);
  ASSERT_NE(c.image_sizes(), nullptr);
  ContainerFlowable copy = c.clone();
  // Equal pointers, not just equal contents: copy and source read one table.
  EXPECT_EQ(copy.image_sizes(), c.image_sizes());
  EXPECT_EQ(copy.background_drawings(), drawings.get());
  // This resets the copy's own pointer. The source keeps its map, and both still use the same
  // image-size table.
  copy.set_background_drawings(nullptr);
  EXPECT_EQ(copy.background_drawings(), nullptr);
  EXPECT_EQ(copy.image_sizes(), c.image_sizes());
  EXPECT_EQ(c.background_drawings(), drawings.get());
  // Drawings alone, without layers, make no image-size table.
  ContainerFlowable plain = container();
  plain.set_background_drawings(drawings);
  EXPECT_EQ(plain.image_sizes(), nullptr);
  EXPECT_EQ(plain.background_drawings(), drawings.get());
}

TEST(ContainerRecord, SecondRoleReplacesTheFirst) {
  // The second call overwrites the first; roles are neither nested nor joined.
  ContainerFlowable c = container().with_tag_role("L").with_tag_role("LI");
  ASSERT_TRUE(c.role);
  EXPECT_EQ(*c.role, "LI");
  const ContainerFlowable copy = c.clone();
  EXPECT_EQ(copy.role, c.role);  // shared, not copied
}

TEST(ContainerRecord, CloneSharesTheLayoutCache) {
  // Both probes count into this one counter, so measuring the container once adds 2.
  auto wraps = std::make_shared<std::atomic<int>>(0);
  std::vector<FlowablePtr> kids;
  kids.push_back(probe({}, wraps));
  kids.push_back(probe({}, wraps));
  const ContainerFlowable c = container(std::move(kids));
  EXPECT_EQ(c.wrap(LayoutContext{}, pt(300), pt(500)), (Size{pt(300), pt(20)}));
  EXPECT_EQ(*wraps, 2);
  // Cloned after the first wrap, so the cache already holds the answer for 300 by 500.
  const FlowablePtr copy = c.clone_box();
  EXPECT_EQ(copy->wrap(LayoutContext{}, pt(300), pt(500)), (Size{pt(300), pt(20)}));
  EXPECT_EQ(*wraps, 2);  // answered from the shared cache
  // The available height is part of what the cache looks up, even though the size comes out as the
  // same 20 pt.
  EXPECT_EQ(copy->wrap(LayoutContext{}, pt(300), pt(400)), (Size{pt(300), pt(20)}));
  EXPECT_EQ(*wraps, 4);  // another height is computed anew
  EXPECT_EQ(c.wrap(LayoutContext{}, pt(300), pt(400)).height, pt(20));
  EXPECT_EQ(*wraps, 4);  // and serves the source as well
}

// A copy with a cache of its own lays out and draws as the source, reading
// the same children, box and role, but makes no cache record for the source
// and shares none with it.
TEST(ContainerRecord, CloneWithOwnCacheCopiesAllButTheCache) {
  auto wraps = std::make_shared<std::atomic<int>>(0);
  std::vector<FlowablePtr> kids;
  kids.push_back(probe({}, wraps));
  kids.push_back(probe({}, wraps));
  canvas::background::LinearGradient gradient;
  gradient.stops = {{0.0f, {1, 0, 0}}, {1.0f, {0, 0, 1}}};
  ContainerFlowable c = container(std::move(kids)).with_background_paint(gradient).with_tag_role("Div");
  c.edit_box().background = canvas::Color{10, 20, 30};
  // 4 pt of top padding over two 10 pt children gives the 24 pt expected below; the left border
  // adds no height.
  c.edit_box().padding[0] = len(4);
  c.edit_box().border_width[3] = Length::em(0.5f);
  c.break_props.break_before = style::BreakValue::Page;
  c.containing_block = true;
  c.tag_lang = std::make_shared<const std::string>("de");
  const ContainerFlowable copy = c.clone_with_own_cache();
  // This has to come before the source is wrapped, as that makes its cache.
  EXPECT_EQ(c.layout_cache.peek(), nullptr);
  EXPECT_EQ(copy.children.items(), c.children.items());
  EXPECT_EQ(copy.shared_box(), c.shared_box());
  EXPECT_EQ(copy.role, c.role);
  EXPECT_EQ(copy.tag_lang, c.tag_lang);
  EXPECT_EQ(copy.image_sizes(), c.image_sizes());
  EXPECT_EQ(copy.pagination(), c.pagination());
  // Packed into an array so that one comparison covers all five flags; containing_block is the one
  // set above.
  const auto flags = [](const ContainerFlowable& b) {
    return std::array{b.clip_root_applied, b.will_change_root_applied, b.mask_root_applied, b.visible,
                      b.containing_block};
  };
  EXPECT_EQ(flags(copy), flags(c));
  EXPECT_EQ(copy.wrap(LayoutContext{}, pt(300), pt(500)), (Size{pt(300), pt(24)}));
  EXPECT_EQ(*wraps, 2);
  // Had the copy's layout gone into a cache of the source, the next wrap would be answered from it
  // and the counter would stay at 2.
  EXPECT_EQ(c.layout_cache.peek(), nullptr);
  EXPECT_NE(copy.layout_cache.peek(), nullptr);
  EXPECT_EQ(c.wrap(LayoutContext{}, pt(300), pt(500)), (Size{pt(300), pt(24)}));
  EXPECT_EQ(*wraps, 4);  // measured anew: the copy's cache is its own
  EXPECT_NE(copy.layout_cache.peek(), c.layout_cache.peek());
  // Commands are turned into text, marks included, so content and order both have to match.
  const auto drawn = [](const ContainerFlowable& box) {
    std::vector<std::string> out;
    for (const Command& cmd : draw_commands_with_marks(box, 10, 20, 300, 24)) out.push_back(canvas::debug_text(cmd));
    return out;
  };
  // Without this, two empty lists would pass as equal drawings.
  EXPECT_FALSE(drawn(c).empty());
  EXPECT_EQ(drawn(copy), drawn(c));
}

}  // namespace
}  // namespace qv::layout::testing
