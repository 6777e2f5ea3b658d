#pragma once
// The render-time reports the Python layer builds itself from a rendered
// document: structure tags, image sources, typography drift and the text
// alignment of table regions. The walks are plain C++ over the command
// lists; the *_dict functions run with the interpreter lock held and return
// a new reference, or null with the Python error set.

#include <Python.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "canvas/command.h"
#include "engine/engine.h"
#include "font/font_registry.h"
#include "traces/marked_content.h"

namespace qv::python {

using traces::MarkedContentStack;

// --- structure trace ---

// Sampled per page, in command order.
inline constexpr std::size_t kMaxStructureSamples = 32;

struct StructureEvent {
  std::uint64_t command_index = 0;
  bool begin_tag = true;  // else a BeginArtifact
  std::optional<std::string> role_or_subtype;  // the tag's role, or the artifact's subtype
  std::optional<std::uint32_t> mcid;
  bool alt_present = false;
  std::optional<std::string> scope;
};

struct StructurePage {
  std::uint64_t begin_tag_count = 0;
  std::uint64_t text_draw_count = 0;
  std::uint64_t tagged_text_draw_count = 0;
  std::vector<StructureEvent> samples;
};

struct StructureTrace {
  std::uint64_t begin_tag_count = 0;
  std::uint64_t end_tag_count = 0;
  std::uint64_t begin_artifact_count = 0;
  std::uint64_t end_marked_content_count = 0;
  std::uint64_t tagged_text_draw_count = 0;
  std::uint64_t untagged_text_draw_count = 0;
  std::uint64_t artifact_text_draw_count = 0;
  std::uint64_t tagged_pages = 0;
  std::uint64_t tag_balance_underflow_count = 0;
  // BeginTag roles in order of first appearance, with their counts.
  std::vector<std::pair<std::string, std::uint64_t>> token_counts;
  std::vector<StructurePage> pages;
};

// Form bodies are not visited; tags left open end with their page.
StructureTrace structure_trace_of(const canvas::Document& document);
PyObject* structure_trace_dict(const StructureTrace& trace);

// --- asset-resolution trace ---

// The `src` of the HTML's img elements, as written -> number of elements,
// ordered bytewise. Plain C++: runs without the interpreter lock.
using ImageSources = std::map<std::string, std::uint64_t>;
// False when the text cannot hold an img element (no "<im" in any case).
bool may_hold_images(std::string_view html);
ImageSources image_sources_of(std::string_view html);

// Every distinct source, resolved against the engine's registered assets
// (local paths are read, as rendering does).
PyObject* asset_resolution_trace_dict(const engine::Engine& engine, const ImageSources& sources);

// --- text reports ---

PyObject* typography_drift_trace_dict(const canvas::Document& document, const font::FontRegistry& registry);
PyObject* region_text_alignment_trace_dict(const canvas::Document& document, const font::FontRegistry& registry);

}  // namespace qv::python
