#include <algorithm>
#include <cmath>
#include <map>

#include "traces/event_fields.h"
#include "traces/marker_keys.h"
#include "traces/py_builders.h"
#include "traces/py_common.h"
#include "traces/text_draws.h"
#include "traces/text_stats.h"
#include "util/utf8.h"

namespace qv::traces {

using namespace py;

namespace {

bool is_visible(const canvas::Command& c) {
  using namespace canvas::cmd;
  // Text draws first: most commands of a page are.
  return c.is<DrawString>() || c.is<DrawStringTransformed>() || c.is<ApplyBackdropFilter>() || c.is<ShadingFill>() ||
         c.is<Fill>() || c.is<FillEvenOdd>() || c.is<Stroke>() || c.is<FillStroke>() || c.is<FillStrokeEvenOdd>() ||
         c.is<DrawGlyphRun>() || c.is<DrawImage>() || c.is<DrawForm>() || c.is<DrawFilteredForm>();
}

// A clamped side: NaN and negatives as 0.
double side(float v) { return v > 0.0f ? static_cast<double>(v) : 0.0; }

std::string_view text_field(const EventFields& f, std::string_view name, std::string_view fallback) {
  const auto v = event_field(f, name);
  return v ? *v : fallback;
}

std::optional<std::int64_t> count_field(const EventFields& f, std::string_view name) {
  const auto v = event_int_field(f, name);
  if (!v || *v < 0) return std::nullopt;
  return v;
}

std::optional<float> length_field(const EventFields& f, std::string_view name) {
  const auto v = event_int_field(f, name);
  if (!v) return std::nullopt;
  return static_cast<float>(static_cast<double>(*v) / 1000.0);
}

void bump(std::map<std::string, std::uint64_t>& m, std::string_view k) {
  auto& v = m[std::string(k)];
  v = sat_add(v, 1);
}

PyObject* length_dict(std::initializer_list<std::pair<const char*, std::optional<float>>> items) {
  PyRef d = PyRef::steal(PyDict_New());
  if (!d) return nullptr;
  for (const auto& [k, v] : items) {
    if (!set(d.get(), k, opt_f32(v))) return nullptr;
  }
  return d.release();
}

PyObject* count_list(const std::map<std::string, std::uint64_t>& m, const char* name_key, std::size_t limit) {
  PyRef list = PyRef::steal(PyList_New(0));
  if (!list) return nullptr;
  std::size_t n = 0;
  for (const auto& [k, v] : m) {
    if (n++ == limit) break;
    PyRef e = PyRef::steal(PyDict_New());
    if (!e || !set(e.get(), name_key, str(k)) || !set(e.get(), "count", u64(v)) || !append(list.get(), e.release()))
      return nullptr;
  }
  return list.release();
}

PyObject* sample_record(std::size_t page_number, const TextOverlapSample& s) {
  const auto side_dict = [](const OverlapDrawRef& r) -> PyObject* {
    PyRef d = PyRef::steal(PyDict_New());
    if (!d || !set(d.get(), "index", u64(r.index)) || !set(d.get(), "command_index", u64(r.command_index)) ||
        !set(d.get(), "top_role", opt_str(r.top_role)) || !set(d.get(), "text", str(r.text)))
      return nullptr;
    return d.release();
  };
  PyRef d = PyRef::steal(PyDict_New());
  if (!d || !set(d.get(), "page", u64(page_number)) ||
      !set(d.get(), "overlap_bbox", length_dict({{"x", s.x}, {"y", s.y}, {"w", s.w}, {"h", s.h}})) ||
      !set(d.get(), "a", side_dict(s.a)) || !set(d.get(), "b", side_dict(s.b)))
    return nullptr;
  return d.release();
}

std::uint64_t trimmed_chars(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  std::uint64_t n = 0;
  for (std::size_t pos = 0; pos < t.size(); pos += util::decode_utf8(t, pos).length) ++n;
  return n;
}

struct Summary {
  std::uint64_t events = 0, transitions = 0, page_transitions = 0, frame_transitions = 0, placements = 0, splits = 0,
                overflows = 0, recoverable = 0, fatal = 0, low_coverage = 0, flowable_overlaps = 0, text_overlaps = 0;
};

struct DocState {
  Summary sum;
  std::map<std::string, std::uint64_t> reasons, flowables;
  std::map<std::int64_t, OwnerCountTally> attribution;
  PyObject* events = nullptr;
  PyObject* attributions = nullptr;
};

struct PageState {
  OwnerRecord owner;
  std::vector<OwnerRecord> scopes;
  OwnerSumTally content;
  std::map<std::string, std::uint64_t> reasons, flowables;
  std::vector<Box> boxes;
  std::optional<std::string> template_name;
  std::uint64_t visible = 0, events = 0, layout_events = 0;
};

bool handle_event(std::string_view value, std::size_t page_index, DocState& doc, PageState& page) {
  const EventFields f = parse_event_fields(value);
  const OwnerRecord owner = decode_owner_b64_fields(f);
  const std::string_view kind = text_field(f, "event", "unknown");
  const std::int64_t n = static_cast<std::int64_t>(page_index) + 1;
  PyRef e = PyRef::steal(PyDict_New());
  PyRef owner_dict = PyRef::steal(owner_to_py_dict(owner));
  if (!e || !owner_dict || !set(e.get(), "event_index", u64(doc.sum.events)) ||
      !set(e.get(), "event_type", str(kind)) || !set(e.get(), "page_index", u64(page_index)) ||
      !set(e.get(), "page", i64(n)) || !set(e.get(), "owner", PyRef::borrow(owner_dict.get()).release()) ||
      !set(e.get(), "owner_label", opt_str(owner.label())))
    return false;
  const std::string_view flowable = text_field(f, "flowable", "unknown");
  if (kind == "layout") {
    page.layout_events = sat_add(page.layout_events, 1);
    const std::string_view result = text_field(f, "result", "unknown");
    const std::string_view severity = text_field(f, "overflow_severity", "none");
    const auto pw = length_field(f, "placed_w");
    const auto ph = length_field(f, "placed_h");
    PyObject* placed = nullptr;
    if (pw && ph && *pw > 0.0f && *ph > 0.0f) {
      placed = length_dict({{"x", length_field(f, "placed_x")}, {"y", length_field(f, "placed_y")}, {"w", pw}, {"h", ph}});
    } else {
      placed = none();
    }
    if (!set(e.get(), "source_order", opt_i64(count_field(f, "source_order"))) ||
        !set(e.get(), "segment_index", opt_i64(count_field(f, "segment_index"))) ||
        !set(e.get(), "flowable_name", str(flowable)) ||
        !set(e.get(), "frame_index", opt_i64(count_field(f, "frame_index"))) ||
        !set(e.get(), "is_last_frame", boolean(event_flag_field(f, "is_last_frame"))) ||
        !set(e.get(), "placed_on_page_before", boolean(event_flag_field(f, "placed_on_page_before"))) ||
        !set(e.get(), "result", str(result)) || !set(e.get(), "reason", str(text_field(f, "reason", "unknown"))) ||
        !set(e.get(), "overflow_severity", str(severity)) ||
        !set(e.get(), "available_before",
             length_dict({{"width", length_field(f, "avail_w")},
                          {"height", length_field(f, "avail_h")},
                          {"cursor_y", length_field(f, "cursor_y_before")}})) ||
        !set(e.get(), "frame_rect",
             length_dict({{"x", length_field(f, "frame_x")},
                          {"y", length_field(f, "frame_y")},
                          {"w", length_field(f, "frame_w")},
                          {"h", length_field(f, "frame_h")}})) ||
        !set(e.get(), "wrapped_size",
             length_dict({{"width", length_field(f, "wrapped_w")}, {"height", length_field(f, "wrapped_h")}})) ||
        !set(e.get(), "placed_rect", placed))
      return false;
    if (result == "placed") {
      doc.sum.placements = sat_add(doc.sum.placements, 1);
    } else if (result == "split" || result == "overflow") {
      bump(page.flowables, flowable);
      bump(doc.flowables, flowable);
      if (result == "split") {
        doc.sum.splits = sat_add(doc.sum.splits, 1);
      } else {
        doc.sum.overflows = sat_add(doc.sum.overflows, 1);
        if (severity == "fatal_unplaceable") {
          doc.sum.fatal = sat_add(doc.sum.fatal, 1);
        } else {
          doc.sum.recoverable = sat_add(doc.sum.recoverable, 1);
        }
      }
    }
  } else if (kind == "transition") {
    doc.sum.transitions = sat_add(doc.sum.transitions, 1);
    const std::int64_t from = count_field(f, "from_page").value_or(n);
    const std::int64_t to = count_field(f, "to_page").value_or(n);
    const std::string_view reason = text_field(f, "reason", "unknown");
    const auto from_frame = count_field(f, "from_frame_index");
    const auto to_frame = count_field(f, "to_frame_index");
    const auto source_order = count_field(f, "source_order");
    const auto segment = count_field(f, "segment_index");
    if (!set(e.get(), "from_page", i64(from)) || !set(e.get(), "to_page", i64(to)) ||
        !set(e.get(), "from_frame_index", opt_i64(from_frame)) || !set(e.get(), "to_frame_index", opt_i64(to_frame)) ||
        !set(e.get(), "flowable_name", str(flowable)) || !set(e.get(), "source_order", opt_i64(source_order)) ||
        !set(e.get(), "segment_index", opt_i64(segment)) || !set(e.get(), "reason", str(reason)))
      return false;
    if (to == from) {
      doc.sum.frame_transitions = sat_add(doc.sum.frame_transitions, 1);
    } else {
      doc.sum.page_transitions = sat_add(doc.sum.page_transitions, 1);
      bump(doc.reasons, reason);
      bump(page.reasons, reason);
      bump(page.flowables, flowable);
      bump(doc.flowables, flowable);
      doc.attribution[to].increment(owner);
      PyRef a = PyRef::steal(PyDict_New());
      if (!a || !set(a.get(), "page", i64(n)) || !set(a.get(), "from_page", i64(from)) ||
          !set(a.get(), "to_page", i64(to)) || !set(a.get(), "reason", str(reason)) ||
          !set(a.get(), "flowable_name", str(flowable)) ||
          !set(a.get(), "owner", owner_to_py_dict(owner)) ||
          !set(a.get(), "owner_label", opt_str(owner.label())) || !set(a.get(), "source_order", opt_i64(source_order)) ||
          !set(a.get(), "segment_index", opt_i64(segment)) || !set(a.get(), "from_frame_index", opt_i64(from_frame)) ||
          !set(a.get(), "to_frame_index", opt_i64(to_frame)) || !append(doc.attributions, a.release()))
        return false;
    }
  }
  if (!append(doc.events, e.release())) return false;
  doc.sum.events = sat_add(doc.sum.events, 1);
  page.events = sat_add(page.events, 1);
  return true;
}

PyObject* low_coverage_warning(std::size_t n, const PageState& p, double ratio) {
  PyRef w = PyRef::steal(PyDict_New());
  if (!w || !set(w.get(), "code", str("LOW_COVERAGE_PAGE")) || !set(w.get(), "page", u64(n)) ||
      !set(w.get(), "visible_command_count", u64(p.visible)) ||
      !set(w.get(), "flowable_bbox_count", u64(p.boxes.size())) ||
      !set(w.get(), "occupied_area_ratio", PyFloat_FromDouble(ratio)))
    return nullptr;
  return w.release();
}

PyObject* overlap_warning(const char* code, std::size_t n, std::uint64_t count) {
  PyRef w = PyRef::steal(PyDict_New());
  if (!w || !set(w.get(), "code", str(code)) || !set(w.get(), "page", u64(n)) ||
      !set(w.get(), "overlap_count", u64(count)))
    return nullptr;
  return w.release();
}

}  // namespace

PyObject* build_pagination_trace(const canvas::Document& document, const font::FontRegistry& registry) {
  PyRef report = PyRef::steal(PyDict_New());
  if (!report || !set(report.get(), "schema", str("quirevane.pagination_trace.v1")) ||
      !set(report.get(), "schema_version", i64(1)) || !set(report.get(), "extractor", str("render_time_layout")) ||
      !set(report.get(), "source", str("engine_doc_template")))
    return nullptr;
  PyRef pages = PyRef::steal(PyList_New(0));
  PyRef events = PyRef::steal(PyList_New(0));
  PyRef attributions = PyRef::steal(PyList_New(0));
  PyRef samples = PyRef::steal(PyList_New(0));
  PyRef warnings = PyRef::steal(PyList_New(0));
  PyRef collapse = PyRef::steal(PyList_New(0));
  if (!pages || !events || !attributions || !samples || !warnings || !collapse) return nullptr;
  const float W = document.page_size.width.to_f32();
  const float H = document.page_size.height.to_f32();
  const double area = side(W) * side(H);
  DocState doc;
  doc.events = events.get();
  doc.attributions = attributions.get();
  std::size_t report_samples = 0;

  TextDrawCollector collector(registry);
  PageDrawTable td;
  std::vector<OwnerTallyEntry<double>*> owner_entries;
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    const std::size_t n = i + 1;
    const auto& commands = document.pages[i].commands;
    collector.collect(commands, td);
    PageState page;
    for (const canvas::Command& c : commands) {
      if (is_visible(c)) {
        page.visible = sat_add(page.visible, 1);
        continue;
      }
      const auto* m = c.get_if<canvas::cmd::Meta>();
      if (m == nullptr) continue;
      if (m->key == kBboxKey) {
        if (const auto box = parse_bbox_marker(m->value)) {
          page.content.add_value(page.owner, std::max(1.0, side(box->w) * side(box->h)));
          page.boxes.push_back(*box);
        }
      } else if (m->key == kPageTemplateKey) {
        page.template_name = m->value;
      } else if (m->key == kScopeBeginKey) {
        page.scopes.push_back(page.owner);
      } else if (m->key == kScopeEndKey) {
        if (page.scopes.empty()) {
          page.owner = OwnerRecord{};
        } else {
          page.owner = std::move(page.scopes.back());
          page.scopes.pop_back();
        }
      } else if (m->key == kPaginationEventKey) {
        if (!handle_event(m->value, i, doc, page)) return nullptr;
      } else {
        page.owner.apply_meta(m->key, m->value);
      }
    }
    const std::uint64_t box_overlaps = count_box_overlaps(page.boxes);
    doc.sum.flowable_overlaps = sat_add(doc.sum.flowable_overlaps, box_overlaps);
    const TextOverlaps text = collect_text_overlap_samples(td);
    doc.sum.text_overlaps = sat_add(doc.sum.text_overlaps, text.count);
    // The draws of one owner state add to one entry, looked up once.
    owner_entries.assign(td.owners.size(), nullptr);
    std::vector<bool> looked_up(td.owners.size(), false);
    for (const DrawRecord& t : td.draws) {
      double weight = side(t.x1 - t.x0) * side(t.y1 - t.y0);
      if (!(weight > 0.0)) weight = static_cast<double>(std::max<std::uint64_t>(trimmed_chars(t.text), 1));
      if (!looked_up[t.owner]) {
        owner_entries[t.owner] = page.content.entry(td.owners[t.owner]);
        looked_up[t.owner] = true;
      }
      if (auto* e = owner_entries[t.owner]) OwnerSumTally::add_to(*e, std::max(weight, 1.0));
    }
    PyRef page_samples = PyRef::steal(PyList_New(0));
    if (!page_samples) return nullptr;
    for (const auto& s : text.samples) {
      if (!append(page_samples.get(), sample_record(n, s))) return nullptr;
      if (report_samples < 8) {
        if (!append(samples.get(), sample_record(n, s))) return nullptr;
        ++report_samples;
      }
    }
    double covered = 0.0;
    for (const Box& b : page.boxes) covered += side(b.w) * side(b.h);
    const double ratio = area > 0.0 ? std::min(1.0, std::max(0.0, covered / area)) : 0.0;
    const bool low = page.visible == 0 || (!page.boxes.empty() && ratio < 0.0005);
    if (low) {
      doc.sum.low_coverage = sat_add(doc.sum.low_coverage, 1);
      if (!append(warnings.get(), low_coverage_warning(n, page, ratio))) return nullptr;
    }
    if (box_overlaps > 0 && !append(warnings.get(), overlap_warning("FLOWABLE_OVERPRINT", n, box_overlaps)))
      return nullptr;
    if (text.count > 0 && !append(warnings.get(), overlap_warning("TEXT_OVERLAP", n, text.count))) return nullptr;

    // Dominant owner and candidates: content first, then the owners of the
    // page moves into this page.
    OwnerRecord dominant;
    double score = 0.0;
    const char* source = "none";
    PyRef candidates = PyRef::steal(PyList_New(0));
    if (!candidates) return nullptr;
    const auto hint = doc.attribution.find(static_cast<std::int64_t>(n));
    if (!page.content.empty()) {
      std::vector<std::pair<const OwnerRecord*, double>> list;
      for (const auto& [k, e] : page.content.entries()) {
        list.push_back({&e.owner, e.value});
        if (list.size() == 1 || e.value >= score) dominant = e.owner, score = e.value;
      }
      source = "content_bbox";
      std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
      for (std::size_t k = 0; k < list.size() && k < 5; ++k) {
        PyRef c = PyRef::steal(PyDict_New());
        if (!c || !set(c.get(), "owner", owner_to_py_dict(*list[k].first)) ||
            !set(c.get(), "label", opt_str(list[k].first->label())) ||
            !set(c.get(), "score", PyFloat_FromDouble(list[k].second)) || !append(candidates.get(), c.release()))
          return nullptr;
      }
    } else if (hint != doc.attribution.end() && !hint->second.empty()) {
      std::vector<std::pair<const OwnerRecord*, std::uint64_t>> list;
      std::uint64_t best = 0;
      for (const auto& [k, e] : hint->second.entries()) {
        list.push_back({&e.owner, e.value});
        if (list.size() == 1 || e.value >= best) dominant = e.owner, best = e.value;
      }
      score = static_cast<double>(best);
      source = "page_transition_hint";
      std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
      for (std::size_t k = 0; k < list.size() && k < 5; ++k) {
        PyRef c = PyRef::steal(PyDict_New());
        if (!c || !set(c.get(), "owner", owner_to_py_dict(*list[k].first)) ||
            !set(c.get(), "label", opt_str(list[k].first->label())) ||
            !set(c.get(), "score", PyFloat_FromDouble(static_cast<double>(list[k].second))) ||
            !set(c.get(), "source", str("page_transition_hint")) || !append(candidates.get(), c.release()))
          return nullptr;
      }
    }
    PyRef causes = PyRef::steal(PyList_New(0));
    if (!causes) return nullptr;
    if (low && ratio < 0.0005 && !append(causes.get(), str("content_collapsed_into_small_region"))) return nullptr;
    if (low && page.visible > 0 && !append(causes.get(), str("root_or_wrapper_sizing_mismatch"))) return nullptr;
    if (page.reasons.count("frame_overflow") && !append(causes.get(), str("overflow_clipping_or_unbreakable_flowable")))
      return nullptr;
    if (box_overlaps > 0 && !append(causes.get(), str("absolute_or_out_of_flow_overlap"))) return nullptr;
    if (text.count > 0 && !append(causes.get(), str("text_collision"))) return nullptr;

    PyRef reasons = PyRef::steal(count_list(page.reasons, "reason", SIZE_MAX));
    PyRef suspects = PyRef::steal(count_list(page.flowables, "flowable_name", 5));
    if (!reasons || !suspects) return nullptr;
    PyRef p = PyRef::steal(PyDict_New());
    if (!p || !set(p.get(), "page_index", u64(i)) || !set(p.get(), "page", u64(n)) || !set(p.get(), "width", f32(W)) ||
        !set(p.get(), "height", f32(H)) || !set(p.get(), "template_name", opt_str(page.template_name)) ||
        !set(p.get(), "layout_event_count", u64(page.layout_events)) || !set(p.get(), "event_count", u64(page.events)) ||
        !set(p.get(), "visible_command_count", u64(page.visible)) ||
        !set(p.get(), "flowable_bbox_count", u64(page.boxes.size())) ||
        !set(p.get(), "flowable_overlap_count", u64(box_overlaps)) ||
        !set(p.get(), "text_block_count", u64(td.draws.size())) || !set(p.get(), "text_overlap_count", u64(text.count)) ||
        !set(p.get(), "text_overlap_samples", page_samples.release()) ||
        !set(p.get(), "occupied_area_ratio", PyFloat_FromDouble(ratio)) || !set(p.get(), "low_coverage", boolean(low)) ||
        !set(p.get(), "dominant_owner", owner_to_py_dict(dominant)) ||
        !set(p.get(), "dominant_owner_label", opt_str(dominant.label())) ||
        !set(p.get(), "dominant_owner_score", PyFloat_FromDouble(score)) ||
        !set(p.get(), "dominant_owner_source", str(source)) ||
        !set(p.get(), "transition_reasons", PyRef::borrow(reasons.get()).release()) ||
        !set(p.get(), "suspect_flowables", PyRef::borrow(suspects.get()).release()) ||
        !set(p.get(), "owner_candidates", PyRef::borrow(candidates.get()).release()) ||
        !set(p.get(), "suspect_cause_codes", PyRef::borrow(causes.get()).release()))
      return nullptr;
    if (box_overlaps > 0 || !page.reasons.empty() || text.count > 0 || low) {
      // The four lists are the page record's own objects.
      PyRef c = PyRef::steal(PyDict_New());
      if (!c || !set(c.get(), "page", u64(n)) || !set(c.get(), "occupied_area_ratio", PyFloat_FromDouble(ratio)) ||
          !set(c.get(), "visible_command_count", u64(page.visible)) ||
          !set(c.get(), "flowable_bbox_count", u64(page.boxes.size())) ||
          !set(c.get(), "transition_reasons", reasons.release()) || !set(c.get(), "suspect_flowables", suspects.release()) ||
          !set(c.get(), "dominant_owner", owner_to_py_dict(dominant)) ||
          !set(c.get(), "dominant_owner_label", opt_str(dominant.label())) ||
          !set(c.get(), "dominant_owner_source", str(source)) ||
          !set(c.get(), "owner_candidates", candidates.release()) || !set(c.get(), "suspect_cause_codes", causes.release()) ||
          !append(collapse.get(), c.release()))
        return nullptr;
    }
    if (!append(pages.get(), p.release())) return nullptr;
  }

