#pragma once
// The engine: a validated, read-only configuration shared by every render
// call (page geometry, PDF writer options, fonts, assets and their joined
// CSS, decorations, page-data and template-binding rules, layout strategy,
// plan mode and the two diagnostic logs), and the by-value builder that
// produces it.
//
// An Engine never changes after EngineBuilder::build; render calls on any
// number of threads read it at once (the logs lock internally, the font
// registry guards its own caches).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset.h"
#include "canvas/command.h"
#include "canvas/geometry.h"
#include "diag/diag_log.h"
#include "engine/engine_error.h"
#include "engine/output_tap.h"
#include "engine/page_data.h"
#include "engine/settings.h"
#include "font/font_registry.h"
#include "pdf/options.h"
#include "pdfops/template_binding.h"
#include "util/result.h"

namespace qv::engine {

// What the CSS stage prepares once per render call (css_stage.h).
struct PreparedCss;

// A4.
inline constexpr canvas::Size kDefaultPageSize{canvas::Pt::from_milli(595280), canvas::Pt::from_milli(841890)};
inline constexpr canvas::Pt kDefaultMargin = canvas::Pt::from_milli(36000);
// The performance log's file when only the switch is set.
inline constexpr std::string_view kDefaultPerfLogName = "quirevane_perf.log";

// Every setting of a builder, readable as a plain record (the host reads the
// document properties back from it).
struct EngineSettings {
  canvas::Size page_size = kDefaultPageSize;
  Margins margins = Margins::uniform(kDefaultMargin);
  bool page_size_explicit = false;
  bool margins_explicit = false;
  std::vector<std::filesystem::path> font_dirs;
  std::vector<std::filesystem::path> font_files;
  // output_intent, document_lang, document_title, compress_threshold (the
  // compress_min_len setting), the switches, version, colour space, profile.
  pdf::PdfOptions pdf_options;
  bool svg_form_xobjects = false;
  bool svg_raster_fallback = true;
  bool unicode_metrics = true;
  std::optional<std::filesystem::path> debug_out;
  bool perf = false;
  std::optional<std::filesystem::path> perf_out;
  JitMode jit_mode = JitMode::Off;
  LayoutStrategy layout_strategy = LayoutStrategy::Eager;
  bool accept_lazy_layout_cost = false;
  std::uint64_t lazy_max_passes = 4;
  double lazy_budget_ms = 50.0;
  std::optional<TextBand> header;
  std::optional<HtmlBand> header_html;
  std::optional<TextBand> footer;
  std::optional<PaginatedContext> paginated_context;
  std::optional<TemplateBindingSpec> template_binding;
  PageMarginMap page_margins;
  std::optional<Watermark> watermark;
  std::vector<assets::Asset> assets;

  bool operator==(const EngineSettings&) const = default;
};

class Engine;

// The by-value builder. Copying it copies every setting deeply (the host
// keeps one copy per engine for rebuilding). Setters replace the previous
// value (font_dir and font_file append) and return the builder for chaining;
// lengths given as 32-bit floats go through Pt::from_f32 (non-finite: 0 pt).
class EngineBuilder {
 public:
  // The defaults: A4, 36 pt margins, PDF 1.7 without profile, no logs, eager
  // layout, lazy limits 4 passes and 50 ms.
  EngineBuilder() = default;
  static EngineBuilder create() { return EngineBuilder(); }

  const EngineSettings& settings() const { return s_; }

