// Tables: a 2,000-row, 5-column table with a header in DejaVu Sans 9 pt
// (about 50 A4 pages), wrapped, split and drawn part by part on one thread,
// with separate and with collapsed borders; and the automatic column widths
// of a 20,000-row table on 1 and 8 threads.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <tbb/task_arena.h>

#include "canvas/canvas.h"
#include "font/font_registry.h"
#include "layout/table/table.h"

namespace {

using qv::canvas::Pt;
using namespace qv::layout;

// Registers the font once, on first use; all cells then share the one registry.
std::shared_ptr<const qv::font::FontRegistry> registry() {
  static const auto r = [] {
    auto reg = std::make_shared<qv::font::FontRegistry>();
    reg->register_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", qv::font::FontSourceKind::File);
    return std::shared_ptr<const qv::font::FontRegistry>(std::move(reg));
  }();
  return r;
}

// Body and header cells differ only in text and role (TD or TH). The fixed 10.8 pt line height is
// 1.2 times the font size and does not depend on the font's own metrics.
TableCell cell(std::string text, const char* role) {
  qv::style::TextStyle s;
  s.font_name = qv::style::make_shared_string("DejaVu Sans");
  s.font_size = Pt::from_milli(9000);
  s.line_height = Pt::from_milli(10800);
  s.line_height_normal = false;
  const SideLengths pad{Length::points(Pt::from_milli(2000)), Length::points(Pt::from_milli(3000)),
                        Length::points(Pt::from_milli(2000)), Length::points(Pt::from_milli(3000))};
  const SideLengths border{Length::points(Pt::from_milli(500)), Length::points(Pt::from_milli(500)),
                           Length::points(Pt::from_milli(500)), Length::points(Pt::from_milli(500))};
  return TableCell(std::move(text), s, std::nullopt, std::nullopt, std::nullopt, pad, border, {}, role, 1,
                   Pt::from_milli(12000), registry(), false, false, 0, 0);
}

std::vector<TableRow> body(std::size_t rows) {
  std::vector<TableRow> out;
  out.reserve(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    // Contents follow from the row index alone, so every run lays out the same table. Row 150 gets
    // "50 pcs" (1050 % 1000), "953.50" (1950 % 997) and "Note 14" (150 % 17). The five cells must
    // match the header row and the column count given to column_widths.
    out.push_back({cell("Item " + std::to_string(i), "TD"), cell("Description of item number " + std::to_string(i), "TD"),
                   cell(std::to_string(i * 7 % 1000) + " pcs", "TD"), cell(std::to_string(i * 13 % 997) + ".50", "TD"),
                   cell("Note " + std::to_string(i % 17), "TD")});
  }
  return out;
}

TableFlowable make_table(std::size_t rows, bool separate) {
  TableIdSequence ids;
  TableFlowable t(body(rows), ids);
  t = std::move(t).with_header_rows({{cell("Item", "TH"), cell("Description", "TH"), cell("Quantity", "TH"),
                                      cell("Price", "TH"), cell("Note", "TH")}})
          .with_tag_role("Table");
  t.repeat_header = true;
  t.separate_borders = separate;
  // Spacing is set for separate borders only; a collapsed table keeps its default.
  if (separate) t.border_spacing_x = t.border_spacing_y = Length::points(Pt::from_milli(1000));
  return t;
}

// Cuts one page after another from the table: wrap what is left, split it at the page height, draw
// the first part and go on with the rest.
void paginate(const TableFlowable& table, benchmark::State& state) {
  const Pt width = Pt::from_milli(523000);
  const Pt height = Pt::from_milli(770000);
  qv::canvas::Canvas canvas(Pt::from_milli(595000), Pt::from_milli(842000));
  // Works on a clone, because the loop replaces the part with its remainder while the caller's
  // table is const.
  FlowablePtr part = table.clone_box();
  std::size_t pages = 0;
  for (;;) {
    part->wrap(LayoutContext{}, width, height);
    auto parts = part->split(LayoutContext{}, width, height);
    // With nothing more to cut, the remainder is drawn as the last page. A table that never splits
    // still counts as one page.
    if (!parts) {
      part->draw(LayoutContext{}, canvas, Pt::from_milli(36000), Pt::from_milli(36000), width, height);
      ++pages;
      break;
    }
    // The first part is a flowable of its own and is wrapped at the page size before it is drawn.
    parts->first->wrap(LayoutContext{}, width, height);
    parts->first->draw(LayoutContext{}, canvas, Pt::from_milli(36000), Pt::from_milli(36000), width, height);
    canvas.show_page();
    ++pages;
    part = std::move(parts->rest);
  }
  // Assigned and not added, so the counter holds the pages of one pass however many iterations
  // run.
  state.counters["pages"] = static_cast<double>(pages);
}

void BM_TablePaginate(benchmark::State& state) {
  const bool separate = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    const TableFlowable table = make_table(2000, separate);
    state.ResumeTiming();
    // An arena with a single slot keeps any TBB work started inside it on the calling thread,
    // which makes this a one-thread measurement.
    tbb::task_arena(1).execute([&] { paginate(table, state); });
  }
}
BENCHMARK(BM_TablePaginate)->Arg(1)->Arg(0)->ArgName("separate")->Unit(benchmark::kMillisecond);

void BM_TableWidths(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  // Created once outside the loop, so setting it up is not timed. The calling thread takes one of
  // the slots when it enters execute.
  tbb::task_arena arena(threads);
  for (auto _ : state) {
    state.PauseTiming();
    const TableFlowable table = make_table(20000, true);
    state.ResumeTiming();
    arena.execute([&] {
      benchmark::DoNotOptimize(
          TableFlowable::column_widths(table.data(), Pt::from_milli(517000), 5, TableLayoutMode::Auto));
    });
  }
}
// Wall-clock time is used because the CPU time of the main thread would leave out the work done by
// the other threads.
BENCHMARK(BM_TableWidths)->Arg(1)->Arg(8)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