  const Summary& s = doc.sum;
  PyRef summary = PyRef::steal(PyDict_New());
  if (!summary) return nullptr;
  const std::pair<const char*, std::uint64_t> counts[] = {
      {"page_count", document.pages.size()}, {"event_count", s.events},
      {"transition_count", s.transitions},   {"page_transition_count", s.page_transitions},
      {"frame_transition_count", s.frame_transitions}, {"placement_count", s.placements},
      {"split_count", s.splits},             {"overflow_event_count", s.overflows},
      {"recoverable_overflow_count", s.recoverable}, {"fatal_overflow_count", s.fatal},
      {"low_coverage_page_count", s.low_coverage}, {"flowable_overlap_count", s.flowable_overlaps},
      {"text_overlap_count", s.text_overlaps}};
  for (const auto& [k, v] : counts) {
    if (!set(summary.get(), k, u64(v))) return nullptr;
  }
  if (!set(summary.get(), "layout_collapse_detected", boolean(s.low_coverage > 0))) return nullptr;
  PyRef diagnostics = PyRef::steal(PyDict_New());
  PyRef page_size = PyRef::steal(PyDict_New());
  if (!diagnostics || !page_size || !set(diagnostics.get(), "detected", boolean(s.low_coverage > 0)) ||
      !set(diagnostics.get(), "page_count", u64(static_cast<std::uint64_t>(PyList_GET_SIZE(collapse.get())))) ||
      !set(diagnostics.get(), "pages", collapse.release()) || !set(page_size.get(), "width", f32(W)) ||
      !set(page_size.get(), "height", f32(H)))
    return nullptr;
  PyRef triggers = PyRef::steal(count_list(doc.reasons, "reason", SIZE_MAX));
  PyRef suspects = PyRef::steal(count_list(doc.flowables, "flowable_name", 8));
  if (!triggers || !suspects) return nullptr;
  if (!set(report.get(), "ok", boolean(true)) || !set(report.get(), "page_size", page_size.release()) ||
      !set(report.get(), "pages", pages.release()) || !set(report.get(), "events", events.release()) ||
      !set(report.get(), "page_break_attribution", attributions.release()) ||
      !set(report.get(), "text_overlap_samples", samples.release()) || !set(report.get(), "summary", summary.release()) ||
      !set(report.get(), "layout_collapse_diagnostics", diagnostics.release()) ||
      !set(report.get(), "dominant_break_triggers", triggers.release()) ||
      !set(report.get(), "suspect_flowables", suspects.release()) || !set(report.get(), "warnings", warnings.release()) ||
      !set(report.get(), "generated_at_unix_ms", i64(unix_ms_now())))
    return nullptr;
  return report.release();
}

}  // namespace qv::traces