  // Also marks the page size / margins as explicit (they win over @page).
  EngineBuilder& page_size(canvas::Size size);
  EngineBuilder& margins(Margins margins);
  EngineBuilder& page_margins(PageMarginMap page_margins);
  EngineBuilder& font_dir(std::filesystem::path dir);
  EngineBuilder& font_file(std::filesystem::path file);
  EngineBuilder& assets(std::vector<assets::Asset> assets);
  EngineBuilder& output_intent(std::optional<pdf::OutputIntent> intent);
  EngineBuilder& document_lang(std::optional<std::string> lang);
  EngineBuilder& document_title(std::optional<std::string> title);
  EngineBuilder& pdf_version(pdf::PdfVersion version);
  EngineBuilder& pdf_profile(pdf::PdfProfile profile);
  EngineBuilder& color_space(pdf::OutputColorSpace color_space);
  EngineBuilder& reuse_xobjects(bool on);
  EngineBuilder& unicode_support(bool on);
  EngineBuilder& shape_text(bool on);
  EngineBuilder& compress_streams(bool on);
  EngineBuilder& compress_min_len(std::uint64_t bytes);
  EngineBuilder& svg_form_xobjects(bool on);
  EngineBuilder& svg_raster_fallback(bool on);
  EngineBuilder& unicode_metrics(bool on);
  EngineBuilder& header(std::optional<std::string> first, std::optional<std::string> each,
                        std::optional<std::string> last, float x, float y_from_top, std::string font_name,
                        float font_size, canvas::Color color);
  EngineBuilder& header_html(std::optional<std::string> first, std::optional<std::string> each,
                             std::optional<std::string> last, float x, float y_from_top, float width,
                             float height);
  EngineBuilder& footer(std::optional<std::string> first, std::optional<std::string> each,
                        std::optional<std::string> last, float x, float y_from_bottom, std::string font_name,
                        float font_size, canvas::Color color);
  EngineBuilder& watermark(std::optional<Watermark> watermark);
  EngineBuilder& paginated_context(std::optional<PaginatedContext> context);
  EngineBuilder& template_binding(std::optional<TemplateBindingSpec> spec);
  EngineBuilder& layout_strategy(LayoutStrategy strategy);
  EngineBuilder& accept_lazy_layout_cost(bool accept);
  EngineBuilder& lazy_max_passes(std::uint64_t passes);
  EngineBuilder& lazy_budget_ms(double ms);
  EngineBuilder& jit_mode(JitMode mode);
  EngineBuilder& debug_out(std::optional<std::filesystem::path> path);
  EngineBuilder& perf_out(std::optional<std::filesystem::path> path);
  EngineBuilder& perf(bool on);

  // Consumes the builder: checks the combinations (lazy limits, output
  // intent, per-page margin keys), loads the fonts, joins the asset CSS and
  // opens the logs, stopping at the first error. Nothing is loaded or
  // opened before the checks pass.
  //
  // `previous` is the engine this one replaces, if any: a log of the same
  // role whose path names the file the previous engine's log writes is taken
  // over, open, instead of being created again, so the old engine's buffered
  // records are not overwritten by a second writer on the same file.
  util::Result<Engine, EngineError> build(const Engine* previous = nullptr) &&;

 private:
  EngineSettings s_;
};

// The joined CSS of the assets of kind Css, in list order, separated by two
// line feeds (none before the first non-empty text); bytes decoded as UTF-8
// with U+FFFD for invalid sequences.
std::string concat_asset_css(const std::vector<assets::Asset>& assets);

using PdfBytes = std::vector<std::uint8_t>;
using PngPages = std::vector<std::vector<std::uint8_t>>;
using TemplateBindings = std::vector<pdfops::TemplateBinding>;

struct PdfWithPageData {
  PdfBytes pdf;
  std::optional<PageData> page_data;  // only with a paginated_context
};

struct PdfWithPageDataAndGlyphReport {
  PdfBytes pdf;
  std::optional<PageData> page_data;
  font::GlyphReport glyph_report;
};

struct PdfWithTemplateBindings {
  PdfBytes pdf;
  std::optional<PageData> page_data;
  std::optional<TemplateBindings> template_bindings;  // only with a template_binding
};

struct PdfWithTemplateBindingsAndGlyphReport {
  PdfBytes pdf;
  std::optional<PageData> page_data;
  std::optional<TemplateBindings> template_bindings;
  font::GlyphReport glyph_report;
};

struct PdfWithGlyphReport {
  PdfBytes pdf;
  font::GlyphReport glyph_report;
};

struct PdfWithGlyphReportAndDocument {
  PdfBytes pdf;
  font::GlyphReport glyph_report;
  canvas::Document document;
};

class Engine {
 public:
  Engine(const Engine&) = default;
  Engine(Engine&&) noexcept = default;
  Engine& operator=(const Engine&) = default;
  Engine& operator=(Engine&&) noexcept = default;
  ~Engine() = default;

  // --- settings (read-only) ---
  canvas::Size page_size() const { return page_size_; }
  const Margins& margins() const { return margins_; }
  const PageMarginMap& page_margins() const { return page_margins_; }
  bool page_size_explicit() const { return page_size_explicit_; }
  bool margins_explicit() const { return margins_explicit_; }
  const pdf::PdfOptions& pdf_options() const { return pdf_options_; }
  // Never null.
  const std::shared_ptr<const font::FontRegistry>& font_registry() const { return font_registry_; }
  // Never null; empty when nothing is registered.
  const std::shared_ptr<const assets::AssetBundle>& assets() const { return assets_; }
  const std::string& asset_css() const { return asset_css_; }
  const std::optional<Watermark>& watermark() const { return watermark_; }
  const std::optional<TextBand>& header() const { return header_; }
  const std::optional<TextBand>& footer() const { return footer_; }
  const std::optional<HtmlBand>& header_html() const { return header_html_; }
  const std::optional<PaginatedContext>& paginated_context() const { return paginated_context_; }
  const std::optional<TemplateBindingSpec>& template_binding() const { return template_binding_; }
  bool svg_form_xobjects() const { return svg_form_xobjects_; }
  bool svg_raster_fallback() const { return svg_raster_fallback_; }
  LayoutStrategy layout_strategy() const { return layout_strategy_; }
  std::uint64_t lazy_max_passes() const { return lazy_max_passes_; }
  double lazy_budget_ms() const { return lazy_budget_ms_; }
  JitMode jit_mode() const { return jit_mode_; }
  // A detached handle when the engine has no such log.
  const diag::DiagLog& debug_log() const { return debug_log_; }
  const diag::DiagLog& perf_log() const { return perf_log_; }

