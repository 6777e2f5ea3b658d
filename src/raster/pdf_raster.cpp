/*
 * Turns a PDF held in memory, or read from a path, into one PNG per page, in two passes over the
 * pages. The first pass finds each page's box and resources, loads them and walks nested forms, so
 * that the embedded font programs gather in the shared call state. The font registry is then
 * fixed, and the second pass interprets each page into draw commands wrapped in a job that draws
 * them. The passes can't be merged, because all jobs draw with the one finished registry.
 * Resources loaded by reference are kept in a map that both passes use.
 */
#include "raster/pdf_raster.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "font/font_registry.h"
#include "pdfread/reader.h"
#include "raster/detail/pages.h"
#include "raster/pdf_interpret.h"
#include "raster/raster.h"
#include "raster/text.h"

namespace qv::raster {

using engine::EngineError;
using pdfread::ObjectId;
using pdfread::PdfDocument;
using pdfread::PdfObject;
using pdfread::PdfObjectKind;

namespace {

util::Unexpected<EngineError> raster_error(std::string msg) {
  return util::unexpected(EngineError::invalid_config(std::move(msg)));
}

struct PageInfo {
  // Size in points used when no node on the parent walk has a usable MediaBox: 612 / 72 by 792 /
  // 72 is 8.5 by 11 inches.
  float width = 612, height = 792;
  float x0 = 0, y0 = 0;
  // Unset when neither the page nor an ancestor names Resources; such a page is drawn with an
  // empty set.
  std::optional<PdfObject> resources;
};

// Parent walks stop after this many nodes even without a loop.
constexpr int kMaxPageTreeDepth = 4096;

// Climbs from the page through Parent, taking the nearest usable MediaBox and the nearest
// Resources, which may come from different nodes. A node that can't be looked up or is no
// dictionary fails the page if the climb reaches it before both are found.
util::Result<PageInfo, std::string> page_info(PdfDocument& doc, ObjectId page) {
  PageInfo info;
  bool have_box = false;
  std::set<ObjectId> seen;
  ObjectId id = page;
  // A repeated id means the Parent links form a loop. The walk then just ends, keeping what it
  // found and the defaults for the rest.
  for (int hops = 0; hops < kMaxPageTreeDepth && seen.insert(id).second; ++hops) {
    auto node = doc.lookup(id);
    if (!node) return util::unexpected("pdf raster error: " + node.error().message);
    if (!node->is(PdfObjectKind::Dictionary)) {
      return util::unexpected("pdf raster error: object has wrong type; expected type Dictionary");
    }
    if (!have_box) {
      if (auto mb = doc.get(*node, "MediaBox")) {
        auto box = doc.resolve(*mb);
        if (box && box->is(PdfObjectKind::Array)) {
          const auto items = doc.array_items(*box);
          float v[4];
          // Entries of v are set only while `good` holds, so v must not be read otherwise. A box
          // with too few, non-numeric or infinite entries is passed over and the parent's box is
          // tried.
          bool good = items.size() >= 4;
          for (std::size_t i = 0; good && i < 4; ++i) {
            auto n = doc.resolve(items[i]);
            good = n && n->is_number() && std::isfinite(n->number());
            if (good) v[i] = n->number();
          }
          if (good) {
            // The two corners may come in either order: [612 792 0 0] gives width |0 - 612| = 612
            // and x0 = min(612, 0) = 0. The floor of 1 point keeps a degenerate box from giving a
            // zero size.
            info.width = std::max(std::fabs(v[2] - v[0]), 1.0f);
            info.height = std::max(std::fabs(v[3] - v[1]), 1.0f);
            info.x0 = std::min(v[0], v[2]);
            info.y0 = std::min(v[1], v[3]);
            have_box = true;
          }
        }
      }
    }
    if (!info.resources) {
      // Stored without resolving, since page_resources needs the reference's id as its map key.
      if (auto r = doc.get(*node, "Resources")) info.resources = *r;
    }
    if (have_box && info.resources) break;
    auto parent = doc.get(*node, "Parent");
    if (!parent || !parent->is(PdfObjectKind::Reference)) break;
    id = parent->reference();
  }
  // Passing the size through canvas::Pt here means that the pixel estimate, the interpreter and
  // the document's page size all start from the same rounded value.
  info.width = canvas::Pt::from_f32(info.width).to_f32();
  info.height = canvas::Pt::from_f32(info.height).to_f32();
  return info;
}

// Loaded page resources by the object they were loaded from: the pages of
// a file mostly share one Resources dictionary, its fonts loaded once.
using LoadedResources = std::map<ObjectId, std::shared_ptr<const PdfRasterResources>>;

// Returns shared ownership, so a result stays valid apart from the map. Failures aren't stored,
// and the error goes back to the caller.
util::Result<std::shared_ptr<const PdfRasterResources>, std::string> page_resources(PdfRasterCall& call,
                                                                                    LoadedResources& loaded,
                                                                                    const PdfObject& resources) {
  // A dictionary written directly in the page has no id to key on, so it is loaded again on every
  // call, once in each pass.
  const bool shared = resources.is(PdfObjectKind::Reference);
  if (shared) {
    if (const auto it = loaded.find(resources.reference()); it != loaded.end()) return it->second;
  }
  auto r = load_raster_resources(call, resources);
  if (!r) return util::unexpected(r.error());
  auto out = std::make_shared<const PdfRasterResources>(std::move(*r));
  if (shared) loaded.emplace(resources.reference(), out);
  return out;
}

// Fonts of a form and of the forms its resources name.
util::Result<std::monostate, std::string> collect_programs(PdfRasterCall& call, const PdfRasterResources& loaded,
                                                           int depth, std::set<ObjectId>& forms);

// The loaded tables are dropped on return; only what loading and the walk left in `call` and
// `forms` outlives them. It calls collect_programs, which calls back here for each nested form,
// hence the declaration above.
util::Result<std::monostate, std::string> collect_form_programs(PdfRasterCall& call, const PdfObject& resources,
                                                                int depth, std::set<ObjectId>& forms) {
  auto loaded = load_raster_resources(call, resources);
  if (!loaded) return util::unexpected(loaded.error());
  return collect_programs(call, *loaded, depth, forms);
}

// Fonts of a page and of the forms its resources name, walked before any
// page is drawn so that the registry of embedded programs is complete.
util::Result<std::monostate, std::string> collect_programs(PdfRasterCall& call, const PdfRasterResources& loaded,
                                                           int depth, std::set<ObjectId>& forms) {
  // A page starts at depth 0 and each nested form adds 1. Reaching the limit ends this branch as a
  // success, not an error.
  if (depth >= kMaxPdfFormDepth) return std::monostate{};
  for (const auto& [name, id] : loaded.tables.xobjects) {
    // The set is shared by all pages of the file, so a form used on ten pages is walked once, and
    // a form that names itself can't recurse forever.
    if (!forms.insert(id).second) continue;
    auto obj = call.doc.lookup(id);
    if (!obj || !obj->is(PdfObjectKind::Stream)) continue;
    auto sub = call.doc.get(*obj, "Subtype");
    if (!sub || !sub->is_name("Form")) continue;
    if (auto r = call.doc.get(*obj, "Resources")) {
      // Errors here surface when the form is drawn; the walk only gathers.
      (void)collect_form_programs(call, *r, depth + 1, forms);
    }
  }
  return std::monostate{};
}

}  // namespace

// Any failing step ends the call with an error and no images. The input is copied into the
// document, so the span is needed only during the call.
util::Result<PngPages, EngineError> rasterize_pdf_bytes_png_pages(std::span<const std::uint8_t> bytes,
                                                                  std::uint32_t dpi, const font::FontRegistry* fonts,
                                                                  bool shape_text) {
  auto doc = PdfDocument::load(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  if (!doc) return raster_error("pdf raster error: " + doc.error().message);
  auto pages = doc->pages();
  if (!pages) return raster_error("pdf raster error: " + pages.error().message);
  if (pages->empty()) return raster_error("pdf raster error: no pages");

  // One call state serves the whole file: its font programs must survive from page to page, while
  // its counters are reset before each page is interpreted.
  PdfRasterCall call(*doc);
  std::vector<PageInfo> infos;
  infos.reserve(pages->size());
  std::set<ObjectId> forms;
  LoadedResources loaded;
  // First pass. It must finish before any job is made, as a font found on the last page still
  // changes the registry used for the first.
  for (const ObjectId& id : *pages) {
    auto info = page_info(*doc, id);
    if (!info) return raster_error(info.error());
    if (info->resources) {
      auto resources = page_resources(call, loaded, *info->resources);
      if (!resources) return raster_error(resources.error());
      if (auto r = collect_programs(call, **resources, 0, forms); !r) return raster_error(r.error());
    }
    infos.push_back(std::move(*info));
  }

  // Lives in this frame because the jobs hold only a plain pointer to it; they must all be done
  // before this function returns.
  std::optional<font::FontRegistry> own;
  const font::FontRegistry* registry = fonts;
  // A single embedded program is enough to replace the caller's `fonts` altogether; the two are
  // not merged. A program that fails to register is skipped without failing the file.
  if (!call.programs.empty()) {
    own.emplace();
    for (const auto& [name, program] : call.programs) {
      (void)own->register_bytes(*program, name, font::FontSourceKind::Bytes);
    }
    registry = &*own;
  }

  // The largest page bounds how many drawn pages may wait for encoding.
  std::uint64_t max_page_pixels = 1;
  for (const PageInfo& info : infos) {
    // pt_milli_to_pixels rejects a dpi of 0, so the default is put in first.
    const std::uint32_t page_dpi = dpi == 0 ? kDefaultRasterDpi : dpi;
    const auto w = pt_milli_to_pixels(canvas::Pt::from_f32(info.width).to_milli(), page_dpi);
    const auto h = pt_milli_to_pixels(canvas::Pt::from_f32(info.height).to_milli(), page_dpi);
    // A page of 612 x 792 points at 150 dpi is 1275 x 1650 = 2103750 pixels. The product is taken
    // in 64 bits, as two 32-bit sides could overflow. A page whose size doesn't convert is left
    // out of the maximum here.
    if (w && h) max_page_pixels = std::max(max_page_pixels, std::uint64_t{*w} * *h);
  }
  // Each page is a one-page document of its own: interpreted in page order
  // (the reader serves one thread), then drawn and encoded on the worker
  // pool while the next page is interpreted.
  detail::SurfacePool surfaces;
  // Both pools are captured by reference in the jobs, so they must outlive them.
  detail::GlyphMaskPool masks;
  const PdfRasterResources no_resources;
  // The ceiling on work grows with the input's size but never falls below the fixed minimum. It
  // applies to commands and to glyphs separately, each summed over the file.
  const std::uint64_t file_draw_cost =
      std::max<std::uint64_t>(kMinPdfFileDrawCost, kPdfDrawCostPerInputByte * std::uint64_t{bytes.size()});
  std::uint64_t drawn_commands = 0;
  std::uint64_t drawn_glyphs = 0;
  // Tracing turns off parallel work: each job runs as soon as it is made, with a single draw
  // share.
  const bool tracing = raster_text_trace_enabled();
  const std::size_t draws = tracing ? 1 : detail::parallel_draws();
  return detail::draw_and_encode_pages(
      pages->size(), max_page_pixels,
      [&](std::size_t p) -> util::Result<detail::DrawJob, EngineError> {
        const PageInfo& info = infos[p];
        std::shared_ptr<const PdfRasterResources> resources;
        if (info.resources) {
          // For a shared dictionary this finds the entry that the first pass stored.
          auto r = page_resources(call, loaded, *info.resources);
          if (!r) return raster_error(r.error());
          resources = std::move(*r);
        }
        auto page = doc->lookup((*pages)[p]);
        if (!page) return raster_error("pdf raster error: " + page.error().message);
        auto content = doc->page_contents(*page);
        if (!content) return raster_error("pdf raster error: " + content.error().message);
        auto ops = decode_pdf_content_operations(*content, doc->limits());
        if (!ops) return raster_error(ops.error());
        // Only the decoded operations are needed from here on. clear() alone would keep the
        // buffer's capacity, so shrink_to_fit() asks for it to be released.
        content->clear();
        content->shrink_to_fit();

        // For a box [10 20 622 812] the translation set below is (-10, -20), which brings the
        // point (10, 20) to (0, 0).
        PdfGraphicsState state;
        // The box's lower-left corner is the page's origin.
        state.text.ctm = {1, 0, 0, 1, -info.x0, -info.y0};
        std::vector<PdfGraphicsState> stack;
        // Shared ownership lets the commands outlive this callback, since the returned job may run
        // after it has ended.
        auto document = std::make_shared<canvas::Document>();
        document->page_size = canvas::Size{canvas::Pt::from_f32(info.width), canvas::Pt::from_f32(info.height)};
        document->pages.emplace_back();
        // Form tracking and counts start afresh, otherwise one page's forms and operations would
        // count against the next. The gathered font programs are left alone.
        call.visited_forms.clear();
        call.form_operations.clear();
        call.form_depth = 0;
        call.operations = 0;
        call.form_draws = 0;
        call.shown_text_bytes = 0;
        call.glyphs = 0;
        call.page_width = info.width;
        auto r = interpret_pdf_content_stream(call, *ops, resources ? *resources : no_resources, info.height, state, stack,
                                              document->pages.back().commands);
        if (!r) return raster_error(r.error());
        // These totals run across pages and are checked once a page has been interpreted, so the
        // page that passes the limit is fully interpreted but never drawn.
        drawn_commands += document->pages.back().commands.size();
        drawn_glyphs += call.glyphs;
        if (drawn_commands > file_draw_cost) {
          return raster_error("pdf raster error: more than " + std::to_string(file_draw_cost) +
                              " draw commands in the file");
        }
        if (drawn_glyphs > file_draw_cost) {
          return raster_error("pdf raster error: more than " + std::to_string(file_draw_cost) +
                              " glyphs shown in the file");
        }
        ops->clear();
        // Holds its own share of the document but only borrows the registry and the pools. The
        // drawer is made inside the job, so a failure to make it appears when the job runs.
        detail::DrawJob job([document, registry, dpi, shape_text, draws, &surfaces,
                             &masks]() -> util::Result<detail::SurfacePtr, EngineError> {
          auto drawer =
              detail::PageDrawer::make(document->page_size, true, registry, dpi, shape_text, &surfaces, &masks);
          if (!drawer) return util::unexpected(std::move(drawer).error());
          drawer->share_between(draws);
          return drawer->draw(document->pages.back().commands);
        });
        // Traced text keeps its lines in page order.
        if (tracing) return detail::run_now(job);
        return job;
      },
      &surfaces);
}

// A failed read becomes an Io error, while faults in the content come back as configuration errors
// from the call below.
util::Result<PngPages, EngineError> rasterize_pdf_pages(const std::filesystem::path& path, std::uint32_t dpi,
                                                        const font::FontRegistry* fonts, bool shape_text) {
  auto bytes = pdfread::read_regular_file(path);
  if (!bytes) return util::unexpected(EngineError::io(util::IoError{util::IoErrorKind::Other, bytes.error().message}));
  return rasterize_pdf_bytes_png_pages(*bytes, dpi, fonts, shape_text);
}

}  // namespace qv::raster
