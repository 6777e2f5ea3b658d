/*
 * Starts a PDF, hands out object numbers and writes the pages of one or more documents into a
 * single byte stream. begin checks the options, writes the header and sets the first free number;
 * new_object_ids then supplies the numbers for leaves, content streams and pages. Each write
 * advances pos, on which the recorded offsets depend, so writing happens on one thread and in
 * order. Content streams can be made earlier against a writer that is only read, by prepare_pages
 * or in the parallel rounds of write_document_pages. Their side effects wait in StreamEffects
 * until the page is committed.
 */
#include "pdf/pdf_writer.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <charconv>

#include "pdf/content_stream.h"
#include "pdf/deflate/zlib_compress.h"
#include "pdf/detail/text_util.h"
#include "pdf/fonts.h"
#include "pdf/forms.h"
#include "pdf/structure.h"
#include "pdf/metadata.h"
#include "pdf/objects.h"
#include "pdf/transparency.h"
#include "util/thread_blocks.h"

namespace qv::pdf {
namespace {

std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Two lengths agree when their thousandths differ by at most 10 (0.01 pt).
bool same_length(canvas::Pt a, canvas::Pt b) {
  // The 128-bit difference cannot overflow, whatever the two lengths. 595.276 and 595.28 differ by
  // 4 thousandths and so agree.
  const __int128 d = __int128{a.to_milli()} - b.to_milli();
  return d >= -10 && d <= 10;
}

// A comment line with bytes above 0x7F right after the header makes tools treat the file as binary
// and not as text.
constexpr std::string_view kBinaryComment = "\x25\xE2\xE3\xCF\xD3\x0A";

}  // namespace

// Generation 0 matches the header that object_header writes.
std::string object_ref(std::uint64_t n) { return std::to_string(n) + " 0 R"; }

// Carries over what making content streams reads, but not the sink, the position, the offsets or
// the page lists, so the copy serves for preparing and not for writing. State that a read-only
// content stream comes to depend on must be copied here too, or prepare_pages will see its
// default.
std::shared_ptr<const PdfWriter> PdfWriter::snapshot() const {
  auto s = std::make_shared<PdfWriter>();
  s->page_width = page_width;
  s->page_height = page_height;
  s->options = options;
  s->font_registry = font_registry;
  s->debug_log = debug_log;
  s->document_index = document_index;
  s->fonts = fonts;
  s->image_names = image_names;
  s->opacity_states = opacity_states;
  s->blend_states = blend_states;
  s->shading_names = shading_names;
  s->shading_values = shading_values;
  s->form_names = form_names;
  s->form_sizes = form_sizes;
  s->tagged_form_names = tagged_form_names;
  s->tag_holding_form_names = tag_holding_form_names;
  return s;
}

std::vector<PreparedPage> prepare_pages(const PdfWriter& snapshot, const canvas::Document& document,
                                        std::uint64_t document_index) {
  // One entry per page even where no stream could be made, because write_document_pages uses the
  // entries only when their number equals the page count.
  std::vector<PreparedPage> out(document.pages.size());
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    // The page's index in the whole PDF is not known yet: the structure
    // records get it when the page is written.
    std::optional<std::string> content = write_content_stream_readonly(
        snapshot, document.pages[i].commands, snapshot.page_height, 0, document_index, out[i].effects);
    // No content is not an error: the page is made again in order when it is committed. The
    // effects gathered by the abandoned attempt are dropped.
    if (!content) {
      out[i].effects = {};
      continue;
    }
    out[i].stream = snapshot.prepare_stream("", std::move(*content));
  }
  return out;
}

// Keeps the fonts in order of first use, each once.
void StreamEffects::note_document_font(const std::string& resolved) {
  if (std::find(document_fonts.begin(), document_fonts.end(), resolved) == document_fonts.end()) {
    document_fonts.push_back(resolved);
  }
}

