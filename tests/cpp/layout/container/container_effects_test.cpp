/*
 * Checks how a container's effects (opacity, blending, isolation, filters, clip paths, backdrop
 * roots) turn its painting into forms that are defined and then drawn. The tests look at the
 * commands around a form, then step into its own command list to see what was nested and in which
 * order. They also hold form ids to two rules: equal drawings share an id, and different contents
 * do not. Two tests go on to write a PDF and hand it to an external tool, and they are skipped
 * when that tool is not installed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include <unistd.h>

#include "container_support.h"
#include "pdf/document.h"
#include "test_paths.h"

namespace qv::layout::testing {
namespace {

using canvas::BlendMode;
using Strings = std::vector<std::string>;

// A box with a fixed height and one background, so without effects it comes to SetFillColor and
// DrawRect. Anything beyond these two is due to the effect under test.
ContainerFlowable painted_box() {
  ContainerFlowable c = container();
  c.edit_box().height = len(20);
  c.edit_box().background = canvas::Color{1, 0, 0};
  return c;
}

// The command must be a DefineForm or a DefineIsolatedForm. The returned reference points into it,
// so the command list has to stay alive while the result is in use.
const std::vector<Command>& form_commands(const Command& c) {
  if (const auto* f = c.get_if<cmd::DefineIsolatedForm>()) return f->commands;
  return c.get_if<cmd::DefineForm>()->commands;
}

// Same precondition and lifetime as form_commands.
const util::TinyString& form_id(const Command& c) {
  if (const auto* f = c.get_if<cmd::DefineIsolatedForm>()) return f->resource_id;
  return c.get_if<cmd::DefineForm>()->resource_id;
}

// Searching backwards from position 0 can match nowhere but at the start, so the rest of the
// string is not scanned.
bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

TEST(ContainerEffects, OpacityMakesACompositeGroup) {
  ContainerFlowable c = painted_box();
  c.edit_box().opacity = 0.5f;
  Canvas canvas(pt(600), pt(800));
  // Puts one command on the canvas before the group, which shows up as the count 1 in the form id
  // below.
  canvas.append(cmd::Meta{"k", "v"});
  c.draw(LayoutContext{}, canvas, pt(36), pt(10.5), pt(100), pt(300));
  const auto& commands = canvas.commands();
  ASSERT_EQ(kind_names(commands),
            (Strings{"Meta", "DefineIsolatedForm", "SaveState", "SetOpacity", "DrawForm", "RestoreState"}));
  const auto& form = *commands[1].get_if<cmd::DefineIsolatedForm>();
  // The id consists of the kind, the number of commands already on the canvas, x and y in
  // thousandths of a point (36 gives 36000, 10.5 gives 10500), and a last part that depends on the
  // contents.
  EXPECT_TRUE(starts_with(form.resource_id, "composite:1:36000:10500:")) << form.resource_id;
  // The form is as large as the page, not as the box, so its contents keep their page coordinates
  // and it is drawn at (0, 0).
  EXPECT_EQ(form.width, pt(600));
  EXPECT_EQ(form.height, pt(800));
  EXPECT_EQ(kind_names(form.commands), (Strings{"Meta", "SetFillColor", "DrawRect", "Meta"}));  // the background, as decoration
  // The same value goes to fill and stroke.
  EXPECT_EQ(*commands[3].get_if<cmd::SetOpacity>(), (cmd::SetOpacity{0.5f, 0.5f}));
  EXPECT_EQ(*commands[4].get_if<cmd::DrawForm>(), (cmd::DrawForm{Pt(), Pt(), pt(600), pt(800), form.resource_id}));
}

TEST(ContainerEffects, WhichOpacitiesAndBlendsMakeAGroup) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float opacity;
    BlendMode blend;
    bool isolation;
    Strings expected;
  };
  // The limit for "opaque" lies between 0.99999, which makes a group, and 0.9999995, which does
  // not. A blend mode together with isolation shares one group, and isolation alone needs no saved
  // state because nothing is set before the form is drawn.
  const Case cases[] = {
      {"almost opaque", 0.9999995f, BlendMode::Normal, false, {"SetFillColor", "DrawRect"}},
      {"above one", 1.5f, BlendMode::Normal, false, {"SetFillColor", "DrawRect"}},
      {"NaN is opaque", nan, BlendMode::Normal, false, {"SetFillColor", "DrawRect"}},
      {"just translucent", 0.99999f, BlendMode::Normal, false,
       {"DefineIsolatedForm", "SaveState", "SetOpacity", "DrawForm", "RestoreState"}},
      {"negative", -1.0f, BlendMode::Normal, false,
       {"DefineIsolatedForm", "SaveState", "SetOpacity", "DrawForm", "RestoreState"}},
      {"blend with isolation is one group", 1.0f, BlendMode::Multiply, true,
       {"DefineIsolatedForm", "SaveState", "SetBlendMode", "DrawForm", "RestoreState"}},
      {"isolation alone", 1.0f, BlendMode::Normal, true, {"DefineIsolatedForm", "DrawForm"}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    ContainerFlowable c = painted_box();
    c.edit_box().opacity = t.opacity;
    c.edit_box().mix_blend_mode = t.blend;
    c.edit_box().isolation = t.isolation;
    const auto commands = draw_commands(c, 0, 0, 100, 300);
    EXPECT_EQ(kind_names(commands), t.expected);
    // The five-entry cases start with the form, so its contents can be checked. Inside a form the
    // decoration marks are still present, while draw_commands leaves them out at the top level.
    if (t.expected.size() > 2) {
      EXPECT_EQ(kind_names(form_commands(commands[0])), (Strings{"Meta", "SetFillColor", "DrawRect", "Meta"}));
    }
    for (const auto& o : commands) {
      if (const auto* s = o.get_if<cmd::SetOpacity>()) {
        // Negative opacity is clamped to zero, so -1 still makes a group but is written as 0.
        EXPECT_EQ(s->fill, t.opacity < 0 ? 0.0f : t.opacity);
      }
    }
  }
}

TEST(ContainerEffects, GroupsNestInTheirFixedOrder) {
  ContainerFlowable c = painted_box().with_clip_path(style::ClipPathShape{style::ClipPathShape::BoxOnly{}});
  c.edit_box().opacity = 0.5f;
  canvas::PaintFilterSpec blur;
  blur.blur_radius = pt(2);
  c = std::move(c).with_filter(blur);
  const auto page = draw_commands(c, 0, 0, 100, 300);
  // From outside in: opacity, filter, clip path, then the box's own painting. The following lines
  // open one level at a time, and the fatal checks guard the indexing into the next.
  ASSERT_EQ(kind_names(page), (Strings{"DefineIsolatedForm", "SaveState", "SetOpacity", "DrawForm", "RestoreState"}));
  EXPECT_TRUE(starts_with(form_id(page[0]), "composite:"));
  const auto& composite = form_commands(page[0]);
  ASSERT_EQ(kind_names(composite), (Strings{"DefineForm", "DrawFilteredForm"}));
  // The count is 0 because the contents of the composite group are recorded on a canvas of their
  // own, where the filter group comes first.
  EXPECT_TRUE(starts_with(form_id(composite[0]), "filter:0:0:0:"));
  EXPECT_EQ(composite[1].get_if<cmd::DrawFilteredForm>()->filter, blur);
  const auto& filtered = form_commands(composite[0]);
  ASSERT_EQ(kind_names(filtered), (Strings{"DefineIsolatedForm", "DrawForm"}));
  EXPECT_TRUE(starts_with(form_id(filtered[0]), "clip-root:"));
  // The clip is set inside the innermost form, before the painting, so the blur outside it works
  // on a result that is already clipped.
  EXPECT_EQ(kind_names(form_commands(filtered[0])),
            (Strings{"SaveState", "ClipRect", "Meta", "SetFillColor", "DrawRect", "Meta", "RestoreState"}));
}

TEST(ContainerEffects, BackdropFilterWithTransform) {
  canvas::PaintFilterSpec blur;
  blur.blur_radius = pt(3);
  ContainerFlowable c = painted_box().with_backdrop_filter(blur);
  c.edit_box().transforms = {style::Transform{style::Transform::Rotate{0.25f}}};
  for (auto& r : c.edit_box().border_radius) r = len(4);
  // Seven of the eight radii are 4 and this one is 2, so that the single radius passed to the
  // backdrop shows which one was picked.
  c.edit_box().border_radius[7] = len(2);
  const auto commands = draw_commands(c, 10, 20, 100, 300);
  ASSERT_EQ(kind_names(commands), (Strings{"SaveState", "Translate", "Rotate", "Translate", "ApplyBackdropFilter",
                                           "RestoreState", "DefineIsolatedForm", "DrawForm"}));
  // Border box (10, 20), 100 wide and 20 high. The radius is 2, the smallest of the eight.
  EXPECT_EQ(*commands[4].get_if<cmd::ApplyBackdropFilter>(),
            (cmd::ApplyBackdropFilter{pt(10), pt(20), pt(100), pt(20), pt(2), blur}));
  // The six commands of the backdrop, from SaveState to RestoreState, are already on the canvas
  // when the form is made, hence the count 6.
  EXPECT_TRUE(starts_with(form_id(commands[6]), "backdrop-root:6:10000:20000:")) << form_id(commands[6]);
  // The form holds the transformed painting without the backdrop.
  const Strings inner = kind_names(form_commands(commands[6]));
  EXPECT_EQ(std::count(inner.begin(), inner.end(), "ApplyBackdropFilter"), 0);
  // The transform is opened again inside the form, because the one around the backdrop has been
  // restored by then.
  EXPECT_EQ(inner.front(), "SaveState");

  // Invisible: no backdrop, but the group all the same.
  c.visible = false;
  EXPECT_EQ(kind_names(draw_commands(c, 10, 20, 100, 300)), (Strings{"DefineIsolatedForm", "DrawForm"}));
}

TEST(ContainerEffects, WillChangeAndMaskOnlyIsolate) {
  ContainerFlowable c = painted_box();
  c.edit_box().will_change_backdrop_root = true;
  c.edit_box().mask_backdrop_root = true;
  const auto page = draw_commands(c, 0, 0, 100, 300);
  ASSERT_EQ(kind_names(page), (Strings{"DefineIsolatedForm", "DrawForm"}));
  // With both flags set there are two groups, the will-change one outside and the mask one inside.
  // Neither sets any graphics state, so each is just a form and its drawing.
  EXPECT_TRUE(starts_with(form_id(page[0]), "will-change-root:"));
  const auto& inner = form_commands(page[0]);
  ASSERT_EQ(kind_names(inner), (Strings{"DefineIsolatedForm", "DrawForm"}));
  EXPECT_TRUE(starts_with(form_id(inner[0]), "mask-root:"));
  EXPECT_EQ(kind_names(form_commands(inner[0])), (Strings{"Meta", "SetFillColor", "DrawRect", "Meta"}));
}

TEST(ContainerEffects, AnEmptyDrawingStillMakesItsForm) {
  ContainerFlowable c = container();
  c.edit_box().opacity = 0.5f;
  const auto commands = draw_commands(c, 0, 0, 100, 300);
  ASSERT_EQ(kind_names(commands),
            (Strings{"DefineIsolatedForm", "SaveState", "SetOpacity", "DrawForm", "RestoreState"}));
  // The group is decided from the box's effects and not from whether the painting left any
  // commands.
  EXPECT_TRUE(form_commands(commands[0]).empty());
}

// Equal count and position recur across pages and in nested groups of one
// kind; the ids still tell different contents apart.
TEST(ContainerEffects, FormIdsDifferWhereContentsDiffer) {
  // Two boxes built here differ in nothing but their label, so a difference between their ids
  // comes from the contents.
  const auto translucent = [](std::string label) {
    std::vector<FlowablePtr> kids;
    kids.push_back(probe_box(10, std::move(label)));
    ContainerFlowable c = container(std::move(kids));
    c.edit_box().opacity = 0.5f;
    return c;
  };
  Canvas canvas(pt(300), pt(300));
  // Same place and size on both pages, with the group as the first command of each, so the count
  // and the position in the two ids agree.
  translucent("first page").draw(LayoutContext{}, canvas, pt(20), pt(20), pt(200), pt(200));
  canvas.show_page();
  translucent("second page").draw(LayoutContext{}, canvas, pt(20), pt(20), pt(200), pt(200));
  canvas::Document doc = std::move(canvas).finish();
  ASSERT_EQ(doc.pages.size(), 2u);
  const std::string a = form_id(doc.pages[0].commands[0]);
  const std::string b = form_id(doc.pages[1].commands[0]);
  EXPECT_NE(a, b);
  // Cutting at the last colon removes the content part and leaves kind, count, x and y.
  EXPECT_EQ(a.substr(0, a.rfind(':')), b.substr(0, b.rfind(':')));  // same kind, count and place

  // The same drawing gives the same id: the output does not vary by run.
  EXPECT_EQ(form_id(draw_commands(translucent("x"), 20, 20, 200, 200)[0]),
            form_id(draw_commands(translucent("x"), 20, 20, 200, 200)[0]));

  // Nested: the inner group is made on a fresh canvas at the same place.
  std::vector<FlowablePtr> kids;
  kids.push_back(std::make_unique<ContainerFlowable>(translucent("inner")));
  ContainerFlowable outer = container(std::move(kids));
  outer.edit_box().opacity = 0.5f;
  const auto page = draw_commands(outer, 0, 0, 200, 200);
  const auto& inner = form_commands(page[0]);
  ASSERT_FALSE(inner.empty());
  // Both ids start with the same kind, count 0 and position, so the content part alone keeps them
  // apart. With equal ids, one form could stand in for the other.
  EXPECT_NE(form_id(page[0]), form_id(inner[0]));

  // Through the writer and an independent reader, each page keeps its text.
  if (std::system("command -v pdftotext > /dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext not available";
  auto bytes = pdf::write_pdf(doc, nullptr, pdf::PdfOptions{});
  ASSERT_TRUE(bytes.has_value());
  // The process id in the name keeps test runs at the same time from sharing a directory.
  const auto dir = std::filesystem::path(QV_BINARY_DIR) / ("container-ids-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The inner block closes the stream, so the file is complete on disk before another process
    // reads it.
    std::ofstream out(dir / "doc.pdf", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  // Extracts a single page by giving the same number as first and last page, then reads the text
  // file back whole. Paths are quoted for the shell in case they contain spaces.
  const auto page_text = [&](int n) {
    const std::string txt = (dir / ("p" + std::to_string(n) + ".txt")).string();
    const std::string command = "pdftotext -q -f " + std::to_string(n) + " -l " + std::to_string(n) + " '" +
                                (dir / "doc.pdf").string() + "' '" + txt + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(txt);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_NE(page_text(1).find("first page"), std::string::npos);
  EXPECT_NE(page_text(2).find("second page"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// A child placed against its containing box finds that box inside the form
// as it would on the page.
TEST(ContainerEffects, FormsSeeTheEnclosingRegions) {
  class RegionCount final : public Flowable {
   public:
    // The counter is shared, so clones report to the variable that the test reads.
    explicit RegionCount(std::shared_ptr<std::size_t> n) : n_(std::move(n)) {}
    FlowablePtr clone_box() const override { return std::make_unique<RegionCount>(n_); }
    Size wrap(const LayoutContext&, Pt w, Pt) const override { return Size{w, pt(10)}; }
    void draw(const LayoutContext&, Canvas& c, Pt, Pt, Pt, Pt) const override { *n_ = c.regions().size(); }
    BreakProps pagination() const override { return {}; }
    std::string_view type_name() const override { return "quirevane::flowable::Spacer"; }

   private:
    std::shared_ptr<std::size_t> n_;
  };
  auto seen = std::make_shared<std::size_t>(0);
  std::vector<FlowablePtr> kids;
  kids.push_back(std::make_unique<RegionCount>(seen));
  ContainerFlowable c = container(std::move(kids));
  c.edit_box().opacity = 0.5f;
  c.containing_block = true;
  Canvas canvas(pt(300), pt(300));
  // This region exists before the group's form is recorded, so it has to be carried over to the
  // canvas the form is drawn on.
  canvas.push_region(pt(5), pt(5), pt(100), pt(100));
  c.draw(LayoutContext{}, canvas, pt(0), pt(0), pt(200), pt(200));
  EXPECT_EQ(*seen, 2u);  // the page's region and the container's own
  // What the container pushed while drawing must not remain on the page's canvas.
  EXPECT_EQ(canvas.regions().size(), 1u);
}

// Every group at once, nested twice, makes a file the reference checker
// accepts.
TEST(ContainerEffects, AllGroupsWriteAValidPdf) {
  if (std::system("command -v qpdf > /dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf not available";
  // Wraps a child in a container that has every effect of this test switched on. It returns a
  // FlowablePtr-compatible box, so its result can be the child of a second call.
  const auto effected = [](FlowablePtr child) {
    std::vector<FlowablePtr> kids;
    kids.push_back(probe_box(10, "text"));
    kids.push_back(std::move(child));
    ContainerFlowable c = container(std::move(kids));
    c.edit_box().background = canvas::Color{0.2f, 0.4f, 0.6f};
    c.edit_box().opacity = 0.7f;
    c.edit_box().mix_blend_mode = BlendMode::Multiply;
    c.edit_box().isolation = true;
    canvas::PaintFilterSpec filter;
    filter.sepia = 0.5f;
    filter.drop_shadows.push_back({pt(2), pt(2), pt(1), canvas::Color{0, 0, 0}, 0.5f, false});
    canvas::PaintFilterSpec backdrop;
    backdrop.blur_radius = pt(4);
    style::ClipPathShape::Circle circle;
    circle.center_x = circle.center_y = Length::percent(0.5f);
    circle.radius = style::ShapeRadius::of_length(len(40));
    c.edit_box().will_change_backdrop_root = true;
    c.edit_box().mask_backdrop_root = true;
    c.edit_box().transforms = {style::Transform{style::Transform::Rotate{0.2f}}};
    return std::make_unique<ContainerFlowable>(std::move(c)
                                                   .with_filter(filter)
                                                   .with_backdrop_filter(backdrop)
                                                   .with_clip_path(style::ClipPathShape{circle}));
  };
  // The inner call puts a full set of groups inside the outer set, so the file contains nested
  // forms of each kind.
  const FlowablePtr outer = effected(effected(probe_box(5, "core")));
  Canvas canvas(pt(300), pt(300));
  outer->draw(LayoutContext{}, canvas, pt(20), pt(20), pt(200), pt(200));
  const canvas::Document doc = std::move(canvas).finish();
  auto bytes = pdf::write_pdf(doc, nullptr, pdf::PdfOptions{});
  ASSERT_TRUE(bytes.has_value());
  const auto dir = std::filesystem::path(QV_BINARY_DIR) / ("container-groups-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream out(dir / "doc.pdf", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  const std::string command = "qpdf --check '" + (dir / "doc.pdf").string() + "' > /dev/null 2>&1";
  // The result is zero only if qpdf exits with 0. It exits with another code for warnings as well
  // as errors, so the file must pass without either.
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::filesystem::remove_all(dir);
}

// Length of the longest chain of forms defined within forms: 0 for a list without forms, 1 for a
// form holding plain painting, 2 if that form defines another. Siblings do not add up, because the
// maximum is taken.
std::size_t form_depth(const std::vector<Command>& commands) {
  std::size_t deepest = 0;
  for (const auto& c : commands) {
    if (c.is<cmd::DefineForm>() || c.is<cmd::DefineIsolatedForm>())
      deepest = std::max(deepest, 1 + form_depth(form_commands(c)));
  }
  return deepest;
}

// Deeply nested translucent boxes stop making groups past a fixed depth and
// lose none of their content.
TEST(ContainerEffects, DeepNestingKeepsTheContent) {
  FlowablePtr box = probe_box(10, "core");
  // Builds from the inside out, each round moving the box so far into a new translucent parent.
  // The 80 levels must exceed kMaxEffectGroupDepth, or the limit would not be reached.
  for (int i = 0; i < 80; ++i) {
    std::vector<FlowablePtr> kids;
    kids.push_back(std::move(box));
    ContainerFlowable c = container(std::move(kids));
    c.edit_box().opacity = 0.5f;
    box = std::make_unique<ContainerFlowable>(std::move(c));
  }
  const auto commands = draw_commands(*box, 0, 0, 200, 200);
  // Equality checks both directions: groups are made right up to the limit and not beyond it.
  EXPECT_EQ(form_depth(commands), static_cast<std::size_t>(kMaxEffectGroupDepth));
  // The text turns up exactly once, so the levels past the limit still draw their child and do not
  // draw it twice.
  EXPECT_EQ(labels(commands), Strings{"core"});
}

}  // namespace
}  // namespace qv::layout::testing
