/*
 * Builds the pagination report as a Python dictionary. For each page, build_pagination_trace
 * replays the Meta markers in stream order: owner and scope markers maintain the current owner,
 * box markers credit it, and event markers go to handle_event, which appends records and updates
 * the counts in DocState and PageState. Overlaps, coverage and the dominant owner are then worked
 * out, and the page record is added. Document totals are written after the last page. When a
 * Python call fails, the build stops and returns null instead of a partial report.
 */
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

// Counts by name, in name order.
using CountMap = std::map<std::string, std::uint64_t, std::less<>>;

// A clamped side: NaN and negatives as 0.
double side(float v) { return v > 0.0f ? static_cast<double>(v) : 0.0; }

// The fallback is returned as the same view, so it must outlive the result; the callers pass
// literals.
std::string_view text_field(const KnownEventFields& f, EventField name, std::string_view fallback) {
  const auto v = f.text(name);
  return v ? *v : fallback;
}

// A negative value is treated like a missing one, so the record shows None or the caller's
// default. Zero is a valid count.
std::optional<std::int64_t> count_field(const KnownEventFields& f, EventField name) {
  const auto v = f.int_value(name);
  if (!v || *v < 0) return std::nullopt;
  return v;
}

// Divides in double and rounds once to float, as SharedLengths does, so both give the same number:
// 12345 becomes 12.345 in single precision.
float length_of(std::int64_t milli) { return static_cast<float>(static_cast<double>(milli) / 1000.0); }

// Unlike count_field this lets negative values through, since a coordinate may be below zero.
std::optional<float> length_field(const KnownEventFields& f, EventField name) {
  const auto v = f.int_value(name);
  if (!v) return std::nullopt;
  return length_of(*v);
}

void bump(CountMap& m, std::string_view k) {
  auto it = m.find(k);
  // The lookup works on the view, so a string is built only for a name not seen before. It starts
  // at 0 and is raised to 1 just below.
  if (it == m.end()) it = m.emplace(std::string(k), 0).first;
  it->second = sat_add(it->second, 1);
}

PyObject* length_dict(std::initializer_list<std::pair<const char*, std::optional<float>>> items) {
  PyRef d = PyRef::steal(PyDict_New());
  if (!d) return nullptr;
  for (const auto& [k, v] : items) {
    // set takes over the value even when it fails, and d frees what it already holds, so the early
    // return leaves nothing behind.
    if (!set(d.get(), k, opt_f32(v))) return nullptr;
  }
  return d.release();
}

