/*
 * Gathers an engine's settings through chained setters and turns them into an Engine. The setters
 * store values without judging them, so a bad combination shows up only in build, whatever the
 * order of the calls. There the settings are checked, fonts are registered and logs opened, and
 * the settings are then moved into the engine, which leaves the builder spent. A previous engine
 * may be passed in so that a log file it already writes is carried on instead of being opened a
 * second time.
 */
#include "engine/engine.h"

#include <cmath>
#include <system_error>
#include <string>
#include <utility>

#include "engine/workers.h"
#include "util/utf8.h"

namespace qv::engine {

// The flag records that the caller chose the size, which the value alone can't tell when it equals
// the default.
EngineBuilder& EngineBuilder::page_size(canvas::Size size) {
  s_.page_size = size;
  s_.page_size_explicit = true;
  return *this;
}

// As with the page size, the flag keeps a chosen margin apart from an untouched default, even when
// both are equal.
EngineBuilder& EngineBuilder::margins(Margins margins) {
  s_.margins = margins;
  s_.margins_explicit = true;
  return *this;
}

// Replaces the whole map, so margins from an earlier call are lost. The page number keys are
// checked in build.
EngineBuilder& EngineBuilder::page_margins(PageMarginMap page_margins) {
  s_.page_margins = std::move(page_margins);
  return *this;
}

// Adds to the list, so repeated calls accumulate; build registers the directories in call order.
EngineBuilder& EngineBuilder::font_dir(std::filesystem::path dir) {
  s_.font_dirs.push_back(std::move(dir));
  return *this;
}

// Accumulates like font_dir, but build registers these files after all the directories, however
// the calls were interleaved.
EngineBuilder& EngineBuilder::font_file(std::filesystem::path file) {
  s_.font_files.push_back(std::move(file));
  return *this;
}

// Replaces the earlier list instead of adding to it. The list may mix kinds: build registers the
// fonts and joins the style sheets.
EngineBuilder& EngineBuilder::assets(std::vector<assets::Asset> assets) {
  s_.assets = std::move(assets);
  return *this;
}

// An empty optional removes an intent set earlier; build refuses that only for a profile that
// needs one.
EngineBuilder& EngineBuilder::output_intent(std::optional<pdf::OutputIntent> intent) {
  s_.pdf_options.output_intent = std::move(intent);
  return *this;
}

EngineBuilder& EngineBuilder::document_lang(std::optional<std::string> lang) {
  s_.pdf_options.document_lang = std::move(lang);
  return *this;
}

EngineBuilder& EngineBuilder::document_title(std::optional<std::string> title) {
  s_.pdf_options.document_title = std::move(title);
  return *this;
}

EngineBuilder& EngineBuilder::pdf_version(pdf::PdfVersion version) {
  s_.pdf_options.pdf_version = version;
  return *this;
}

EngineBuilder& EngineBuilder::pdf_profile(pdf::PdfProfile profile) {
  s_.pdf_options.pdf_profile = profile;
  return *this;
}

EngineBuilder& EngineBuilder::color_space(pdf::OutputColorSpace color_space) {
  s_.pdf_options.color_space = color_space;
  return *this;
}

EngineBuilder& EngineBuilder::reuse_xobjects(bool on) {
  s_.pdf_options.reuse_xobjects = on;
  return *this;
}

EngineBuilder& EngineBuilder::unicode_support(bool on) {
  s_.pdf_options.unicode_support = on;
  return *this;
}

EngineBuilder& EngineBuilder::shape_text(bool on) {
  s_.pdf_options.shape_text = on;
  return *this;
}

EngineBuilder& EngineBuilder::compress_streams(bool on) {
  s_.pdf_options.compress_streams = on;
  return *this;
}

EngineBuilder& EngineBuilder::compress_min_len(std::uint64_t bytes) {
  s_.pdf_options.compress_threshold = bytes;
  return *this;
}

EngineBuilder& EngineBuilder::svg_form_xobjects(bool on) {
  s_.svg_form_xobjects = on;
  return *this;
}

EngineBuilder& EngineBuilder::svg_raster_fallback(bool on) {
  s_.svg_raster_fallback = on;
  return *this;
}

EngineBuilder& EngineBuilder::unicode_metrics(bool on) {
  s_.unicode_metrics = on;
  return *this;
}

namespace {

// Shared by header and footer. The band doesn't record which page edge y is measured from: the
// header passes a distance from the top, the footer one from the bottom, and whoever draws the
// band must know which it holds.
TextBand text_band(std::optional<std::string> first, std::optional<std::string> each,
                   std::optional<std::string> last, float x, float y, std::string font_name, float font_size,
                   canvas::Color color) {
  return TextBand{std::move(first),
                  std::move(each),
                  std::move(last),
                  canvas::Pt::from_f32(x),
                  canvas::Pt::from_f32(y),
                  std::move(font_name),
                  canvas::Pt::from_f32(font_size),
                  color};
}

}  // namespace

// Each call replaces the whole band. With all three texts absent the band is still present but
// draws nothing, so its font isn't checked against the profile.
EngineBuilder& EngineBuilder::header(std::optional<std::string> first, std::optional<std::string> each,
                                     std::optional<std::string> last, float x, float y_from_top,
                                     std::string font_name, float font_size, canvas::Color color) {
  s_.header = text_band(std::move(first), std::move(each), std::move(last), x, y_from_top, std::move(font_name),
                        font_size, color);
  return *this;
}

// Kept in a field of its own, so setting it neither replaces nor clears the text header.
EngineBuilder& EngineBuilder::header_html(std::optional<std::string> first, std::optional<std::string> each,
                                          std::optional<std::string> last, float x, float y_from_top,
                                          float width, float height) {
  s_.header_html = HtmlBand{std::move(first),
                            std::move(each),
                            std::move(last),
                            canvas::Pt::from_f32(x),
                            canvas::Pt::from_f32(y_from_top),
                            canvas::Pt::from_f32(width),
                            canvas::Pt::from_f32(height)};
  return *this;
}

EngineBuilder& EngineBuilder::footer(std::optional<std::string> first, std::optional<std::string> each,
                                     std::optional<std::string> last, float x, float y_from_bottom,
                                     std::string font_name, float font_size, canvas::Color color) {
  s_.footer = text_band(std::move(first), std::move(each), std::move(last), x, y_from_bottom,
                        std::move(font_name), font_size, color);
  return *this;
}

EngineBuilder& EngineBuilder::watermark(std::optional<Watermark> watermark) {
  s_.watermark = std::move(watermark);
  return *this;
}

EngineBuilder& EngineBuilder::paginated_context(std::optional<PaginatedContext> context) {
  s_.paginated_context = std::move(context);
  return *this;
}

EngineBuilder& EngineBuilder::template_binding(std::optional<TemplateBindingSpec> spec) {
  s_.template_binding = std::move(spec);
  return *this;
}

EngineBuilder& EngineBuilder::layout_strategy(LayoutStrategy strategy) {
  s_.layout_strategy = strategy;
  return *this;
}

// Consulted only under the lazy strategy, where build refuses to go on unless it is true; with
// another strategy it has no effect on the checks.
EngineBuilder& EngineBuilder::accept_lazy_layout_cost(bool accept) {
  s_.accept_lazy_layout_cost = accept;
  return *this;
}

EngineBuilder& EngineBuilder::lazy_max_passes(std::uint64_t passes) {
  s_.lazy_max_passes = passes;
  return *this;
}

// A zero, negative, infinite or NaN budget is stored as given and refused by build, but only under
// the lazy strategy.
EngineBuilder& EngineBuilder::lazy_budget_ms(double ms) {
  s_.lazy_budget_ms = ms;
  return *this;
}

EngineBuilder& EngineBuilder::jit_mode(JitMode mode) {
  s_.jit_mode = mode;
  return *this;
}

EngineBuilder& EngineBuilder::debug_out(std::optional<std::filesystem::path> path) {
  s_.debug_out = std::move(path);
  return *this;
}

// A path is enough to turn the performance log on; perf(true) isn't needed as well.
EngineBuilder& EngineBuilder::perf_out(std::optional<std::filesystem::path> path) {
  s_.perf_out = std::move(path);
  return *this;
}

// Without a path from perf_out, true logs to the default file name. False doesn't cancel a path
// already given, since build opens the log when either is set.
EngineBuilder& EngineBuilder::perf(bool on) {
  s_.perf = on;
  return *this;
}

namespace {

// The PDF/A family, PDF/X-4 and PDF/VT-1 carry an output intent.
bool profile_needs_output_intent(pdf::PdfProfile profile) {
  // The range test rests on the numeric order of the enumerators: a profile inserted among codes 1
  // to 12 would shift the ones this covers.
  const auto code = static_cast<std::uint8_t>(profile);
  return (code >= 1 && code <= 12) || profile == pdf::PdfProfile::Pdfvt1;
}

// PDF/A-1, -2 and -3, PDF/UA-1, PDF/X-4 and PDF/VT-1 (which claims PDF/X-4
// too) are defined on PDF 1.x files: a 2.0 header would drop or break the
// claim.
std::optional<EngineError> check_pdf_version_profile(const pdf::PdfOptions& options) {
  if (options.pdf_version != pdf::PdfVersion::V2_0) return std::nullopt;
  const auto code = static_cast<std::uint8_t>(options.pdf_profile);
  // The range ends at 8 here, not at 12 as for the output intent; a profile with a higher code is
  // refused only when named. This test also depends on the enumerators' numbering.
  const bool pdf1_only = (code >= 1 && code <= 8) || options.pdf_profile == pdf::PdfProfile::Pdfua1 ||
                         options.pdf_profile == pdf::PdfProfile::Pdfx4 ||
                         options.pdf_profile == pdf::PdfProfile::Pdfvt1;
  if (!pdf1_only) return std::nullopt;
  return EngineError::invalid_config("pdf_version=2.0 cannot be combined with pdf_profile=" +
                                     std::string(pdf::profile_name(options.pdf_profile)) +
                                     ", which requires a PDF 1.x file; use pdf_version=1.7 or a PDF 2.0 profile");
}

// Limits are looked at only when the lazy strategy is chosen, so unusual values left in the
// settings don't stop another strategy from building.
std::optional<EngineError> check_lazy_layout(const EngineSettings& s) {
  if (s.layout_strategy != LayoutStrategy::Lazy) return std::nullopt;
  if (!s.accept_lazy_layout_cost)
    return EngineError::invalid_config("layout_strategy=lazy requires accept_lazy_layout_cost(true)");
  if (s.lazy_max_passes < 2) return EngineError::invalid_config("layout_strategy=lazy requires lazy_max_passes >= 2");
  // isfinite turns away NaN and infinity, which a plain comparison with zero would not both catch:
  // infinity is greater than 0.
  if (!std::isfinite(s.lazy_budget_ms) || !(s.lazy_budget_ms > 0.0))
    return EngineError::invalid_config("layout_strategy=lazy requires lazy_budget_ms > 0");
  return std::nullopt;
}

// An intent given with a profile that doesn't need one is not examined here.
std::optional<EngineError> check_output_intent(const pdf::PdfOptions& options) {
  if (!profile_needs_output_intent(options.pdf_profile)) return std::nullopt;
  if (!options.output_intent) {
    return EngineError::invalid_config("pdf_profile=" + std::string(pdf::profile_name(options.pdf_profile)) +
                                       " requires output_intent");
  }
  const pdf::OutputIntent& intent = *options.output_intent;
  if (intent.icc_profile.empty()) return EngineError::invalid_config("output_intent ICC profile cannot be empty");
  const unsigned n = intent.n_components;
  if (n != 1 && n != 3 && n != 4) {
    return EngineError::invalid_config("output_intent n_components must be one of 1, 3, or 4 (got " +
                                       std::to_string(n) + ")");
  }
  // White space alone counts as no identifier, so " " is refused just like an empty string.
  if (util::trim_unicode_white_space(intent.identifier).empty())
    return EngineError::invalid_config("output_intent identifier cannot be empty");
  return std::nullopt;
}

// The CSS stage makes one page template per page number up to the largest
// key, so the keys must stay within what can be held.
std::optional<EngineError> check_page_margin_keys(const PageMarginMap& page_margins) {
  // Must come before the access below, since rbegin of an empty map can't be dereferenced.
  if (page_margins.empty()) return std::nullopt;
  // Relies on the map being ordered by ascending page number: its last key is the largest, so a
  // single comparison covers all keys. A key equal to the limit is accepted.
  const std::uint64_t largest = page_margins.rbegin()->first;
  if (largest <= kMaxPageMarginKey) return std::nullopt;
  return EngineError::invalid_config("page_margins page number " + std::to_string(largest) + " exceeds " +
                                     std::to_string(kMaxPageMarginKey));
}

// A sum scale beyond 18 cannot be held by the signed 64-bit totals.
std::optional<EngineError> check_sum_scales(const std::optional<PaginatedContext>& context) {
  if (!context) return std::nullopt;
  for (const auto& [key, op] : *context) {
    // Only sums carry a scale that matters here. A scale equal to the limit passes, and the first
    // key beyond it in iteration order is the one reported.
    if (op.kind == PaginatedContextOp::Kind::Sum && op.scale > kMaxSumScale) {
      return EngineError::invalid_config("paginated_context key " + key + " sum scale " +
                                         std::to_string(op.scale) + " exceeds " + std::to_string(kMaxSumScale));
    }
  }
  return std::nullopt;
}

// The previous engine's log when `path` names the file it writes, else a new
// log at `path`. Sameness is judged on the file itself, so "./x.log" and
// "x.log" are one log; a file removed since is not taken over (its writer
// would write into the removed file).
util::Result<diag::DiagLog, EngineError> open_or_take_over(diag::LogRole role, const std::filesystem::path& path,
                                                           const diag::DiagLog* previous_log,
                                                           const std::optional<std::filesystem::path>* previous_path) {
  // The path pointer is read only once the log pointer is known not to be null, so callers must
  // pass both or neither.
  if (previous_log != nullptr && previous_log->attached() && previous_path->has_value()) {
    std::error_code ec;
    // The overload with an error code doesn't throw when a file is missing; it reports an error,
    // and the code goes on to open a new log. The previous log is copied, not moved, because the
    // previous engine is const and may still be in use.
    if (std::filesystem::equivalent(**previous_path, path, ec) && !ec) return *previous_log;
  }
  auto opened = diag::open_log(role, path);
  if (!opened) return util::unexpected(EngineError::io(std::move(opened).error()));
  return std::move(opened).value();
}

}  // namespace

// Callable only on an rvalue builder, because the settings are moved out along the way. `previous`
// may be null and is only read. On failure no engine is returned, and whatever was loaded until
// then is released with the locals.
util::Result<Engine, EngineError> EngineBuilder::build(const Engine* previous) && {
  EngineSettings& s = s_;
  // Every check runs before anything is loaded or opened.
  if (auto err = check_lazy_layout(s)) return util::unexpected(std::move(*err));
  if (auto err = check_output_intent(s.pdf_options)) return util::unexpected(std::move(*err));
  if (auto err = check_pdf_version_profile(s.pdf_options)) return util::unexpected(std::move(*err));
  if (auto err = check_page_margin_keys(s.page_margins)) return util::unexpected(std::move(*err));
  if (auto err = check_sum_scales(s.paginated_context)) return util::unexpected(std::move(*err));
  prepare_worker_pool();

  auto registry = std::make_shared<font::FontRegistry>();
  registry->set_unicode_metrics(s.unicode_metrics);
  for (const auto& dir : s.font_dirs) registry->register_dir(dir);
  // The result is discarded on purpose of the cast: a font file that can't be registered doesn't
  // fail the build, whereas a bundled font that fails does.
  for (const auto& file : s.font_files) (void)registry->register_file(file, font::FontSourceKind::File);
  for (const assets::Asset& asset : s.assets) {
    if (asset.kind != assets::AssetKind::Font) continue;
    // Reads the asset's bytes and name while the settings still own them; the list is moved into
    // the engine further down.
    auto registered = registry->register_bytes(asset.bytes, asset.name, font::FontSourceKind::Bundle);
    if (!registered) return util::unexpected(std::move(registered).error());
  }
  // Fonts that must be embedded: the standard names mean registered faces
  // of their class, where any is registered.
  if (pdf::requires_embedded_fonts(s.pdf_options.pdf_profile)) registry->use_registered_standard_faces();

  // Joined here, before the assets are moved away; after that move the list could no longer be
  // read.
  std::string asset_css = concat_asset_css(s.assets);

  Engine engine;
  if (s.debug_out) {
    // Debug logs are compared only with the previous debug log, and performance logs only with the
    // previous performance log. Both pointers are null when there is no previous engine, as
    // open_or_take_over expects.
    auto log = open_or_take_over(diag::LogRole::Debug, *s.debug_out, previous ? &previous->debug_log_ : nullptr,
                                 previous ? &previous->debug_log_path_ : nullptr);
    if (!log) return util::unexpected(std::move(log).error());
    engine.debug_log_ = std::move(log).value();
    // The path is kept beside the log so that a later build, given this engine as the previous
    // one, can tell whether it names the same file.
    engine.debug_log_path_ = s.debug_out;
  }
  if (s.perf_out || s.perf) {
    // An explicit path wins over the default name, even when perf(true) was also called.
    std::filesystem::path path = s.perf_out ? *s.perf_out : std::filesystem::path(kDefaultPerfLogName);
    auto log = open_or_take_over(diag::LogRole::Performance, path, previous ? &previous->perf_log_ : nullptr,
                                 previous ? &previous->perf_log_path_ : nullptr);
    // The debug log opened above goes with `engine`.
    if (!log) return util::unexpected(std::move(log).error());
    engine.perf_log_ = std::move(log).value();
    // Stores the path actually used, so a log opened under the default name can be taken over as
    // well.
    engine.perf_log_path_ = std::move(path);
  }

  engine.page_size_ = s.page_size;
  engine.margins_ = s.margins;
  engine.page_margins_ = std::move(s.page_margins);
  engine.page_size_explicit_ = s.page_size_explicit;
  engine.margins_explicit_ = s.margins_explicit;
  // From here on the options in the builder are moved from; the profile checks and the font setup
  // that read them must stay above.
  engine.pdf_options_ = std::move(s.pdf_options);
  engine.font_registry_ = std::move(registry);
  // The last use of the asset list. The bundle is held as const behind a shared pointer, so its
  // holders can share it without copying the bytes.
  engine.assets_ = std::make_shared<const assets::AssetBundle>(assets::AssetBundle{std::move(s.assets)});
  engine.asset_css_ = std::move(asset_css);
  engine.watermark_ = std::move(s.watermark);
  engine.header_ = std::move(s.header);
  engine.footer_ = std::move(s.footer);
  engine.header_html_ = std::move(s.header_html);
  engine.paginated_context_ = std::move(s.paginated_context);
  engine.template_binding_ = std::move(s.template_binding);
  engine.svg_form_xobjects_ = s.svg_form_xobjects;
  engine.svg_raster_fallback_ = s.svg_raster_fallback;
  engine.layout_strategy_ = s.layout_strategy;
  engine.lazy_max_passes_ = s.lazy_max_passes;
  engine.lazy_budget_ms_ = s.lazy_budget_ms;
  engine.jit_mode_ = s.jit_mode;
  return engine;
}

// Joins the style sheets in list order, which matters because later CSS rules can override earlier
// ones of equal weight. Other kinds of asset are skipped, and a list without style sheets gives an
// empty string.
std::string concat_asset_css(const std::vector<assets::Asset>& assets) {
  std::string out;
  for (const assets::Asset& asset : assets) {
    if (asset.kind != assets::AssetKind::Css) continue;
    // The blank line goes in only once there is text before it: sheets "a{}" and "b{}" give "a{}",
    // an empty line, then "b{}", while an empty first sheet leaves no leading gap.
    if (!out.empty()) out += "\n\n";
    // The bytes come from outside and may not be valid UTF-8; the lossy conversion substitutes bad
    // sequences, so a damaged sheet doesn't fail the build.
    out += util::utf8_lossy(
        std::string_view(reinterpret_cast<const char*>(asset.bytes.data()), asset.bytes.size()));
  }
  return out;
}

}  // namespace qv::engine
