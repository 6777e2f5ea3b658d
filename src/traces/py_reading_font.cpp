/*
 * Turns a document's recorded draw commands into two Python dictionaries: a reading-order trace
 * with the text blocks of each page, and a font trace showing how each font request resolves for
 * PDF output and for the raster preview. For reading order, a collector fills a table per page and
 * a builder turns that table into block records, reusing Python objects within and across pages.
 * For fonts, a usage table is gathered over the pages, and each entry is resolved once and
 * described by two target dictionaries. Builders return a new reference, or null on failure.
 * Unfinished objects stay in PyRef holders until release() hands them on, so an early return drops
 * them.
 */
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "traces/font_usage.h"
#include "traces/py_builders.h"
#include "traces/py_common.h"
#include "traces/text_draws.h"

namespace qv::traces {

using namespace py;

// Returns None, not null, for an owner without identity, so that null keeps meaning failure.
// Callers that copy the result as a dictionary must test for None first.
PyObject* owner_to_py_dict(const OwnerRecord& owner) {
  if (!owner.has_identity()) Py_RETURN_NONE;
  PyRef d = PyRef::steal(PyDict_New());
  if (!d) return nullptr;
  // The position of a key here is the number passed to owner.field(), so reordering this list
  // files values under the wrong keys. The loop bound of 7 has to change along with the list.
  static const char* const keys[] = {"selector", "dom_path", "role", "component", "tag", "id", "classes"};
  for (std::size_t i = 0; i < 7; ++i) {
    if (!set(d.get(), keys[i], opt_str(owner.field(i)))) return nullptr;
  }
  if (!set(d.get(), "label", opt_str(owner.label()))) return nullptr;
  return d.release();
}

namespace {

// Clamps an extent whose end lies before its start: x0 = 10 and x1 = 4 give -6, stored as 0. NaN
// fails the comparison too and also becomes 0.
float positive_or_zero(float v) { return v > 0.0f ? v : 0.0f; }

// Positions in the key lists that init() passes to the two record shapes. put() addresses a key by
// these numbers, so the enumerators and the name lists must keep the same order.
enum BlockKey : std::size_t { kIndex, kCommandIndex, kKind, kText, kX, kY, kW, kH, kBbox, kTopRole, kTagPath, kOwner };
enum BoxKey : std::size_t { kBoxX, kBoxY, kBoxW, kBoxH };

// The block records of one document. A page's draws share a few owner and
// tag states, so the objects of each state are made once per page: the
// owner dictionary and the tag-path list as templates that every block
// copies (blocks never share a mutable object), the top role and the role
// texts as shared strings.
class BlockBuilder {
 public:
  // Must succeed before page_blocks() is called, because block() uses both shapes and the two kind
  // strings prepared here.
  bool init() {
    kinds_[0] = PyRef::steal(literal_str("draw_string"));
    kinds_[1] = PyRef::steal(literal_str("draw_string_transformed"));
    return kinds_[0] && kinds_[1] &&
           block_.init({"index", "command_index", "kind", "text", "x", "y", "w", "h", "bbox", "top_role", "tag_path",
                        "owner"}) &&
           bbox_.init({"x", "y", "w", "h"});
  }

  // A new list of the page's block records, or null.
  PyObject* page_blocks(const PageDrawTable& table) {
    // Owner and tag indices have meaning only within one table, so the previous page's templates
    // must go. Clearing before resizing matters: resize alone would keep old entries, and index 0
    // would return the last page's owner.
    owners_.clear();
    owners_.resize(table.owners.size());
    paths_.clear();
    paths_.resize(table.tag_states.size());
    tops_.clear();
    tops_.resize(table.tag_states.size());
    // The list is created at its final length with empty slots, and PyList_SET_ITEM fills each
    // slot once, taking over the reference. If a block fails halfway, dropping the list is still
    // valid, since list deallocation accepts empty slots.
    PyRef blocks = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(table.draws.size())));
    if (!blocks) return nullptr;
    for (std::size_t i = 0; i < table.draws.size(); ++i) {
      PyObject* b = block(table, table.draws[i]);
      if (b == nullptr) return nullptr;
      PyList_SET_ITEM(blocks.get(), static_cast<Py_ssize_t>(i), b);
    }
    return blocks.release();
  }

