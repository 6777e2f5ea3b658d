#include "engine/plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "render_test_support.h"

namespace qv::engine {
namespace {

using canvas::Command;
using canvas::Pt;
namespace cmd = canvas::cmd;
using namespace testing_support;

constexpr canvas::Size kA4{Pt::from_milli(595280), Pt::from_milli(841890)};

Pt pt(double v) { return Pt::from_milli(static_cast<std::int64_t>(v * 1000 + (v < 0 ? -0.5 : 0.5))); }
PlanBox box(double x, double y, double w, double h) { return PlanBox{pt(x), pt(y), pt(w), pt(h)}; }

TEST(ParseBboxMarker, Values) {
  struct Case {
    std::string value;
    std::optional<PlanBox> expected;
  };
  const Case cases[] = {
      {"1000,2000,3000,4000", box(1, 2, 3, 4)},
      {"1000, 2000 ,3000,4000,9", box(1, 2, 3, 4)},
      {"-1500,+2000,0,7", box(-1.5, 2, 0, 0.007)},
      {"1000,2000,3000", std::nullopt},
      {"1000,,3000,4000", std::nullopt},
      {"1000,2x,3000,4000", std::nullopt},
      {"1.5,2,3,4", std::nullopt},
      {"99999999999999999999,1,1,1", std::nullopt},  // overflows 64 bits
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_bbox_marker(c.value), c.expected) << c.value;
  // The largest magnitudes saturate at the ends of the length range.
  const auto big = parse_bbox_marker("9223372036854775807,-9223372036854775808,0,0");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->x.raw(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(big->y.raw(), std::numeric_limits<std::int64_t>::min());
}

TEST(CommandBounds, Cases) {
  Engine e = build_engine(EngineBuilder());
  const font::FontRegistry& fonts = *e.font_registry();
  struct Case {
    std::string name;
    std::vector<Command> list;
    std::optional<PlanBox> expected;
  };
  const Case cases[] = {
      {"saved translate",
       {cmd::SaveState{}, cmd::Translate{pt(10), pt(20)}, cmd::DrawRect{pt(0), pt(0), pt(5), pt(5)}, cmd::RestoreState{},
        cmd::DrawRect{pt(100), pt(100), pt(1), pt(1)}},
       box(10, 20, 91, 81)},
      {"restore without save resets",
       {cmd::Translate{pt(50), pt(50)}, cmd::RestoreState{}, cmd::DrawRect{pt(1), pt(2), pt(3), pt(4)}},
       box(1, 2, 3, 4)},
      {"marker switches to marker mode",
       {cmd::Meta{"__qv_bbox", "1000,2000,3000,4000"}, cmd::DrawRect{pt(0), pt(0), pt(500), pt(500)},
        cmd::Meta{"__qv_bbox", "bad"}, cmd::Meta{"__qv_bbox", "0,10000,500,500"}},
       box(0, 2, 4, 8.5)},
      {"marker ignores the transform",
       {cmd::Translate{pt(100), pt(100)}, cmd::Meta{"__qv_bbox", "1000,2000,3000,4000"}}, box(1, 2, 3, 4)},
      {"unreadable marker changes nothing",
       {cmd::Meta{"__qv_bbox", "1000,2000,3000"}, cmd::DrawRect{pt(7), pt(8), pt(1), pt(1)}}, box(7, 8, 1, 1)},
      {"clip path counted at the next fill",
       {cmd::MoveTo{pt(0), pt(0)}, cmd::LineTo{pt(10), pt(10)}, cmd::ClipPath{}, cmd::MoveTo{pt(20), pt(5)},
        cmd::Fill{}},
       box(0, 0, 20, 10)},
      {"unpainted path is not counted", {cmd::MoveTo{pt(0), pt(0)}, cmd::LineTo{pt(10), pt(10)}}, std::nullopt},
      {"scale", {cmd::Scale{2, 3}, cmd::DrawImage{pt(1), pt(1), pt(1), pt(1), "i"}}, box(2, 3, 2, 3)},
      {"quarter turn",
       {cmd::Rotate{1.5707964f}, cmd::DrawRect{pt(0), pt(0), pt(10), pt(5)}},
       box(-5, 0, 5, 10)},
      {"concat matrix",
       {cmd::ConcatMatrix{1, 0, 0, 1, pt(3), pt(4)}, cmd::DrawForm{pt(0), pt(0), pt(2), pt(2), "f"}},
       box(3, 4, 2, 2)},
      {"glyph run widened by the size",
       {cmd::SetFontSize{pt(10)},
        cmd::DrawGlyphRun{pt(100), pt(50), {1, 2}, {{pt(5), pt(0)}, {pt(6), pt(0)}}, 1, 0, 0, 1}},
       box(90, 40, 31, 20)},
      {"tags colours and other metas only",
       {cmd::BeginTag{.role = "P", .mcid = 0u}, cmd::SetFillColor{}, cmd::Meta{"k", "v"}, cmd::EndTag{}},
       std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(command_bounds(c.list, fonts), c.expected) << c.name;

  // Strings are measured with the current font and size.
  const Pt w = fonts.measure_text("Courier", pt(20), "abc");
  EXPECT_EQ(command_bounds({cmd::SetFontName{"Courier"}, cmd::SetFontSize{pt(20)}, cmd::DrawString{pt(1), pt(2), "abc"}},
                           fonts),
            (PlanBox{pt(1), pt(2), w, pt(20)}));
}

canvas::Document doc_of(std::vector<std::vector<Command>> pages) {
  canvas::Document d;
  d.page_size = kA4;
  for (auto& p : pages) d.pages.push_back(canvas::Page{std::move(p)});
  return d;
}

const Command kRect = cmd::DrawRect{pt(1), pt(1), pt(1), pt(1)};

TEST(WriteJitPlan, IdsLayersAndBounds) {
  Engine e = build_engine(EngineBuilder());
  const auto content = doc_of({{kRect}, {kRect}, {}});
  const auto background = doc_of({{kRect}, {kRect}, {}});
  const auto overlay = doc_of({{}, {kRect}, {}});
  const auto plan = write_jit_plan(5, content, &background, &overlay, std::nullopt, {}, *e.font_registry());
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->pages.size(), 3u);
  EXPECT_EQ(plan->paintables.size(), 5u);
  EXPECT_EQ(plan->page_count, 3u);
  EXPECT_EQ(plan->doc_id, 5u);
  auto ids = [&](std::size_t page) {
    std::vector<std::pair<std::uint64_t, PlanLayer>> out;
    for (const auto& p : plan->pages[page].placements) out.emplace_back(p.id, p.layer);
    return out;
  };
  using L = PlanLayer;
  EXPECT_EQ(ids(0), (std::vector<std::pair<std::uint64_t, PlanLayer>>{{1, L::Bg}, {0, L::Content}}));
  EXPECT_EQ(ids(1), (std::vector<std::pair<std::uint64_t, PlanLayer>>{{3, L::Bg}, {2, L::Content}, {4, L::Overlay}}));
  EXPECT_TRUE(ids(2).empty());
  EXPECT_EQ(plan->pages[1].n, 2u);
  EXPECT_EQ(plan->pages[1].page_count, 3u);

  // No measurable geometry: the whole page.
  const auto tags = doc_of({{cmd::BeginTag{.role = "P", .mcid = 0u}, cmd::EndTag{}}});
  const auto tag_plan = write_jit_plan(0, tags, nullptr, nullptr, std::nullopt, {}, *e.font_registry());
  EXPECT_EQ(tag_plan->pages[0].placements.at(0).bbox, (PlanBox{Pt(), Pt(), kA4.width, kA4.height}));
}

TEST(WriteJitPlan, Records) {
  ScratchDir dir;
  const fs::path debug_path = dir / "debug.log";
  Engine e = build_engine(EngineBuilder().debug_out(debug_path));
  const auto content = doc_of({{cmd::DrawRect{pt(36), pt(40.5), pt(523.28), pt(100)}}, {}});
  const auto overlay = doc_of({{cmd::DrawRect{pt(36), pt(700.5), pt(10), pt(100)}}, {}});
  PageData data;
  data.page_count = 2;
  data.pages.resize(2);
  std::vector<std::string> two_hundred(200, "v");
  std::vector<std::string> two_hundred_one(201, "q\"");
  data.pages[0]["b"] = PageValue{PageValue::Every{two_hundred}};
  data.pages[0]["B"] = PageValue{PageValue::Every{two_hundred_one}};
  data.pages[0]["a"] = PageValue{PageValue::Sum{-350, 2}};
  data.pages[1]["a"] = PageValue{PageValue::Count{7}};
  const auto plan = write_jit_plan(0, content, nullptr, &overlay, data, e.debug_log(), *e.font_registry());
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->page_data, data);
  diag::write_debug_summary(e.debug_log(), {}, "flush");
  const std::string text = read_file(debug_path);
  EXPECT_NE(text.find(R"({"type":"jit.plan","doc_id":0,"pages":2,"paintables":2,"overlay_pages":2,"background_pages":0,)"
                      R"("page_data":true,"page_bounds":[{"x":36.000,"y":40.500,"w":523.280,"h":760.000},null]})"
                      "\n"),
            std::string::npos)
      << text;
  const auto all = read_records(debug_path);
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[0]["type"], "jit.plan");
  EXPECT_EQ(all[1]["type"], "jit.docplan");
  const auto docplan = records_of_type(all, "jit.docplan").at(0);
  EXPECT_EQ(docplan["page_count"], 2);
  EXPECT_EQ(docplan["font_use"], 0);
  EXPECT_NE(text.find(R"("page_size":{"w":595.280,"h":841.890})"), std::string::npos);
  const auto& p0 = docplan["pages"][0];
  EXPECT_EQ(p0["placements"].size(), 2u);
  EXPECT_EQ(p0["placements"][1]["layer"], "overlay");
  EXPECT_EQ(p0["data"]["b"]["every"].size(), 200u);
  EXPECT_FALSE(p0["data"]["b"].contains("truncated"));
  EXPECT_EQ(p0["data"]["B"]["every"].size(), 200u);
  EXPECT_EQ(p0["data"]["B"]["every"][0], "q\"");
  EXPECT_EQ(p0["data"]["B"]["truncated"], true);
  EXPECT_EQ(p0["data"]["B"]["total"], 201);
  EXPECT_NE(text.find(R"("data":{"B":{"every":[)"), std::string::npos);  // byte order: B, a, b
  EXPECT_NE(text.find(R"(,"truncated":true,"total":201},"a":{"sum":-350,"scale":2},"b":{"every":[)"), std::string::npos);
  EXPECT_NE(text.find(R"("data":{"a":{"count":7}}})"), std::string::npos);
  EXPECT_EQ(docplan["pages"][1]["placements"].size(), 0u);
}

TEST(WriteJitPlanDeathTest, LayerPageCountMismatchIsABrokenInvariant) {
  Engine e = build_engine(EngineBuilder());
  const auto content = doc_of({{kRect}});
  const auto two = doc_of({{kRect}, {kRect}});
  EXPECT_DEBUG_DEATH((void)write_jit_plan(0, content, &two, nullptr, std::nullopt, {}, *e.font_registry()),
                     "one page per page");
}

}  // namespace
}  // namespace qv::engine