util::Result<PdfWriter, util::IoError> PdfWriter::begin(ByteSink& sink, canvas::Size page_size,
                                                        std::shared_ptr<const font::FontRegistry> registry,
                                                        const PdfOptions& options, diag::DiagLog debug_log,
                                                        diag::DiagLog perf_log) {
  PdfWriter w;
  w.options = PdfOptions(options);
  // The stored version becomes the effective one, so later readers of options need not ask the
  // profile again.
  w.options.pdf_version = effective_pdf_version(w.options);
  // Comes before the first write, so refused options leave the sink untouched.
  if (Status st = w.options.check_output_intent(); !st) return util::unexpected(std::move(st).error());
  // Only the address is kept, so the sink must outlive the writer's last write.
  w.sink = &sink;
  const std::string_view header = w.options.pdf_version == PdfVersion::V2_0 ? "%PDF-2.0\n" : "%PDF-1.7\n";
  if (Status st = w.write_raw(header); !st) return util::unexpected(std::move(st).error());
  if (Status st = w.write_raw(kBinaryComment); !st) return util::unexpected(std::move(st).error());
  // The offset table is indexed by object number. Numbers below next_id are set aside for objects
  // with fixed numbers, number 0 being reserved by PDF itself; PDF/VT sets aside two more, so its
  // first free number is 6 and not 4.
  if (is_pdfvt(w.options.pdf_profile)) {
    w.offsets.assign(6, 0);
    w.next_id = 6;
    w.dpart_root = kDPartRootId;
    w.dpart_node = kDPartNodeId;
  } else {
    w.offsets.assign(4, 0);
    w.next_id = 4;
  }
  w.page_width = page_size.width;
  w.page_height = page_size.height;
  w.font_registry = std::move(registry);
  w.debug_log = std::move(debug_log);
  w.perf_log = std::move(perf_log);
  return w;
}

// Returns the first of n consecutive numbers and grows the table to cover them, with offset 0
// until the object is written. With next_id at 4, a call for 2 returns 4, moves next_id to 6 and
// leaves at least 6 entries.
std::uint64_t PdfWriter::new_object_ids(std::uint64_t n) {
  const std::uint64_t first = next_id;
  next_id = saturating_add(next_id, n);
  if (offsets.size() < next_id) offsets.resize(next_id, 0);
  return first;
}

// Bytes outside any object must go through here as well, because output that pos does not count
// would shift every later offset.
Status PdfWriter::write_raw(std::string_view bytes) {
  if (Status st = write_all(*sink, bytes); !st) return st;
  pos += bytes.size();
  return util::Ok{};
}

Status PdfWriter::write_object(std::uint64_t n, std::string_view body) {
  return pdf::write_object(*sink, pos, offsets, n, body);
}

Status PdfWriter::write_stream_object(std::uint64_t n, std::string_view extra, std::span<const std::uint8_t> data) {
  return pdf::write_stream_object(*sink, pos, offsets, n, extra, data);
}

Status PdfWriter::write_stream_object(std::uint64_t n, std::string_view extra, std::string_view data) {
  return write_stream_object(n, extra, as_bytes(data));
}

Status PdfWriter::write_stream(std::uint64_t n, std::string_view extra, std::string_view data) {
  return write_prepared_stream(n, prepare_stream(extra, std::string(data)));
}

// Changes nothing in the writer, which lets the parallel rounds call it from several threads. The
// statistics are therefore counted in write_prepared_stream. The extra entries must not name a
// filter of their own, since one is added when the data are compressed.
PreparedStream PdfWriter::prepare_stream(std::string_view extra, std::string data) const {
  PreparedStream p;
  p.raw_size = data.size();
  // The threshold is inclusive: at the default of 128, 127 bytes stay raw and 128 are compressed.
  if (options.compress_streams && data.size() >= options.compress_threshold) {
    p.compressed = deflate::zlib_compress(as_bytes(data));
    p.is_compressed = true;
    const std::string_view trimmed = detail::trim_unicode_whitespace(extra);
    p.entries = std::string(trimmed);
    if (!p.entries.empty()) p.entries.push_back(' ');
    p.entries += "/Filter /FlateDecode";
  } else {
    p.entries = std::string(extra);
    p.raw = std::move(data);
  }
  return p;
}