 private:
  // Makes one block record from a draw, with the box given as origin plus size rather than as two
  // corners. Returns a new reference or null.
  PyObject* block(const PageDrawTable& table, const DrawRecord& t) {
    const float w = positive_or_zero(t.x1 - t.x0);
    const float h = positive_or_zero(t.y1 - t.y0);
    // Floats are immutable: the block and its bbox share them, and blocks
    // share equal ones (a line's y and h, a word's width).
    PyRef x = PyRef::steal(floats_.get(t.x0)), y = PyRef::steal(floats_.get(t.y0));
    PyRef wo = PyRef::steal(floats_.get(w)), ho = PyRef::steal(floats_.get(h));
    if (!x || !y || !wo || !ho) return nullptr;
    PyRef bbox = PyRef::steal(bbox_.make());
    // The box takes additional references because the holders' own references are given to the
    // block further down. Filling it first keeps the four holders valid until then.
    if (!bbox || !bbox_.put(bbox.get(), kBoxX, new_ref(x.get())) || !bbox_.put(bbox.get(), kBoxY, new_ref(y.get())) ||
        !bbox_.put(bbox.get(), kBoxW, new_ref(wo.get())) || !bbox_.put(bbox.get(), kBoxH, new_ref(ho.get())))
      return nullptr;
    // Both pointers are borrowed from the page caches and must not be released here. They remain
    // valid until the next page_blocks() call clears those caches.
    PyObject* path = tag_path(table, t.tags);
    PyObject* owner = owner_template(table, t.owner);
    if (path == nullptr || owner == nullptr) return nullptr;
    PyRef d = PyRef::steal(block_.make());
    // The chain runs left to right and stops at the first failure, so a holder whose release() was
    // not reached still owns its object. The tag path is copied by slicing, where the huge upper
    // bound is cut to the list's length; the copy is a new list holding the same role strings. An
    // owner of None has nothing to copy and is stored as None.
    if (!d || !block_.put(d.get(), kIndex, number(t.index)) ||
        !block_.put(d.get(), kCommandIndex, number(t.command_index)) || !block_.put(d.get(), kKind, kind(t)) ||
        !block_.put(d.get(), kText, text_of(t.text)) || !block_.put(d.get(), kX, x.release()) ||
        !block_.put(d.get(), kY, y.release()) || !block_.put(d.get(), kW, wo.release()) ||
        !block_.put(d.get(), kH, ho.release()) || !block_.put(d.get(), kBbox, bbox.release()) ||
        !block_.put(d.get(), kTopRole, new_ref(top_role(table, t.tags))) ||
        !block_.put(d.get(), kTagPath, PyList_GetSlice(path, 0, PY_SSIZE_T_MAX)) ||
        !block_.put(d.get(), kOwner, owner == Py_None ? none() : PyDict_Copy(owner)))
      return nullptr;
    return d.release();
  }

  // Null passes through unchanged, so a failed cache lookup reaches the caller as null instead of
  // crashing here.
  static PyObject* new_ref(PyObject* o) {
    Py_XINCREF(o);
    return o;
  }

  PyObject* kind(const DrawRecord& t) const {
    // Wrapping the kind in a string_view compares characters, not pointers. A kind with any other
    // text is reported as the transformed one.
    return new_ref(std::string_view(t.kind) == "draw_string" ? kinds_[0].get() : kinds_[1].get());
  }

  // New references, or null with the error set. Words repeat all through a
  // document and texts and numbers are immutable, so equal short texts and
  // small numbers share one object each.
  PyObject* text_of(std::string_view text) { return texts_.get(text); }
  PyObject* number(std::uint64_t v) {
    // Values of 65536 and above get an object of their own, which bounds the cache vector and
    // keeps the cast below lossless.
    if (v >= kSharedNumbers) return u64(v);
    const auto i = static_cast<std::size_t>(v);
    // Grows just far enough to hold this value: 5 on an empty cache makes six slots, of which only
    // slot 5 is filled now. The others are filled when first asked for. The cache is kept across
    // pages, since a number means the same on each of them.
    if (numbers_.size() <= i) numbers_.resize(i + 1);
    if (!numbers_[i]) numbers_[i] = PyRef::steal(u64(v));
    return new_ref(numbers_[i].get());
  }