// Lists the first limit entries in name order, not the largest counts: with limit 5 and the names
// a to g, the list holds a to e whatever their counts. SIZE_MAX stands for no limit.
PyObject* count_list(const CountMap& m, const char* name_key, std::size_t limit) {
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

// Makes a new dictionary on each call, so the copy in the page record and the one in the report's
// own list are separate objects. page_number counts from 1.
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

// Steps by decoded length and so counts characters, not bytes: "né" between blanks gives 2, though
// it takes three bytes. Blank text gives 0.
std::uint64_t trimmed_chars(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  std::uint64_t n = 0;
  for (std::size_t pos = 0; pos < t.size(); pos += util::decode_utf8(t, pos).length) ++n;
  return n;
}

// Barring saturation, transitions is the sum of page_transitions and frame_transitions, and
// overflows the sum of recoverable and fatal. events counts event markers of every kind, unknown
// ones included.
struct Summary {
  std::uint64_t events = 0, transitions = 0, page_transitions = 0, frame_transitions = 0, placements = 0, splits = 0,
                overflows = 0, recoverable = 0, fatal = 0, low_coverage = 0, flowable_overlaps = 0, text_overlaps = 0;
};

// The keys of event and attribution records, made once per report.
enum EventKey : std::size_t {
  // The order must match kEventKeyTexts entry for entry, because a key is looked up by its
  // position. New names go before kEventKeyCount, which sizes both the text array and the key
  // table.
  kEventIndex, kEventType, kPageIndex, kPage, kOwner, kOwnerLabel, kSourceOrder, kSegmentIndex, kFlowableName,
  kFrameIndex, kIsLastFrame, kPlacedOnPageBefore, kResult, kReason, kOverflowSeverity, kAvailableBefore, kFrameRect,
  kWrappedSize, kPlacedRect, kWidth, kHeight, kCursorY, kX, kY, kW, kH, kFromPage, kToPage, kFromFrameIndex,
  kToFrameIndex, kEventKeyCount
};
// A list with too few texts would still compile and leave null entries at the end, so extend it
// together with the enum.
constexpr std::array<const char*, kEventKeyCount> kEventKeyTexts = {
    "event_index", "event_type", "page_index", "page", "owner", "owner_label", "source_order", "segment_index",
    "flowable_name", "frame_index", "is_last_frame", "placed_on_page_before", "result", "reason",
    "overflow_severity", "available_before", "frame_rect", "wrapped_size", "placed_rect", "width", "height",
    "cursor_y", "x", "y", "w", "h", "from_page", "to_page", "from_frame_index", "to_frame_index"};

// State that lasts for the whole document: the totals, the counts by name and the objects that
// records of different pages share.
struct DocState {
  Summary sum;
  CountMap reasons, flowables;
  // Page moves by destination page, counted from 1, then by the owner named in the event.
  std::map<std::int64_t, OwnerCountTally> attribution;
  // Both lists are borrowed from build_pagination_trace, which must keep its references until the
  // last event is handled.
  PyObject* events = nullptr;
  PyObject* attributions = nullptr;
  KeyTable<kEventKeyCount> keys;
  // Event kinds, names, results and reasons repeat all through a document,
  // and so do most lengths (frames, available widths, placed x).
  SharedTexts texts{8};
  SharedLengths shared_lengths;

  // None for an absent or malformed field, else the length as a float (a
  // new reference, or null with the error set).
  PyObject* length(const KnownEventFields& f, EventField name) {
    const auto milli = f.int_value(name);
    if (!milli) return none();
    return shared_lengths.get(*milli);
  }
};

// State of one page, started afresh for each. owner is the one in force at the current marker,
// scopes holds the owners saved by open scopes, and content collects the weight credited to each
// owner from boxes and draws.
struct PageState {
  OwnerRecord owner;
  std::vector<OwnerRecord> scopes;
  OwnerSumTally content;
  CountMap reasons, flowables;
  std::vector<Box> boxes;
  std::optional<std::string> template_name;
  std::uint64_t visible = 0, events = 0, layout_events = 0;
};

// A dictionary of the lengths of the given fields (None where absent)
// under the given keys.
PyObject* lengths(DocState& doc, const KnownEventFields& f,
                  std::initializer_list<std::pair<EventKey, EventField>> items) {
  PyRef d = PyRef::steal(presized_dict(items.size()));
  if (!d) return nullptr;
  for (const auto& [k, field] : items) {
    // doc.length may return null with the error set; put then fails, and the partly filled
    // dictionary is dropped.
    if (!put(d.get(), doc.keys[k], doc.length(f, field))) return nullptr;
  }
  return d.release();
}

// Turns one event marker into a record and updates the counts. The owner comes from the event's
// own fields, not from page.owner. An unknown kind still gets a record, with just the six common
// keys. Returns false with the Python error set.
bool handle_event(std::string_view value, std::size_t page_index, DocState& doc, PageState& page) {
  using F = EventField;
  const KnownEventFields f(value);
  const OwnerRecord owner = f.owner();
  const std::string_view kind = text_field(f, F::Event, "unknown");
  // Pages are counted from 1 in the records, next to the page_index counted from 0.
  const std::int64_t n = static_cast<std::int64_t>(page_index) + 1;
  const auto& K = doc.keys;
  const bool layout = kind == "layout";
  const bool transition = kind == "transition";
  // The sizes are the six common keys alone, or with the 13 layout keys or the 8 transition keys.
  // Change them when a key is added, so that the dictionary need not grow.
  PyRef e = PyRef::steal(presized_dict(layout ? 19 : transition ? 14 : 6));
  PyRef owner_dict = PyRef::steal(owner_to_py_dict(owner));
  // The index is the number of events recorded so far, so the first event gets 0. The counter must
  // not be raised until the record has been appended.
  if (!e || !owner_dict || !put(e.get(), K[kEventIndex], u64(doc.sum.events)) ||
      !put(e.get(), K[kEventType], doc.texts.get(kind)) || !put(e.get(), K[kPageIndex], u64(page_index)) ||
      !put(e.get(), K[kPage], i64(n)) || !put(e.get(), K[kOwner], PyRef::borrow(owner_dict.get()).release()) ||
      !put(e.get(), K[kOwnerLabel], opt_str(owner.label())))
    return false;
  const std::string_view flowable = text_field(f, F::Flowable, "unknown");
  if (layout) {
    page.layout_events = sat_add(page.layout_events, 1);
    const std::string_view result = text_field(f, F::Result, "unknown");
    const std::string_view severity = text_field(f, F::OverflowSeverity, "none");
    const auto pw = length_field(f, F::PlacedW);
    const auto ph = length_field(f, F::PlacedH);
    PyObject* placed = nullptr;
    // A placed rectangle needs both a width and a height above zero. With a width of 0 or a
    // missing height the record gets None in place of the four lengths.
    if (pw && ph && *pw > 0.0f && *ph > 0.0f) {
      placed = lengths(doc, f, {{kX, F::PlacedX}, {kY, F::PlacedY}, {kW, F::PlacedW}, {kH, F::PlacedH}});
    } else {
      placed = none();
    }
    if (!put(e.get(), K[kSourceOrder], opt_i64(count_field(f, F::SourceOrder))) ||
        !put(e.get(), K[kSegmentIndex], opt_i64(count_field(f, F::SegmentIndex))) ||
        !put(e.get(), K[kFlowableName], doc.texts.get(flowable)) ||
        !put(e.get(), K[kFrameIndex], opt_i64(count_field(f, F::FrameIndex))) ||
        !put(e.get(), K[kIsLastFrame], boolean(f.flag(F::IsLastFrame))) ||
        !put(e.get(), K[kPlacedOnPageBefore], boolean(f.flag(F::PlacedOnPageBefore))) ||
        !put(e.get(), K[kResult], doc.texts.get(result)) ||
        !put(e.get(), K[kReason], doc.texts.get(text_field(f, F::Reason, "unknown"))) ||
        !put(e.get(), K[kOverflowSeverity], doc.texts.get(severity)) ||
        !put(e.get(), K[kAvailableBefore],
             lengths(doc, f, {{kWidth, F::AvailW}, {kHeight, F::AvailH}, {kCursorY, F::CursorYBefore}})) ||
        !put(e.get(), K[kFrameRect],
             lengths(doc, f, {{kX, F::FrameX}, {kY, F::FrameY}, {kW, F::FrameW}, {kH, F::FrameH}})) ||
        !put(e.get(), K[kWrappedSize], lengths(doc, f, {{kWidth, F::WrappedW}, {kHeight, F::WrappedH}})) ||
        !put(e.get(), K[kPlacedRect], placed))
      return false;
    // Any other result is recorded but leaves these counts alone.
    if (result == "placed") {
      doc.sum.placements = sat_add(doc.sum.placements, 1);
    } else if (result == "split" || result == "overflow") {
      // Splits and overflows enter the flowable in the suspect lists of the page and of the
      // document; a plain placement does not.
      bump(page.flowables, flowable);
      bump(doc.flowables, flowable);
      if (result == "split") {
        doc.sum.splits = sat_add(doc.sum.splits, 1);
      } else {
        doc.sum.overflows = sat_add(doc.sum.overflows, 1);
        // Any other severity, including the "none" used for a missing field, counts as
        // recoverable.
        if (severity == "fatal_unplaceable") {
          doc.sum.fatal = sat_add(doc.sum.fatal, 1);
        } else {
          doc.sum.recoverable = sat_add(doc.sum.recoverable, 1);
        }
      }
    }
  } else if (transition) {
    doc.sum.transitions = sat_add(doc.sum.transitions, 1);
    // Missing page numbers default to the page holding the marker. On page 3, an event with only a
    // to page of 4 reads as 3 to 4, and one with neither field reads as 3 to 3, a frame
    // transition.
    const std::int64_t from = count_field(f, F::FromPage).value_or(n);
    const std::int64_t to = count_field(f, F::ToPage).value_or(n);
    const std::string_view reason = text_field(f, F::Reason, "unknown");
    const auto from_frame = count_field(f, F::FromFrameIndex);
    const auto to_frame = count_field(f, F::ToFrameIndex);
    const auto source_order = count_field(f, F::SourceOrder);
    const auto segment = count_field(f, F::SegmentIndex);
    if (!put(e.get(), K[kFromPage], i64(from)) || !put(e.get(), K[kToPage], i64(to)) ||
        !put(e.get(), K[kFromFrameIndex], opt_i64(from_frame)) ||
        !put(e.get(), K[kToFrameIndex], opt_i64(to_frame)) ||
        !put(e.get(), K[kFlowableName], doc.texts.get(flowable)) ||
        !put(e.get(), K[kSourceOrder], opt_i64(source_order)) ||
        !put(e.get(), K[kSegmentIndex], opt_i64(segment)) || !put(e.get(), K[kReason], doc.texts.get(reason)))
      return false;
    // A move between frames of one page is counted here and nowhere else; reasons, suspects and
    // attribution are kept for page moves.
    if (to == from) {
      doc.sum.frame_transitions = sat_add(doc.sum.frame_transitions, 1);
    } else {
      doc.sum.page_transitions = sat_add(doc.sum.page_transitions, 1);
      bump(doc.reasons, reason);
      bump(page.reasons, reason);
      bump(page.flowables, flowable);
      bump(doc.flowables, flowable);
      // Filed under the page moved to, where the page loop looks for it when that page has no
      // credited content. An owner without a key still creates the page's tally but leaves it
      // empty.
      doc.attribution[to].increment(owner);
      // The attribution record has 11 keys and its own owner dictionary, apart from the one in the
      // event record.
      PyRef a = PyRef::steal(presized_dict(11));
      if (!a || !put(a.get(), K[kPage], i64(n)) || !put(a.get(), K[kFromPage], i64(from)) ||
          !put(a.get(), K[kToPage], i64(to)) || !put(a.get(), K[kReason], doc.texts.get(reason)) ||
          !put(a.get(), K[kFlowableName], doc.texts.get(flowable)) ||
          !put(a.get(), K[kOwner], owner_to_py_dict(owner)) ||
          !put(a.get(), K[kOwnerLabel], opt_str(owner.label())) ||
          !put(a.get(), K[kSourceOrder], opt_i64(source_order)) ||
          !put(a.get(), K[kSegmentIndex], opt_i64(segment)) ||
          !put(a.get(), K[kFromFrameIndex], opt_i64(from_frame)) ||
          !put(a.get(), K[kToFrameIndex], opt_i64(to_frame)) || !append(doc.attributions, a.release()))
        return false;
    }
  }
  if (!append(doc.events, e.release())) return false;
  // Counted after the append, which keeps event_index equal to the record's position in the events
  // list.
  doc.sum.events = sat_add(doc.sum.events, 1);
  page.events = sat_add(page.events, 1);
  return true;
}

// n is the page number from 1. The box count and the ratio go in together, so a reader can tell a
// page without boxes from one whose boxes are tiny.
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
  // Declared first and so destroyed last: on a failed build the collector comes back on after the
  // local references have been dropped.
  const CollectorPause pause;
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
  // side turns a negative or NaN dimension into 0, so a page of unusable size has area 0, which
  // the ratio below tests for.
  const double area = side(W) * side(H);
  DocState doc;
  // DocState gets plain pointers, while the PyRefs here stay the owners until the report takes the
  // lists over at the end.
  doc.events = events.get();
  doc.attributions = attributions.get();
  if (!doc.keys.init(kEventKeyTexts)) return nullptr;
  // Counts the samples in the report's own list, which stops at eight for the whole document; the
  // lists of the pages are not cut by it.
  std::size_t report_samples = 0;

  TextDrawCollector collector(registry);
  PageDrawTable td;
  std::vector<OwnerTallyEntry<double>*> owner_entries;
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    const std::size_t n = i + 1;
    const auto& commands = document.pages[i].commands;
    collector.collect(commands, td);
    PageState page;
    page.visible = td.visible_commands;
    // Order matters here: a box is credited to the owner in force at its marker, so an owner key
    // that comes later does not affect it.
    for (const canvas::cmd::Meta* m : td.metas) {
      if (m->key == kBboxKey) {
        // A marker that does not parse is skipped, adding neither a box nor any weight.
        if (const auto box = parse_bbox_marker(m->value)) {
          // At least 1 is credited, so an owner whose box has no area still appears: a 10 by 0 box
          // adds 1 here but nothing to the covered area below.
          page.content.add_value(page.owner, std::max(1.0, side(box->w) * side(box->h)));
          page.boxes.push_back(*box);
        }
      } else if (m->key == kPageTemplateKey) {
        page.template_name = m->value;
      } else if (m->key == kScopeBeginKey) {
        // The owner is saved but not cleared, so a new scope inherits every field that its own
        // owner markers do not replace.
        page.scopes.push_back(page.owner);
      } else if (m->key == kScopeEndKey) {
        if (page.scopes.empty()) {
          // An end without a begin clears the owner.
          page.owner = OwnerRecord{};
        } else {
          page.owner = std::move(page.scopes.back());
          page.scopes.pop_back();
        }
      } else if (m->key == kPaginationEventKey) {
        if (!handle_event(m->value, i, doc, page)) return nullptr;
      } else {
        // Keys that are not owner keys end up here as well, and apply_meta ignores them.
        page.owner.apply_meta(m->key, m->value);
      }
    }
    const std::uint64_t box_overlaps = count_box_overlaps(page.boxes);
    doc.sum.flowable_overlaps = sat_add(doc.sum.flowable_overlaps, box_overlaps);
    const TextOverlaps text = collect_text_overlap_samples(td);
    doc.sum.text_overlaps = sat_add(doc.sum.text_overlaps, text.count);
    // The draws of one owner state add to one entry, looked up once.
    owner_entries.assign(td.owners.size(), nullptr);
    // A separate flag is needed because null is also a finished lookup: it marks an owner without
    // a key.
    std::vector<bool> looked_up(td.owners.size(), false);
    // Draws whose owner has no key add to nothing: when no owner state of
    // the page has one, the draws need not be visited at all.
    bool any_key = false;
    // has_identity is true exactly when key() has a value, so this test agrees with what entry()
    // returns below.
    for (std::size_t k = 0; !any_key && k < td.owners.size(); ++k) any_key = td.owners[k].has_identity();
    for (std::size_t k = 0; any_key && k < td.draws.size(); ++k) {
      const DrawRecord& t = td.draws[k];
      if (!looked_up[t.owner]) {
        owner_entries[t.owner] = page.content.entry(td.owners[t.owner]);
        looked_up[t.owner] = true;
      }
      auto* e = owner_entries[t.owner];
      if (e == nullptr) continue;
      double weight = side(t.x1 - t.x0) * side(t.y1 - t.y0);
      // A draw without a usable box weighs as many characters as its trimmed text has: "Hello"
      // gives 5 and blank text 1. The negated test also catches NaN, which an infinite side times
      // 0 would give.
      if (!(weight > 0.0)) weight = static_cast<double>(std::max<std::uint64_t>(trimmed_chars(t.text), 1));
      // Small boxes are raised to 1 as well: a 0.5 by 0.5 box has area 0.25 and adds 1.
      OwnerSumTally::add_to(*e, std::max(weight, 1.0));
    }
    PyRef page_samples = PyRef::steal(PyList_New(0));
    if (!page_samples) return nullptr;
    for (const auto& s : text.samples) {
      if (!append(page_samples.get(), sample_record(n, s))) return nullptr;
      // Pages are handled in order, so the report's list holds the first eight samples of the
      // document.
      if (report_samples < 8) {
        if (!append(samples.get(), sample_record(n, s))) return nullptr;
        ++report_samples;
      }
    }
    double covered = 0.0;
    // Overlapping boxes are counted in full each time, so the sum can exceed the page area; the
    // ratio is therefore capped at 1.
    for (const Box& b : page.boxes) covered += side(b.w) * side(b.h);
    const double ratio = area > 0.0 ? std::min(1.0, std::max(0.0, covered / area)) : 0.0;
    // A page is low when it shows nothing, or when it has boxes that cover almost none of it. On a
    // 612 by 792 page (area 484704) a single 20 by 10 box gives about 0.00041 and is low, while 20
    // by 13 gives about 0.00054 and is not. Visible commands without any box do not make a page
    // low, though the ratio is 0.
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
    // Holds the moves into this page from events read so far, that is, from earlier pages and this
    // one. A move back to it from a later page comes too late to count.
    const auto hint = doc.attribution.find(static_cast<std::int64_t>(n));
    if (!page.content.empty()) {
      std::vector<std::pair<const OwnerRecord*, double>> list;
      for (const auto& [k, e] : page.content.entries()) {
        list.push_back({&e.owner, e.value});
        // Entries come in key order and an equal value replaces the earlier one, so the last key
        // wins a tie. The size test makes the first entry count whatever its value.
        if (list.size() == 1 || e.value >= score) dominant = e.owner, score = e.value;
      }
      source = "content_bbox";
      // The sort moves pointers only; the owners stay in the tally. Being stable, it keeps ties in
      // key order, so with keys a and b at 10 each, a is listed first although b is the dominant
      // owner.
      std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
      for (std::size_t k = 0; k < list.size() && k < 5; ++k) {
        PyRef c = PyRef::steal(PyDict_New());
        if (!c || !set(c.get(), "owner", owner_to_py_dict(*list[k].first)) ||
            !set(c.get(), "label", opt_str(list[k].first->label())) ||
            !set(c.get(), "score", PyFloat_FromDouble(list[k].second)) || !append(candidates.get(), c.release()))
          return nullptr;
      }
    } else if (hint != doc.attribution.end() && !hint->second.empty()) {
      // With no credited content, the owners of moves into the page stand in. The score is then a
      // number of moves, not an area, which is why each candidate also names its source.
      std::vector<std::pair<const OwnerRecord*, std::uint64_t>> list;
      std::uint64_t best = 0;
      for (const auto& [k, e] : hint->second.entries()) {
        list.push_back({&e.owner, e.value});
        // Compared as integers and converted to double afterwards, so large counts are not rounded
        // before they are compared.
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
    // low alone is not enough: a page with no visible commands can still have large boxes, and
    // then this code is left out.
    if (low && ratio < 0.0005 && !append(causes.get(), str("content_collapsed_into_small_region"))) return nullptr;
    // With visible commands present, low can come only from the box test, so this code appears
    // together with the one above.
    if (low && page.visible > 0 && !append(causes.get(), str("root_or_wrapper_sizing_mismatch"))) return nullptr;
    // page.reasons is filled by page moves alone, so a frame_overflow that stays on the same page
    // does not lead to this cause.
    if (page.reasons.count("frame_overflow") && !append(causes.get(), str("overflow_clipping_or_unbreakable_flowable")))
      return nullptr;
    if (box_overlaps > 0 && !append(causes.get(), str("absolute_or_out_of_flow_overlap"))) return nullptr;
    if (text.count > 0 && !append(causes.get(), str("text_collision"))) return nullptr;

    // All reasons are listed, but only the first five flowables by name.
    PyRef reasons = PyRef::steal(count_list(page.reasons, "reason", SIZE_MAX));
    PyRef suspects = PyRef::steal(count_list(page.flowables, "flowable_name", 5));
    if (!reasons || !suspects) return nullptr;
    // The page record gets extra references to reasons, suspects, candidates and causes, because
    // the collapse record below may need the same lists. page_samples has no second use and is
    // handed over.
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
    // This test is wider than low: any overlap or page move on the page is enough. The diagnostics
    // can thus list pages while "detected" is false.
    if (box_overlaps > 0 || !page.reasons.empty() || text.count > 0 || low) {
      // The four lists are the page record's own objects.
      PyRef c = PyRef::steal(PyDict_New());
      // Here the local references themselves are given away, so this must stay after the page
      // record, which borrows from them.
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
  // The table's order is the order of the keys in the summary dictionary.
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
  // "detected" follows the low-coverage pages, while page_count is the length of the collapse
  // list. That length has to be read before collapse is released into the dictionary.
  if (!diagnostics || !page_size || !set(diagnostics.get(), "detected", boolean(s.low_coverage > 0)) ||
      !set(diagnostics.get(), "page_count", u64(static_cast<std::uint64_t>(PyList_GET_SIZE(collapse.get())))) ||
      !set(diagnostics.get(), "pages", collapse.release()) || !set(page_size.get(), "width", f32(W)) ||
      !set(page_size.get(), "height", f32(H)))
    return nullptr;
  PyRef triggers = PyRef::steal(count_list(doc.reasons, "reason", SIZE_MAX));
  // Document-wide suspects, again the first by name, here up to eight.
  PyRef suspects = PyRef::steal(count_list(doc.flowables, "flowable_name", 8));
  if (!triggers || !suspects) return nullptr;
  // "ok" is true in every report that is returned, since a failure gives null instead. The
  // releases hand the lists over, so nothing may use them through the local references after this
  // point.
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