// The totals are raised before the write, so they include a stream whose write then fails. An
// uncompressed stream adds the same amount to both byte counts.
Status PdfWriter::write_prepared_stream(std::uint64_t n, const PreparedStream& p) {
  content_raw_bytes = saturating_add(content_raw_bytes, p.raw_size);
  if (p.is_compressed) {
    content_encoded_bytes = saturating_add(content_encoded_bytes, p.compressed.size());
    compressed_streams = saturating_add(compressed_streams, 1);
    return write_stream_object(n, p.entries, std::span<const std::uint8_t>(p.compressed));
  }
  content_encoded_bytes = saturating_add(content_encoded_bytes, p.raw.size());
  return write_stream_object(n, p.entries, std::string_view(p.raw));
}

// Only reads, and reports the first failure. write_document_pages does not repeat these checks, so
// a caller who wants them has to run this before writing.
Status PdfWriter::check_document(const canvas::Document& document) const {
  if (!same_length(document.page_size.width, page_width) || !same_length(document.page_size.height, page_height)) {
    return util::unexpected(util::IoError{util::IoErrorKind::InvalidInput,
                                          "mixed page sizes are not supported in a single PDF stream"});
  }
  if (Status st = collect_document_fonts(document.pages, font_registry.get(), options.pdf_profile); !st) return st;
  if (Status st = check_optional_content(document.pages, options.pdf_profile); !st) return st;
  if (Status st = check_figure_alternates(document.pages, options.pdf_profile); !st) return st;
  return check_transparency(document.pages, options.pdf_profile);
}

Status PdfWriter::write_pages(const canvas::Document& document, std::uint64_t index) {
  // The empty prepared list means that the pages' content is made during the call.
  const IndexedDocument one{index, &document, {}};
  return write_document_pages(std::span<const IndexedDocument>(&one, 1));
}

namespace {

// One page of a batch and, once made, its content stream.
struct PageJob {
  // Points into the caller's document, which must stay alive and unchanged until the job is
  // committed.
  const canvas::Page* page = nullptr;
  std::uint64_t document_index = 0;
  std::uint64_t page_index = 0;  // in the whole PDF
  std::optional<PreparedStream> stream;  // none: made again in order
  StreamEffects effects;
  bool made_ahead = false;
};

// Pages made in parallel between two commits: the first round is one page
// (so that a fresh writer learns the fonts of a typical page), later rounds
// grow up to this many. The bound keeps the streams held at once small.
constexpr std::size_t kMaxRoundPages = 64;

}  // namespace