  // Borrowed, or null with the error set.
  PyObject* top_role(const PageDrawTable& table, std::uint32_t i) {
    // An empty slot means not made yet. After a failure the slot stays empty and null is returned,
    // so a later call would try again.
    if (!tops_[i]) tops_[i] = PyRef::steal(opt_str(table.tag_states[i].top_role));
    return tops_[i].get();
  }
  PyObject* tag_path(const PageDrawTable& table, std::uint32_t i) {
    if (!paths_[i]) {
      const auto& roles = table.tag_states[i].path;
      // Built in a local holder and moved into the cache only when complete, so a failure midway
      // never leaves a partly filled template behind.
      PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(roles.size())));
      if (!list) return nullptr;
      for (std::size_t k = 0; k < roles.size(); ++k) {
        PyObject* role = str(roles[k]);
        if (role == nullptr) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), role);
      }
      paths_[i] = std::move(list);
    }
    return paths_[i].get();
  }
  PyObject* owner_template(const PageDrawTable& table, std::uint32_t i) {
    // A None result is cached like a dictionary, so an owner without identity is also looked up
    // only once per page.
    if (!owners_[i]) owners_[i] = PyRef::steal(owner_to_py_dict(table.owners[i]));
    return owners_[i].get();
  }

  static constexpr std::uint64_t kSharedNumbers = 1 << 16;

  // Equal floats (same bits) as one object each.
  class SharedFloats {
   public:
    // A new reference, or null with the error set.
    PyObject* get(float v) {
      // Keyed by bit pattern rather than by value: 0.0 and -0.0 stay separate objects, and a NaN
      // matches itself, which it would not with ==. memcpy reads the bits without breaking
      // aliasing rules.
      std::uint32_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      // The product wraps at 32 bits and the shift by 20 keeps its top 12 bits, giving an index
      // from 0 to 4095. For 1.0f the bits are 0x3F800000 and the index is 1656. Different floats
      // can share an index, so the full bits are passed as the key as well.
      return objects_.get((bits * 0x9E3779B1u) >> (32 - kSlotBits), bits, [&] { return f32(v); });
    }

   private:
    static constexpr unsigned kSlotBits = 12;
    SharedObjects<std::uint32_t> objects_{kSlotBits};
  };

  SharedFloats floats_;
  RecordShape block_, bbox_;
  // Slot 0 holds the plain kind and slot 1 the transformed one, as kind() expects.
  PyRef kinds_[2];
  // Templates of the current page: owners_ is indexed by owner state, the other two by tag state.
  std::vector<PyRef> owners_, paths_, tops_;
  // Views of the document's command texts, which outlive the builder.
  SharedTexts texts_{12};
  std::vector<PyRef> numbers_;
};

}  // namespace

