// The settings the PdfEngine constructor stores for its keyword options.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "python/pdf_engine.h"
#include "python_env.h"

namespace qv::python {
namespace {

using engine::EngineSettings;
using engine::Margins;
using testing::settings_for;

// Feeds keyword options, written as Python source, through settings_for and compares the resulting
// EngineSettings with expected values. Options that must be accepted go through settings_or_fail;
// the last test calls settings_for directly to read the error text. Lengths are compared in
// thousandths of a point, so milli(9000) stands for 9 pt.
canvas::Pt milli(std::int64_t m) { return canvas::Pt::from_milli(m); }
// The colour a text band gets when none is given. The footer case below shows that the word 'red'
// leads to it as well.
constexpr canvas::Color kBandGrey{0.333f, 0.333f, 0.333f};

// ASSERT macros need a function that returns void, so a failure is recorded with EXPECT. The
// caller then gets default settings and can go on with its checks instead of reading an empty
// optional.
EngineSettings settings_or_fail(const std::string& kwargs) {
  std::string error;
  auto s = settings_for(kwargs, &error);
  EXPECT_TRUE(s.has_value()) << kwargs << ": " << error;
  return s.value_or(EngineSettings{});
}

TEST(PdfEngineSettings, NoOptionsGiveTheBuilderDefaultsWithTheHostSwitches) {
  EngineSettings expected;
  expected.svg_raster_fallback = false;  // the constructor's own default
  EXPECT_EQ(settings_or_fail("dict()"), expected);
  // None counts as not given, whether the option takes a length, a string or a spec object.
  EXPECT_EQ(settings_or_fail("dict(page_width=None, header_font_name=None, watermark=None)"), expected);
}

TEST(PdfEngineSettings, PageGeometry) {
  struct Case {
    const char* kwargs;
    std::function<void(const EngineSettings&)> check;
  };
  // A row checks just the fields its options touch. In the row with page_width=True the bool
  // counts as the number 1, giving 1000 thousandths, and a NaN height becomes zero instead of an
  // error.
  const Case cases[] = {
      {"dict(page_width=500)",
       [](const EngineSettings& s) {
         // A width without a height is not enough: the default size stays and is not marked as
         // explicit.
         EXPECT_EQ(s.page_size, engine::kDefaultPageSize);
         EXPECT_FALSE(s.page_size_explicit);
       }},
      {"dict(page_width='8.5in', page_height=792)",
       [](const EngineSettings& s) {
         // 8.5 in times 72 is 612 pt, so 612000. A bare number such as 792 is taken as points.
         EXPECT_EQ(s.page_size, (canvas::Size{milli(612000), milli(792000)}));
         EXPECT_TRUE(s.page_size_explicit);
       }},
      {"dict(page_width=True, page_height=float('nan'))",
       [](const EngineSettings& s) { EXPECT_EQ(s.page_size, (canvas::Size{milli(1000), canvas::Pt()})); }},
      {"dict(margin='10mm')",
       [](const EngineSettings& s) {
         // 10 mm / 25.4 * 72 = 28.3465 pt, kept as 28346 thousandths.
         EXPECT_EQ(s.margins, Margins::uniform(milli(28346)));
         EXPECT_TRUE(s.margins_explicit);
       }},
      {"dict(margin={'top': '20mm', 'left': 5, 'bogus': []})",
       [](const EngineSettings& s) {
         // 20 mm is 56.6929 pt, and 56693 shows rounding to the nearest thousandth, not
         // truncation. Sides left out become zero, and the unknown key is skipped without a look
         // at its value.
         EXPECT_EQ(s.margins, (Margins{milli(56693), canvas::Pt(), canvas::Pt(), milli(5000)}));
       }},
      {"dict(page_margins={})",
       [](const EngineSettings& s) {
         // An empty dict counts as no page margins and leaves the explicit flag off.
         EXPECT_TRUE(s.page_margins.empty());
         EXPECT_FALSE(s.margins_explicit);
       }},
      // "n" follows the largest numbered page: page 2 without numbers.
      {"dict(page_margins={'N': 10})",
       [](const EngineSettings& s) {
         EXPECT_EQ(s.page_margins, (engine::PageMarginMap{{2, Margins::uniform(milli(10000))}}));
         // The base margins keep their default, yet the explicit flag below is set: a page margin
         // alone is enough for that.
         EXPECT_EQ(s.margins, Margins::uniform(engine::kDefaultMargin));
         EXPECT_TRUE(s.margins_explicit);
       }},
      {"dict(page_margins={3: 10, ' Each ': 20}, margin=7)",
       [](const EngineSettings& s) {
         // ' Each ' is trimmed and case-folded and acts like 'n'. The largest numbered page is 3,
         // so it lands on page 4, while margin=7 sets the base margins separately.
         EXPECT_EQ(s.page_margins, (engine::PageMarginMap{{3, Margins::uniform(milli(10000))},
                                                          {4, Margins::uniform(milli(20000))}}));
         EXPECT_EQ(s.margins, Margins::uniform(milli(7000)));
       }},
      {"dict(page_margins={'each': 20, '+7': 1})",
       [](const EngineSettings& s) {
         // The order in the dict does not matter: 'each' comes first here but still follows page 7
         // and becomes 8. The sign in '+7' is accepted.
         EXPECT_EQ(s.page_margins.count(8), 1u);
         EXPECT_EQ(s.page_margins.count(7), 1u);
       }},
      {"dict(page_margins={0: 10})",
       [](const EngineSettings& s) {
         // Page 0 is raised to 1, the first page.
         EXPECT_EQ(s.page_margins, (engine::PageMarginMap{{1, Margins::uniform(milli(10000))}}));
       }},
      {"dict(page_margins={'+1': 10})",
       [](const EngineSettings& s) { EXPECT_EQ(s.page_margins.count(1), 1u); }},
      {"dict(page_margins={1: 10, '1': 12})",
       [](const EngineSettings& s) {
         // 1 and '1' are different keys to Python but name the same page; the later entry wins.
         EXPECT_EQ(s.page_margins, (engine::PageMarginMap{{1, Margins::uniform(milli(12000))}}));
       }},
  };
  for (const Case& c : cases) {
    // Adds the row's source text to failures reported from inside its lambda.
    SCOPED_TRACE(c.kwargs);
    c.check(settings_or_fail(c.kwargs));
  }
}

TEST(PdfEngineSettings, PdfOptionsAndOutputIntent) {
  EngineSettings s = settings_or_fail(
      "dict(pdf_version=' PDF2.0 ', pdf_profile='PDF/A-2U', output_intent_icc='data:,abc', color_space='CMYK', "
      "reuse_xobjects=False, shape_text=False, svg_form_xobjects=True, unicode_metrics=False, "
      "document_lang='', document_title=' T ')");
  // Version, profile and colour space are matched without regard to case, and the version may have
  // spaces around it and a "PDF" prefix.
  EXPECT_EQ(s.pdf_options.pdf_version, pdf::PdfVersion::V2_0);
  EXPECT_EQ(s.pdf_options.pdf_profile, pdf::PdfProfile::Pdfa2u);
  EXPECT_EQ(s.pdf_options.color_space, pdf::OutputColorSpace::Cmyk);
  ASSERT_TRUE(s.pdf_options.output_intent);
  // Without a base64 marker, the text after the comma is taken as the bytes. The identifier falls
  // back to "Custom" and the component count to 3, even though the colour space asked for is CMYK.
  EXPECT_EQ(*s.pdf_options.output_intent,
            (pdf::OutputIntent{{'a', 'b', 'c'}, "Custom", std::nullopt, 3}));
  EXPECT_FALSE(s.pdf_options.reuse_xobjects);
  EXPECT_TRUE(s.pdf_options.unicode_support);
  EXPECT_FALSE(s.pdf_options.shape_text);
  EXPECT_TRUE(s.svg_form_xobjects);
  EXPECT_FALSE(s.unicode_metrics);
  // An empty language is stored as an empty string, not as absent, and the title keeps its spaces.
  EXPECT_EQ(s.pdf_options.document_lang, std::optional<std::string>(""));
  EXPECT_EQ(s.pdf_options.document_title, std::optional<std::string>(" T "));
  EXPECT_EQ(s.pdf_options.compress_threshold, 128u);
  EXPECT_TRUE(s.pdf_options.compress_streams);

  s = settings_or_fail(
      "dict(output_intent_icc='data:;base64,AAEC', output_intent_identifier=' sRGB ', output_intent_info=' i ', "
      "output_intent_components=4, pdf_version='')");
  // AAEC decodes to the bytes 0, 1, 2. The identifier is trimmed, but the info text is stored as
  // given.
  EXPECT_EQ(*s.pdf_options.output_intent, (pdf::OutputIntent{{0, 1, 2}, "sRGB", std::string(" i "), 4}));
  // An empty version string is accepted and gives 1.7.
  EXPECT_EQ(s.pdf_options.pdf_version, pdf::PdfVersion::V1_7);
  EXPECT_EQ(s.pdf_options.pdf_profile, pdf::PdfProfile::None);
}

TEST(PdfEngineSettings, HeadersAndFooters) {
  EngineSettings s = settings_or_fail("dict(header_each='x', footer_last='f', footer_color='red')");
  ASSERT_TRUE(s.header);
  // The three texts stand for first, each and last page. Position, font and size were not given,
  // so the band sits at 36 and 18 pt in 9 pt Helvetica.
  EXPECT_EQ(*s.header, (engine::TextBand{std::nullopt, "x", std::nullopt, milli(36000), milli(18000), "Helvetica",
                                         milli(9000), kBandGrey}));
  ASSERT_TRUE(s.footer);
  // 'red' raises no error and leaves the grey in place. The footer's fallback distance from its
  // edge is 24 pt, against 18 for the header.
  EXPECT_EQ(*s.footer, (engine::TextBand{std::nullopt, std::nullopt, "f", milli(36000), milli(24000), "Helvetica",
                                         milli(9000), kBandGrey}));
  EXPECT_FALSE(s.header_html);

  // An HTML header wins; the text-header options are not even read.
  s = settings_or_fail(
      "dict(header_html_each='<b>h</b>', header_each='Page {page}', header_x='nonsense', header_html_width='2in', "
      "header_color='#FF0000', footer_x=10, footer_y_from_bottom='1cm')");
  EXPECT_FALSE(s.header);
  ASSERT_TRUE(s.header_html);
  // 2in is 144 pt. The other lengths were not given and fall back to 36, 18 and 42 pt.
  EXPECT_EQ(*s.header_html, (engine::HtmlBand{std::nullopt, "<b>h</b>", std::nullopt, milli(36000), milli(18000),
                                              milli(144000), milli(42000)}));
  EXPECT_FALSE(s.footer);  // positions alone configure no footer

  s = settings_or_fail(
      "dict(header_first='a', header_x=1, header_y_from_top=2, header_font_name='Mono', header_font_size=11, "
      "header_color=' #ff8000 ')");
  // The colour is trimmed and read in pairs of hex digits: ff is 255/255 and 80 is 128/255.
  EXPECT_EQ(*s.header, (engine::TextBand{"a", std::nullopt, std::nullopt, milli(1000), milli(2000), "Mono",
                                         milli(11000), canvas::Color{1.0f, 128.0f / 255.0f, 0.0f}}));
}

TEST(PdfEngineSettings, WatermarkPrecedence) {
  EngineSettings s = settings_or_fail("dict(watermark_text='A', watermark_image='b.png')");
  ASSERT_TRUE(s.watermark);
  // Text wins over an image when both are given, and the clash is not an error.
  EXPECT_EQ(*s.watermark, engine::Watermark::text("A"));

  s = settings_or_fail(
      "dict(watermark_html='<i>x</i>', watermark_layer='bg', watermark_semantics=' OCG ', watermark_opacity=2.0, "
      "watermark_rotation=-45, watermark_font_name='Serif', watermark_font_size=30, watermark_color='#0000ff')");
  // Starts from the factory's result and changes what the options name, so the remaining fields
  // are compared with the factory's defaults.
  engine::Watermark w = engine::Watermark::html("<i>x</i>");
  w.layer = engine::WatermarkLayer::Background;
  w.semantics = engine::WatermarkSemantics::Ocg;
  // The opacity of 2.0 is clamped to 1; the next case clamps -1 to 0.
  w.opacity = 1.0f;
  w.rotation_deg = -45.0f;
  w.font_name = "Serif";
  w.font_size = milli(30000);
  w.color = canvas::Color{0.0f, 0.0f, 1.0f};
  EXPECT_EQ(*s.watermark, w);

  s = settings_or_fail("dict(watermark_image='i.png', watermark_opacity=-1)");
  EXPECT_EQ(s.watermark->opacity, 0.0f);
  EXPECT_EQ(s.watermark->kind, engine::WatermarkKind::Image);

  // A spec wins over every watermark_* option, its own opacity included.
  s = settings_or_fail(
      "dict(watermark=WatermarkSpec('text', 'S'), watermark_opacity=0.9, watermark_text='T', "
      "watermark_layer='bogus', watermark_semantics='visual')");
  // Equality with the plain factory result means that the 0.9 was not applied and that 'bogus' was
  // not even parsed, since it raised no error.
  EXPECT_EQ(*s.watermark, engine::Watermark::text("S"));

  s = settings_or_fail("dict(watermark=WatermarkSpec(' IMG ', 'a.png', 'back', 'ocg', 2.5, 15, 'F', 30, '#00FF00'))");
  // The spec's arguments go through similar rules: ' IMG ' is trimmed and folded to the image
  // kind, 'back' means background as 'bg' does above, and 2.5 is clamped to 1.
  w = engine::Watermark::image("a.png");
  w.layer = engine::WatermarkLayer::Background;
  w.semantics = engine::WatermarkSemantics::Ocg;
  w.opacity = 1.0f;
  w.rotation_deg = 15.0f;
  w.font_name = "F";
  w.font_size = milli(30000);
  w.color = canvas::Color{0.0f, 1.0f, 0.0f};
  EXPECT_EQ(*s.watermark, w);
}

TEST(PdfEngineSettings, PageDataBindingLayoutAndLogs) {
  EngineSettings s = settings_or_fail(
      "dict(paginated_context={'a': ' Every ', 'b': 'count', 'c': 'sum', 'd': 'sum: 18'}, "
      "template_binding={'by_page_template': {'Page1': 'tpl-a'}}, layout_strategy='Lazy ', "
      "accept_lazy_layout_cost=True, lazy_max_passes=7, lazy_budget_ms=1, jit_mode=' Plan_Only ', "
      "debug_out='x.log', perf_out='p.log', font_dirs=('d1', 'd2'), font_files=['f.ttf'])");
  ASSERT_TRUE(s.paginated_context);
  // Operation names are trimmed and case-folded. A bare 'sum' gets scale 2, and a space after the
  // colon is allowed.
  EXPECT_EQ(*s.paginated_context, (engine::PaginatedContext{{"a", engine::PaginatedContextOp::every()},
                                                             {"b", engine::PaginatedContextOp::count()},
                                                             {"c", engine::PaginatedContextOp::sum(2)},
                                                             {"d", engine::PaginatedContextOp::sum(18)}}));
  ASSERT_TRUE(s.template_binding);
  // The binding names no prefix, so the default one applies, while a missing default template
  // stays absent.
  EXPECT_EQ(s.template_binding->feature_prefix, "qv.feature.");
  EXPECT_EQ(s.template_binding->default_template_id, std::nullopt);
  EXPECT_EQ(s.template_binding->by_page_template, (std::map<std::string, std::string>{{"Page1", "tpl-a"}}));
  EXPECT_TRUE(s.template_binding->by_feature.empty());
  EXPECT_EQ(s.layout_strategy, engine::LayoutStrategy::Lazy);
  EXPECT_TRUE(s.accept_lazy_layout_cost);
  EXPECT_EQ(s.lazy_max_passes, 7u);
  EXPECT_EQ(s.lazy_budget_ms, 1.0);
  EXPECT_EQ(s.jit_mode, engine::JitMode::Plan);
  EXPECT_EQ(s.debug_out, std::nullopt);  // debug_out alone opens no log
  // Unlike debug_out, perf_out on its own switches its log on.
  EXPECT_TRUE(s.perf);
  EXPECT_EQ(s.perf_out, std::filesystem::path("p.log"));
  // Font directories came as a tuple and font files as a list; both are accepted.
  EXPECT_EQ(s.font_dirs, (std::vector<std::filesystem::path>{"d1", "d2"}));
  EXPECT_EQ(s.font_files, (std::vector<std::filesystem::path>{"f.ttf"}));

  s = settings_or_fail("dict(paginated_context={}, debug=True, perf=True, template_binding={'feature_prefix': ' p', "
                       "'default_template_id': ' d ', 'by_feature': {' i9 ': 'b'}})");
  EXPECT_EQ(s.paginated_context, engine::PaginatedContext{});  // given, though empty
  // The switches without a path fall back to these relative file names.
  EXPECT_EQ(s.debug_out, std::filesystem::path("quirevane_jit.log"));
  EXPECT_EQ(s.perf_out, std::filesystem::path("quirevane_perf.log"));
  // Strings of the binding are stored with their spaces, keys of the inner dict included.
  EXPECT_EQ(s.template_binding->feature_prefix, " p");
  EXPECT_EQ(s.template_binding->default_template_id, std::optional<std::string>(" d "));
  EXPECT_EQ(s.template_binding->by_feature, (std::map<std::string, std::string>{{" i9 ", "b"}}));
}

TEST(PdfEngineSettings, FailingStepsReportTheirMessage) {
  std::string error;
  // 10**12 does not fit in 32 bits. The message shows it whole, so the limit of 100000 is applied
  // before the number is narrowed.
  EXPECT_FALSE(settings_for("dict(page_margins={10**12: 1})", &error));
  EXPECT_EQ(error, "page_margins page number 1000000000000 exceeds 100000");
  // One above the scale of 18 accepted in the previous test, so the two cases fix the upper limit.
  EXPECT_FALSE(settings_for("dict(paginated_context={'k': 'sum:19'})", &error));
  EXPECT_EQ(error, "Invalid paginated_context op for key k: sum:19. Expected one of: 'every', 'count', 'sum', "
                   "'sum:<scale>'");
  // Finite values out of range are clamped, but NaN is refused here, unlike the NaN page height
  // that becomes zero.
  EXPECT_FALSE(settings_for("dict(watermark_text='w', watermark_opacity=float('nan'))", &error));
  EXPECT_EQ(error, "watermark_opacity must be a finite number");
}

}  // namespace
}  // namespace qv::python