// Lists a job for every page, makes missing content in rounds, in parallel where that pays, and
// commits each round in page order. Object numbers and writer state change only in commit, so the
// order of the output does not depend on thread timing.
Status PdfWriter::write_document_pages(std::span<const IndexedDocument> documents) {
  const PdfProfile profile = options.pdf_profile;
  const std::string media_box = "[0 0 " + format_pt(page_width) + " " + format_pt(page_height) + "]" +
                                page_boxes(profile, page_width, page_height);
  const bool tagged = is_tagged(profile);

  std::vector<PageJob> jobs;
  {
    std::size_t total = 0;
    for (const IndexedDocument& d : documents) total += d.document->pages.size();
    jobs.reserve(total);
    // Continues from the pages already written: after three pages the next index is 3. Commit
    // appends to pages in the same order, which keeps the index and the position equal.
    std::uint64_t page_index = pages.size();
    for (const IndexedDocument& d : documents) {
      const bool ahead = d.prepared.size() == d.document->pages.size();
      for (std::size_t i = 0; i < d.document->pages.size(); ++i) {
        PageJob& job = jobs.emplace_back(PageJob{&d.document->pages[i], d.index, page_index++, {}, {}});
        if (ahead && d.prepared[i].stream) {
          // Moves the stream out of the caller's prepared pages, so they cannot be used for a
          // second write.
          job.stream = std::move(d.prepared[i].stream);
          job.effects = std::move(d.prepared[i].effects);
          job.made_ahead = true;
        }
      }
    }
  }
  if (documents.empty()) return util::Ok{};
  const bool parallel = tbb::this_task_arena::max_concurrency() > 1 && jobs.size() > 1;
  bool started = false;

  // Writes one page in order: from its prepared stream, or made here.
  const auto commit = [&](PageJob& job) -> Status {
    // The cache holds runs for one document at a time. The started flag clears it for the first
    // page of a call too, even if the index has not changed.
    if (!started || job.document_index != document_index) {
      document_index = job.document_index;
      text_run_cache.clear();
      started = true;
    }
    // A full leaf is set aside and a new one opened. Its number is taken now, before the leaf
    // object itself is written, because each page names it as /Parent. A partly filled leaf stays
    // open for the next call.
    if (!current_leaf || current_leaf->kids.size() >= kMaxLeafKids) {
      if (current_leaf) finished_leaves.push_back(std::move(*current_leaf));
      current_leaf = PageTreeLeaf{};
      current_leaf->number = new_object_ids(1);
      current_leaf->kids.reserve(kMaxLeafKids);
    }
    // The content stream takes c and the page c + 1. With next_id at 4 and no open leaf, the leaf
    // gets 4, the content 5 and the page 6.
    const std::uint64_t c = new_object_ids(2);
    current_leaf->kids.push_back(c + 1);
    if (job.stream) {
      // The real page index is supplied here, since prepare_pages worked with 0.
      apply_stream_effects(*this, job.effects, job.document_index, job.page_index);
      if (Status st = write_prepared_stream(c, *job.stream); !st) return st;
      // Frees the stream at once, because the job list lives until the call ends.
      job.stream.reset();
    } else {
      // Reached by pages that were not prepared, or whose read-only attempt gave no content. This
      // call works on the writer directly, so job.effects is not applied.
      ordinary_pages = saturating_add(ordinary_pages, 1);
      auto content = write_content_stream(*this, job.page->commands, page_height, true, job.page_index);
      if (!content) return util::unexpected(std::move(content).error());
      if (Status st = write_stream(c, "", *content); !st) return st;
    }
    pages.push_back(c + 1);

    std::string dict = "<< /Type /Page /Parent " + object_ref(current_leaf->number) + " /MediaBox " + media_box +
                       " /Resources " + object_ref(kResourcesId) + " /Contents " + object_ref(c);
    if (is_pdfvt(profile) && dpart_node) dict += " /DPart " + object_ref(*dpart_node);
    if (tagged) dict += " /StructParents " + std::to_string(job.page_index) + " /Tabs /S";
    dict += " >>";
    return write_object(c + 1, dict);
  };

  std::size_t next = 0;
  // Rounds hold 1, 8 and then 64 pages: 100 pages are made as 1, 8, 64 and 27.
  std::size_t round = 1;
  while (next < jobs.size()) {
    const std::size_t end = std::min(jobs.size(), next + round);
    std::size_t to_make = 0;
    for (std::size_t i = next; i < end; ++i) to_make += jobs[i].made_ahead ? 0 : 1;
    // A single missing page gains nothing from a parallel round and is left to commit.
    if (parallel && to_make > 1) {
      // The writer is only read until every page of the round is made; the
      // calling thread takes no unrelated work while it waits.
      tbb::this_task_arena::isolate([&] {
        // Each task writes only to its own job, so the jobs need no lock.
        tbb::parallel_for(tbb::blocked_range<std::size_t>(next, end, 1), [&](const auto& r) {
          util::claim_thread_local_blocks();
          for (std::size_t i = r.begin(); i != r.end(); ++i) {
            PageJob& job = jobs[i];
            if (job.made_ahead) continue;
            std::optional<std::string> content = write_content_stream_readonly(
                *this, job.page->commands, page_height, job.page_index, job.document_index, job.effects);
            if (content) job.stream = prepare_stream("", std::move(*content));
          }
        });
      });
    }
    // Runs after the parallel loop has finished, so commit may change the writer, and the next
    // round reads the updated state.
    for (; next < end; ++next) {
      if (Status st = commit(jobs[next]); !st) return st;
    }
    round = std::min(round * 8, kMaxRoundPages);
  }
  // The last document is the current one, pages or not.
  if (!started || document_index != documents.back().index) {
    // A document without pages never reaches commit, so the index is set here. The list is not
    // empty at this point, as that case returned earlier.
    document_index = documents.back().index;
    text_run_cache.clear();
  }
  return util::Ok{};
}

}  // namespace qv::pdf