// Builds the reading-order trace and returns a new dictionary, or null if any step fails; no
// partial trace is ever returned.
PyObject* build_render_reading_order_trace(const canvas::Document& document, const font::FontRegistry& registry) {
  // Declared before the other locals, so it is destroyed after them on each return path and covers
  // the whole build.
  const CollectorPause pause;
  PyRef d = PyRef::steal(PyDict_New());
  if (!d || !set(d.get(), "schema", str("quirevane.pdf.reading_order_trace.v1")) ||
      !set(d.get(), "schema_version", i64(1)) || !set(d.get(), "seed_only", boolean(true)) ||
      !set(d.get(), "extractor", str("render_time_commands")) || !set(d.get(), "source", str("engine_render_time")))
    return nullptr;
  PyRef pages = PyRef::steal(PyList_New(0));
  if (!pages) return nullptr;
  BlockBuilder builder;
  if (!builder.init()) return nullptr;
  // The size belongs to the document, not to a page, so it is converted once and repeated in each
  // page record.
  const float width = document.page_size.width.to_f32();
  const float height = document.page_size.height.to_f32();
  std::uint64_t total = 0, non_empty = 0, artifacts = 0, untagged = 0, draw_forms = 0, define_forms = 0;
  TextDrawCollector collector(registry);
  PageDrawTable td;
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    // The same table is used for each page, so its blocks and counts have to be read before the
    // next collect() call.
    collector.collect(document.pages[i].commands, td);
    PyRef blocks = PyRef::steal(builder.page_blocks(td));
    if (!blocks) return nullptr;
    PyRef p = PyRef::steal(PyDict_New());
    // A page is given both a zero-based index and a one-based number: the first has page_index 0
    // and page 1.
    if (!p || !set(p.get(), "page_index", u64(i)) || !set(p.get(), "page", u64(i + 1)) ||
        !set(p.get(), "width", f32(width)) || !set(p.get(), "height", f32(height)) ||
        !set(p.get(), "block_count", u64(td.draws.size())) || !set(p.get(), "blocks", blocks.release()) ||
        !set(p.get(), "draw_form_count", u64(td.draw_form_count)) ||
        !set(p.get(), "define_form_count", u64(td.define_form_count)) ||
        !set(p.get(), "artifact_text_blocks_excluded", u64(td.artifact_text_draws)) || !append(pages.get(), p.release()))
      return nullptr;
    total = sat_add(total, td.draws.size());
    if (!td.draws.empty()) non_empty = sat_add(non_empty, 1);
    artifacts = sat_add(artifacts, td.artifact_text_draws);
    untagged = sat_add(untagged, td.untagged_text_draws);
    draw_forms = sat_add(draw_forms, td.draw_form_count);
    define_forms = sat_add(define_forms, td.define_form_count);
  }
  PyRef warnings = PyRef::steal(PyList_New(0));
  if (!warnings) return nullptr;
  // One warning covers the whole document however many forms were drawn; the numbers themselves
  // are in the page records and the summary.
  if (draw_forms > 0) {
    PyRef w = PyRef::steal(PyDict_New());
    if (!w || !set(w.get(), "code", str("RENDER_TIME_TRACE_DRAW_FORM_PRESENT")) ||
        !set(w.get(), "message",
             str("Render-time reading-order trace excludes text inside drawn form XObjects (seed limitation).")) ||
        !append(warnings.get(), w.release()))
      return nullptr;
  }
  PyRef s = PyRef::steal(PyDict_New());
  if (!s || !set(s.get(), "page_count", u64(document.pages.size())) || !set(s.get(), "total_blocks", u64(total)) ||
      !set(s.get(), "non_empty_pages", u64(non_empty)) || !set(s.get(), "artifact_text_blocks_excluded", u64(artifacts)) ||
      !set(s.get(), "untagged_text_blocks", u64(untagged)) || !set(s.get(), "draw_form_count_total", u64(draw_forms)) ||
      !set(s.get(), "define_form_count_total", u64(define_forms)))
    return nullptr;
  if (!set(d.get(), "ok", boolean(true)) || !set(d.get(), "pages", pages.release()) ||
      !set(d.get(), "summary", s.release()) || !set(d.get(), "warnings", warnings.release()) ||
      !set(d.get(), "generated_at_unix_ms", i64(unix_ms_now())))
    return nullptr;
  return d.release();
}