  // --- single-document render operations (render.cpp) ---
  // Every one uses document index 0 and writes its debug.summary record on
  // success.
  util::Result<PdfBytes, EngineError> render_to_buffer(std::string_view html, std::string_view css) const;
  util::Result<PdfWithPageData, EngineError> render_with_page_data(std::string_view html,
                                                                   std::string_view css) const;
  util::Result<PdfWithPageDataAndGlyphReport, EngineError> render_with_page_data_and_glyph_report(
      std::string_view html, std::string_view css) const;
  util::Result<PdfWithTemplateBindings, EngineError> render_with_page_data_and_template_bindings(
      std::string_view html, std::string_view css) const;
  util::Result<PdfWithTemplateBindingsAndGlyphReport, EngineError>
  render_with_page_data_and_template_bindings_and_glyph_report(std::string_view html,
                                                               std::string_view css) const;
  util::Result<PdfWithGlyphReport, EngineError> render_with_glyph_report(std::string_view html,
                                                                         std::string_view css) const;
  util::Result<PdfWithGlyphReportAndDocument, EngineError> render_to_document_with_glyph_report(
      std::string_view html, std::string_view css) const;
  // `tap`, when given, sees every byte written to `output`.
  util::Status<EngineError> render_to_writer(std::string_view html, std::string_view css,
                                             const std::filesystem::path& output, OutputTap* tap = nullptr) const;
  util::Result<canvas::Document, EngineError> render_html_to_document(std::string_view html,
                                                                      std::string_view css) const;
  util::Result<canvas::Document, EngineError> render_document_only(std::string_view html,
                                                                   const PreparedCss& prepared) const;
  util::Result<PngPages, EngineError> render_image_pages(std::string_view html, std::string_view css,
                                                         std::uint32_t dpi) const;
  util::Result<std::vector<std::filesystem::path>, EngineError> render_image_pages_to_dir(
      std::string_view html, std::string_view css, const std::filesystem::path& output_dir,
      std::string_view stem, std::uint32_t dpi) const;
  util::Result<PngPages, EngineError> render_finalized_pdf_image_pages(const std::filesystem::path& pdf_path,
                                                                       std::uint32_t dpi) const;
  util::Result<std::vector<std::filesystem::path>, EngineError> render_finalized_pdf_image_pages_to_dir(
      const std::filesystem::path& pdf_path, const std::filesystem::path& output_dir, std::string_view stem,
      std::uint32_t dpi) const;

 private:
  friend class EngineBuilder;
  Engine() = default;

  canvas::Size page_size_ = kDefaultPageSize;
  Margins margins_ = Margins::uniform(kDefaultMargin);
  PageMarginMap page_margins_;
  bool page_size_explicit_ = false;
  bool margins_explicit_ = false;
  pdf::PdfOptions pdf_options_;
  std::shared_ptr<const font::FontRegistry> font_registry_;
  std::shared_ptr<const assets::AssetBundle> assets_;
  std::string asset_css_;
  std::optional<Watermark> watermark_;
  std::optional<TextBand> header_;
  std::optional<TextBand> footer_;
  std::optional<HtmlBand> header_html_;
  std::optional<PaginatedContext> paginated_context_;
  std::optional<TemplateBindingSpec> template_binding_;
  bool svg_form_xobjects_ = false;
  bool svg_raster_fallback_ = true;
  LayoutStrategy layout_strategy_ = LayoutStrategy::Eager;
  std::uint64_t lazy_max_passes_ = 4;
  double lazy_budget_ms_ = 50.0;
  JitMode jit_mode_ = JitMode::Off;
  diag::DiagLog debug_log_;
  diag::DiagLog perf_log_;
  // Where the logs were opened, for handing them over at a rebuild.
  std::optional<std::filesystem::path> debug_log_path_;
  std::optional<std::filesystem::path> perf_log_path_;
};

}  // namespace qv::engine
