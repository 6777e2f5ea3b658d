// The structure trace (tagging markers of the page command lists) and the
// asset-resolution trace (the image sources of the HTML).

#include <map>
#include <string>

#include "assets/resolution.h"
#include "html/dom/dom.h"
#include "python/trace_reports.h"
#include "svg/raster_fallback.h"
#include "traces/owner.h"
#include "traces/py_common.h"
#include "util/utf8.h"

namespace qv::python {

using traces::sat_add;
using namespace traces::py;

namespace {

// Adds one but stays at the maximum instead of wrapping to 0, so a huge count cannot turn into a
// small one.
void bump(std::uint64_t& counter) { counter = sat_add(counter, 1); }

}  // namespace

// Walks each page's commands once, updating document totals in out and page figures in p. For
// BeginTag P, DrawString, EndTag, DrawString it gives one tagged and one untagged text draw, one
// begin, one end and the role count P: 1.
StructureTrace structure_trace_of(const canvas::Document& document) {
  using namespace canvas::cmd;
  StructureTrace out;
  // Role -> position in token_counts, so first appearance fixes the order.
  std::map<std::string, std::size_t, std::less<>> role_slot;
  out.pages.reserve(document.pages.size());
  for (const canvas::Page& page : document.pages) {
    StructurePage p;
    std::uint64_t open_tags = 0;  // only the depth matters for the counts
    // Like open_tags, this is made afresh for each page, so an artifact or tag left open does not
    // affect the text of the next page.
    MarkedContentStack marked;
    std::uint64_t command_index = 0;
    for (const canvas::Command& command : page.commands) {
      // Advances for every command, including kinds no branch below handles, so a sample's index
      // is the command's position in the page's list.
      const std::uint64_t index = command_index++;
      if (command.is<DrawString>() || command.is<DrawStringTransformed>()) {
        bump(p.text_draw_count);
        // The artifact test comes first: text in an artifact counts as artifact text even inside
        // an open tag. Each text draw therefore lands in exactly one of the three document totals.
        if (marked.artifact_depth() > 0) {
          bump(out.artifact_text_draw_count);
        } else if (open_tags > 0) {
          bump(out.tagged_text_draw_count);
          bump(p.tagged_text_draw_count);
        } else {
          bump(out.untagged_text_draw_count);
        }
      } else if (const auto* tag = command.get_if<BeginTag>()) {
        bump(out.begin_tag_count);
        bump(p.begin_tag_count);
        // The map holds positions rather than counts, so the vector keeps the order of appearance
        // while lookup stays quick. Roles P, H1, P give slots 0, 1, 0 and the counts P: 2, H1: 1.
        auto slot = role_slot.find(tag->role);
        if (slot == role_slot.end()) {
          slot = role_slot.emplace(tag->role, out.token_counts.size()).first;
          out.token_counts.emplace_back(tag->role, 0);
        }
        bump(out.token_counts[slot->second].second);
        ++open_tags;
        // Tags and artifacts share this one limit per page. Once 32 samples are stored, later
        // events are still counted but no longer sampled.
        if (p.samples.size() < kMaxStructureSamples) {
          p.samples.push_back(
              StructureEvent{index, true, tag->role, tag->mcid, tag->alt.has_value(), tag->scope.as_optional()});
        }
      } else if (command.is<EndTag>()) {
        bump(out.end_tag_count);
        // An end with nothing open is recorded as an underflow and the depth stays 0. Decrementing
        // the unsigned depth would wrap it to a huge value and make all later text on the page
        // look tagged.
        if (open_tags == 0) {
          bump(out.tag_balance_underflow_count);
        } else {
          --open_tags;
        }
      } else if (const auto* artifact = command.get_if<BeginArtifact>()) {
        bump(out.begin_artifact_count);
        marked.begin_artifact();
        if (p.samples.size() < kMaxStructureSamples) {
          p.samples.push_back(StructureEvent{index, false, artifact->subtype, std::nullopt, false, std::nullopt});
        }
      } else if (command.is<BeginOptionalContent>()) {
        // Optional content goes on the same stack as artifacts because EndMarkedContent closes
        // either kind; left out, its end would be taken for the end of an enclosing artifact.
        marked.begin_optional_content();
      } else if (command.is<EndMarkedContent>()) {
        // Counts the ends of optional content as well, so this total can be higher than the number
        // of artifacts begun.
        bump(out.end_marked_content_count);
        marked.end();
      }
    }
    // One BeginTag is enough to make a page tagged, whether or not any text was drawn inside it.
    if (p.begin_tag_count > 0) bump(out.tagged_pages);
    out.pages.push_back(std::move(p));
  }
  return out;
}

namespace {

// The keys depend on the kind: a tag has role, mcid, alt_present and scope, an artifact only
// subtype beside the common two. On failure the PyRef releases the partly filled dict.
PyObject* event_dict(const StructureEvent& e) {
  PyRef d = PyRef::steal(PyDict_New());
  if (!d || !set(d.get(), "command_index", u64(e.command_index))) return nullptr;
  if (e.begin_tag) {
    if (!set(d.get(), "kind", str("begin_tag")) || !set(d.get(), "role", opt_str(e.role_or_subtype)) ||
        !set(d.get(), "mcid", e.mcid ? u64(*e.mcid) : none()) || !set(d.get(), "alt_present", boolean(e.alt_present)) ||
        !set(d.get(), "scope", opt_str(e.scope)))
      return nullptr;
  } else if (!set(d.get(), "kind", str("begin_artifact")) || !set(d.get(), "subtype", opt_str(e.role_or_subtype))) {
    return nullptr;
  }
  return d.release();
}

// Gives both numberings of the page: i = 0 yields page_index 0 and page 1.
PyObject* structure_page_dict(const StructurePage& p, std::size_t i) {
  PyRef samples = PyRef::steal(PyList_New(0));
  if (!samples) return nullptr;
  for (const StructureEvent& e : p.samples) {
    if (!append(samples.get(), event_dict(e))) return nullptr;
  }
  PyRef d = PyRef::steal(PyDict_New());
  if (!d || !set(d.get(), "page_index", u64(i)) || !set(d.get(), "page", u64(sat_add(i, 1))) ||
      !set(d.get(), "begin_tag_count", u64(p.begin_tag_count)) ||
      !set(d.get(), "text_draw_count", u64(p.text_draw_count)) ||
      !set(d.get(), "tagged_text_draw_count", u64(p.tagged_text_draw_count)) ||
      !set(d.get(), "sample_events", samples.release()))
    return nullptr;
  return d.release();
}

}  // namespace

// Builds the page list, the summary and the role counts as separate objects and attaches them to
// the outer dict at the end. Until then each is owned by a PyRef, so an early return releases
// whatever has been built.
PyObject* structure_trace_dict(const StructureTrace& t) {
  PyRef d = PyRef::steal(PyDict_New());
  if (!d || !set(d.get(), "schema", str("quirevane.pdf.structure_trace.v1")) ||
      !set(d.get(), "schema_version", i64(1)) || !set(d.get(), "seed_only", boolean(true)) ||
      !set(d.get(), "extractor", str("render_time_commands")) || !set(d.get(), "source", str("engine_render_time")))
    return nullptr;
  PyRef pages = PyRef::steal(PyList_New(0));
  if (!pages) return nullptr;
  for (std::size_t i = 0; i < t.pages.size(); ++i) {
    if (!append(pages.get(), structure_page_dict(t.pages[i], i))) return nullptr;
  }
  // The presence flags in the summary follow from a BeginTag having been seen in the commands, not
  // from reading a written PDF. Language and title are given as None, since the walk does not look
  // for them.
  const bool tagged = t.begin_tag_count > 0;
  // A tag opened on page 1 and ended on page 2 makes this false: the totals are 1 and 1, but the
  // end on page 2 is an underflow because depth restarts there. Begins that outnumber ends do not
  // make it false.
  const bool balanced = t.tag_balance_underflow_count == 0 && t.end_tag_count <= t.begin_tag_count;
  PyRef s = PyRef::steal(PyDict_New());
  if (!s || !set(s.get(), "page_count", u64(t.pages.size())) ||
      !set(s.get(), "struct_tree_root_present", boolean(tagged)) ||
      !set(s.get(), "mark_info_present", boolean(tagged)) || !set(s.get(), "marked_true_present", boolean(tagged)) ||
      !set(s.get(), "lang_token_present", none()) || !set(s.get(), "title_token_present", none()) ||
      !set(s.get(), "begin_tag_count", u64(t.begin_tag_count)) || !set(s.get(), "end_tag_count", u64(t.end_tag_count)) ||
      !set(s.get(), "begin_artifact_count", u64(t.begin_artifact_count)) ||
      !set(s.get(), "end_marked_content_count", u64(t.end_marked_content_count)) ||
      !set(s.get(), "tagged_text_draw_count", u64(t.tagged_text_draw_count)) ||
      !set(s.get(), "untagged_text_draw_count", u64(t.untagged_text_draw_count)) ||
      !set(s.get(), "artifact_text_draw_count", u64(t.artifact_text_draw_count)) ||
      !set(s.get(), "tagged_pages", u64(t.tagged_pages)) ||
      !set(s.get(), "tag_balance_underflow_count", u64(t.tag_balance_underflow_count)) ||
      !set(s.get(), "tag_balance_ok", boolean(balanced)))
    return nullptr;
  PyRef tokens = PyRef::steal(PyDict_New());
  if (!tokens) return nullptr;
  // Python dicts keep insertion order, so the roles appear in the order they were first met in the
  // document.
  for (const auto& [role, count] : t.token_counts) {
    PyRef key = PyRef::steal(str(role));
    PyRef value = PyRef::steal(u64(count));
    // PyDict_SetItem takes its own references, so key and value stay owned by their PyRefs and are
    // released at the end of each turn.
    if (!key || !value || PyDict_SetItem(tokens.get(), key.get(), value.get()) != 0) return nullptr;
  }
  PyRef warnings = PyRef::steal(PyList_New(0));
  if (!warnings) return nullptr;
  if (!set(d.get(), "ok", boolean(true)) || !set(d.get(), "summary", s.release()) ||
      !set(d.get(), "token_counts", tokens.release()) || !set(d.get(), "pages", pages.release()) ||
      !set(d.get(), "warnings", warnings.release()) || !set(d.get(), "generated_at_unix_ms", i64(unix_ms_now())))
    return nullptr;
  return d.release();
}

// --- asset-resolution trace ---

namespace {

// All but references count distinct sources. Resolved plus unresolved equals the number of
// sources, and raster, vector_svg, rasterized_svg and unsupported together equal resolved.
struct AssetCounts {
  std::uint64_t resolved = 0, unresolved = 0, unsupported = 0, raster = 0, vector_svg = 0, rasterized_svg = 0;
  std::uint64_t bundle = 0, file_uri = 0, local_path = 0, data_uri = 0;
  std::uint64_t references = 0;
};

// The outcome rendering would reach: SVG goes to the raster fallback only
// when the engine allows it and the document needs it.
std::string render_outcome_of(const engine::Engine& engine, const assets::AssetResolution& r) {
  // Failed and non-SVG results keep the outcome the resolver gave; only a resolved SVG is decided
  // here.
  if (!r.success || r.content_kind != "svg") return r.render_outcome;
  // A view over r's bytes without a copy, valid only as long as r is.
  const std::string_view text(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
  if (!util::is_valid_utf8(text)) return r.render_outcome;
  // The SVG text is examined only if the engine allows the fallback; with it off, the outcome is
  // vector_svg without a look at the content.
  return engine.svg_raster_fallback() && svg::svg_needs_raster_fallback(text) ? "rasterized_svg" : "vector_svg";
}

// A failed source adds to unresolved alone, so the resolver and outcome counts cover successful
// sources only.
void count_entry(AssetCounts& c, const assets::AssetResolution& r, const std::string& outcome) {
  if (!r.success) {
    bump(c.unresolved);
    return;
  }
  bump(c.resolved);
  // A resolver name outside these four adds to no resolver count, though the source still counts
  // as resolved.
  if (r.resolver == "bundle") bump(c.bundle);
  else if (r.resolver == "file_uri") bump(c.file_uri);
  else if (r.resolver == "local_path") bump(c.local_path);
  else if (r.resolver == "data_uri") bump(c.data_uri);
  // The last branch takes every other outcome, so a new outcome string is counted as unsupported
  // until it gets a branch of its own.
  if (outcome == "raster_image") bump(c.raster);
  else if (outcome == "vector_svg") bump(c.vector_svg);
  else if (outcome == "rasterized_svg") bump(c.rasterized_svg);
  else bump(c.unsupported);
}

// A missing normalized_uri is written as an empty string, unlike mime, asset_name and message,
// which are passed on as optional values.
PyObject* asset_entry_dict(const assets::AssetResolution& r, const std::string& outcome, std::uint64_t references) {
  PyRef d = PyRef::steal(PyDict_New());
  if (!d || !set(d.get(), "source_uri", str(r.source_uri)) ||
      !set(d.get(), "normalized_uri", str(r.normalized_uri.value_or(std::string()))) ||
      !set(d.get(), "resolver", str(r.resolver)) || !set(d.get(), "success", boolean(r.success)) ||
      !set(d.get(), "mime", opt_str(r.mime)) || !set(d.get(), "content_kind", str(r.content_kind)) ||
      !set(d.get(), "render_outcome", str(outcome)) || !set(d.get(), "asset_name", opt_str(r.asset_name)) ||
      !set(d.get(), "message", opt_str(r.message)) || !set(d.get(), "reference_count", u64(references)))
    return nullptr;
  return d.release();
}

}  // namespace

// True when the text holds "<im" in any letter case. The parser makes an img
// element only from an "img" or "image" start tag, so a document without
// one has no image sources and needs no parse of its own.
bool may_hold_images(std::string_view html) {
  for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    // Setting bit 0x20 folds ASCII capitals: 'I' is 0x49 and becomes 0x69, 'i'. The size test
    // keeps both reads inside the text when '<' is among its last two characters. A match inside a
    // comment or plain text only costs a parse that finds nothing.
    if (at + 2 < html.size() && (html[at + 1] | 0x20) == 'i' && (html[at + 2] | 0x20) == 'm') return true;
  }
  return false;
}

ImageSources image_sources_of(std::string_view html) {
  // Source text exactly as written (not trimmed).
  ImageSources sources;
  // Checked here too, so a direct caller also avoids the parse when there can be no image.
  if (may_hold_images(html)) {
    const html::Dom dom = html::Dom::parse(html);
    // The selector asks for the src attribute, so an img without one is not counted.
    const html::SimpleSelector img_src{"img", {"src"}};
    for (const html::NodeId id : dom.select_all(dom.document(), img_src)) {
      // A new key starts at 0 and is raised to 1; a second element with the same text makes it 2.
      // The key is a copied string, so the result does not depend on dom, which is destroyed on
      // return.
      if (auto src = dom.attribute(id, "src")) bump(sources[std::string(*src)]);
    }
  }
  return sources;
}

// Resolves each distinct source once, however many elements use it, and lists entries and warnings
// in the map's bytewise order.
PyObject* asset_resolution_trace_dict(const engine::Engine& engine, const ImageSources& sources) {
  PyRef d = PyRef::steal(PyDict_New());
  if (!d || !set(d.get(), "schema", str("quirevane.asset_resolution_trace.v1")) ||
      !set(d.get(), "schema_version", i64(1)) || !set(d.get(), "extractor", str("html_image_sources")) ||
      !set(d.get(), "source", str("engine_render_time")))
    return nullptr;
  PyRef entries = PyRef::steal(PyList_New(0));
  PyRef warnings = PyRef::steal(PyList_New(0));
  if (!entries || !warnings) return nullptr;
  AssetCounts c;
  const assets::AssetBundle* bundle = engine.assets().get();
  for (const auto& [source, references] : sources) {
    const assets::AssetResolution r = assets::resolve_image_source(bundle, source);
    const std::string outcome = render_outcome_of(engine, r);
    count_entry(c, r, outcome);
    // Adds the number of elements, not 1: a.png used three times and b.png once give 4 references
    // and 2 unique sources.
    c.references = sat_add(c.references, references);
    if (!append(entries.get(), asset_entry_dict(r, outcome, references))) return nullptr;
    // An image that cannot be resolved is a warning in the report and still has its entry above;
    // null is returned only when building a Python object fails.
    if (!r.success && !append(warnings.get(), str("unresolved image source: " + r.source_uri))) return nullptr;
    if (outcome == "unsupported" && !append(warnings.get(), str("unsupported image payload for source: " + r.source_uri)))
      return nullptr;
  }
  // Built after the loop, because the counts are complete only once all sources have been
  // resolved.
  PyRef s = PyRef::steal(PyDict_New());
  if (!s || !set(s.get(), "image_reference_count", u64(c.references)) ||
      !set(s.get(), "unique_image_source_count", u64(sources.size())) ||
      !set(s.get(), "resolved_count", u64(c.resolved)) || !set(s.get(), "unresolved_count", u64(c.unresolved)) ||
      !set(s.get(), "unsupported_count", u64(c.unsupported)) || !set(s.get(), "raster_image_count", u64(c.raster)) ||
      !set(s.get(), "vector_svg_count", u64(c.vector_svg)) ||
      !set(s.get(), "rasterized_svg_count", u64(c.rasterized_svg)) ||
      !set(s.get(), "bundle_resolved_count", u64(c.bundle)) ||
      !set(s.get(), "file_uri_resolved_count", u64(c.file_uri)) ||
      !set(s.get(), "local_path_resolved_count", u64(c.local_path)) ||
      !set(s.get(), "data_uri_resolved_count", u64(c.data_uri)))
    return nullptr;
  if (!set(d.get(), "summary", s.release()) || !set(d.get(), "assets", entries.release()) ||
      !set(d.get(), "warnings", warnings.release()))
    return nullptr;
  return d.release();
}

}  // namespace qv::python