namespace {

// Writes the six keys common to each target outcome, stopping at the first failure. The dictionary
// stays owned by the caller, which adds the keys particular to the outcome afterwards.
bool start_target(PyObject* t, const char* target, const char* outcome, const char* source, bool deterministic,
                  const std::string& requested, const std::string& resolved) {
  return set(t, "target", str(target)) && set(t, "outcome", str(outcome)) && set(t, "source", str(source)) &&
         set(t, "deterministic", boolean(deterministic)) && set(t, "requested_name", str(requested)) &&
         set(t, "resolved_name", str(resolved));
}

// Adds the details that exist only when the font came from a registry record. The source
// identifier is kept in a nested debug dictionary, apart from the main keys.
bool registered_keys(PyObject* t, const font::FontResolutionRecord& rec) {
  PyRef debug = PyRef::steal(PyDict_New());
  return debug && set(debug.get(), "source_identifier", str(rec.source_identifier)) &&
         set(t, "resolved_file_name", opt_str(rec.resolved_file_name)) &&
         set(t, "program_kind", str(rec.is_cff ? "opentype_cff" : "truetype")) && set(t, "debug", debug.release());
}

// Describes how the PDF side resolves the request. The record is dereferenced only for the
// Registered outcome, so that outcome requires a non-null record; the other cases use the cleaned
// names held in the resolution itself.
PyObject* pdf_target(const FontResolution& r) {
  PyRef t = PyRef::steal(PyDict_New());
  if (!t) return nullptr;
  bool ok;
  switch (r.pdf) {
    case PdfOutcome::Registered:
      ok = start_target(t.get(), "pdf", "registered", source_kind_name(r.record->source_kind), true, r.requested_clean,
                        r.record->resolved_name) &&
           registered_keys(t.get(), *r.record);
      break;
    case PdfOutcome::Base14:
    // Both base-14 outcomes count as deterministic and have no font file, so the file name and
    // program kind are None. They differ only in the outcome text.
    case PdfOutcome::Base14Fallback:
      ok = start_target(t.get(), "pdf", r.pdf == PdfOutcome::Base14 ? "base14" : "base14_fallback", "base14", true,
                        r.requested_clean, r.resolved_clean) &&
           set(t.get(), "resolved_file_name", none()) && set(t.get(), "program_kind", none());
      break;
    // Outcomes not listed above are reported as a viewer fallback, so a newly added enumerator
    // needs its own case to be described differently.
    default:
      ok = start_target(t.get(), "pdf", "viewer_fallback", "pdf_viewer", false, r.requested_clean, r.resolved_clean) &&
           set(t.get(), "resolved_file_name", none()) && set(t.get(), "program_kind", none()) &&
           set(t.get(), "warning", str(kViewerFallbackWarning));
  }
  return ok ? t.release() : nullptr;
}

// Does the same for the raster preview, which can differ from the PDF side for the same request.
// Registered requires a non-null record and SystemFallback a non-null system match.
PyObject* raster_target(const FontResolution& r) {
  PyRef t = PyRef::steal(PyDict_New());
  if (!t) return nullptr;
  bool ok;
  if (r.raster == RasterOutcome::Registered) {
    ok = start_target(t.get(), "raster_preview", "registered", source_kind_name(r.record->source_kind), true,
                      r.requested_clean, r.record->resolved_name) &&
         registered_keys(t.get(), *r.record);
  } else if (r.raster == RasterOutcome::SystemFallback) {
    PyRef names = PyRef::steal(PyList_New(0));
    PyRef debug = PyRef::steal(PyDict_New());
    ok = names && debug;
    // Testing ok in the loop condition stops at the first failed append, and also skips the loop
    // if either container could not be created.
    for (std::size_t i = 0; ok && i < r.system->candidate_file_names.size(); ++i)
      ok = append(names.get(), str(r.system->candidate_file_names[i]));
    // The full path goes only into the debug dictionary, while the bare file name is a main key.
    // This outcome has no program_kind key, unlike the other two.
    ok = ok && set(debug.get(), "resolved_path", str(r.system->resolved_path.string())) &&
         start_target(t.get(), "raster_preview", "system_fallback", "system", false, r.requested_clean,
                      r.resolved_clean) &&
         set(t.get(), "matched_family", str(r.system->matched_family)) &&
         set(t.get(), "resolved_file_name", str(r.system->resolved_file_name)) &&
         set(t.get(), "candidate_file_names", names.release()) && set(t.get(), "debug", debug.release()) &&
         set(t.get(), "warning", str(kSystemFallbackWarning));
  } else {
    ok = start_target(t.get(), "raster_preview", "unresolved", "unresolved", false, r.requested_clean,
                      r.resolved_clean) &&
         set(t.get(), "resolved_file_name", none()) && set(t.get(), "program_kind", none()) &&
         set(t.get(), "warning", str(kUnresolvedWarning));
  }
  return ok ? t.release() : nullptr;
}

}  // namespace

// Builds the font trace: one record per entry of the usage table, then warnings and totals derived
// from the same resolutions. Returns a new dictionary, or null on failure.
PyObject* build_font_resolution_trace(const std::vector<canvas::Page>& pages, const font::FontRegistry& registry) {
  const FontUsageTable usage = collect_document_font_usage(pages);
  PyRef fonts = PyRef::steal(PyList_New(0));
  if (!fonts) return nullptr;
  std::uint64_t det = 0, nondet = 0, viewer = 0, system = 0, unresolved = 0;
  for (const auto& [key, use] : usage) {
    // Resolved once per entry, and the result feeds both targets, the deterministic flag and the
    // counters, so these cannot disagree about an entry.
    const FontResolution r = resolve_font_request(key, registry);
    PyRef rec = PyRef::steal(PyDict_New());
    if (!rec || !set(rec.get(), "requested_name", str(key.requested_name)) ||
        !set(rec.get(), "resolved_name", str(key.resolved_name)) ||
        !set(rec.get(), "fallback_reason", opt_str(key.fallback_reason)) ||
        !set(rec.get(), "text_draw_count", u64(use.text_draw_count)) ||
        !set(rec.get(), "transformed_text_draw_count", u64(use.transformed_text_draw_count)) ||
        !set(rec.get(), "glyph_run_count", u64(use.glyph_run_count)) ||
        !set(rec.get(), "sample_text", opt_str(use.sample_text)) || !set(rec.get(), "pdf_target", pdf_target(r)) ||
        !set(rec.get(), "raster_target", raster_target(r)) ||
        !set(rec.get(), "deterministic", boolean(r.deterministic())) || !append(fonts.get(), rec.release()))
      return nullptr;
    // Each font falls into exactly one of these two groups, whereas the three counters below are
    // independent. A font with a viewer fallback for PDF and a system fallback for raster adds one
    // to both.
    if (r.deterministic()) {
      det = sat_add(det, 1);
    } else {
      nondet = sat_add(nondet, 1);
    }
    if (r.pdf == PdfOutcome::ViewerFallback) viewer = sat_add(viewer, 1);
    if (r.raster == RasterOutcome::SystemFallback) system = sat_add(system, 1);
    if (r.raster == RasterOutcome::Unresolved) unresolved = sat_add(unresolved, 1);
  }
  PyRef warnings = PyRef::steal(PyList_New(0));
  if (!warnings) return nullptr;
  // The array order is the order of the warnings in the output. Each text must contain one {}
  // placeholder for its count.
  const std::pair<std::uint64_t, const char*> texts[] = {
      {viewer, "pdf viewer fallback detected for {} font request(s)"},
      {system, "host system raster fallback detected for {} font request(s)"},
      {unresolved, "unresolved raster font target detected for {} font request(s)"}};
  for (const auto& [count, text] : texts) {
    if (count == 0) continue;
    std::string s = text;
    // Replaces the two placeholder characters with the count, so 3 yields "detected for 3 font
    // request(s)". A text without the placeholder would make find() return npos and replace()
    // throw.
    s.replace(s.find("{}"), 2, std::to_string(count));
    if (!append(warnings.get(), str(s))) return nullptr;
  }
  PyRef summary = PyRef::steal(PyDict_New());
  PyRef d = PyRef::steal(PyDict_New());
  // The summary has to be filled before its release() into the outer dictionary, because the
  // holder is empty afterwards. The fonts and warnings lists are likewise complete by this point.
  if (!summary || !d || !set(summary.get(), "font_count", u64(usage.size())) ||
      !set(summary.get(), "deterministic_font_count", u64(det)) ||
      !set(summary.get(), "nondeterministic_font_count", u64(nondet)) ||
      !set(summary.get(), "pdf_viewer_fallback_count", u64(viewer)) ||
      !set(summary.get(), "raster_system_fallback_count", u64(system)) ||
      !set(summary.get(), "unresolved_target_count", u64(unresolved)) ||
      !set(d.get(), "schema", str("quirevane.font_resolution_trace.v1")) || !set(d.get(), "schema_version", i64(1)) ||
      !set(d.get(), "extractor", str("render_time_commands")) || !set(d.get(), "source", str("engine_render_time")) ||
      !set(d.get(), "summary", summary.release()) || !set(d.get(), "fonts", fonts.release()) ||
      !set(d.get(), "warnings", warnings.release()))
    return nullptr;
  return d.release();
}

}  // namespace qv::traces
