#pragma once
// The state of one PDF being written, shared by the whole-document writer
// (write_pdf, over a memory sink) and the streaming writer (PdfStreamWriter,
// over the caller's file): one implementation over two sinks, so both give
// the same bytes. The content stream, font, resource and form writers fill
// its registries; PdfWriter::finish writes what only the last page can tell.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "canvas/command.h"
#include "canvas/geometry.h"
#include "diag/diag_log.h"
#include "pdf/objects.h"
#include "pdf/options.h"
#include "pdf/sink.h"
#include "util/io_error.h"
#include "util/result.h"
#include "util/saturating.h"

namespace qv::font {
class FontRegistry;
}

namespace qv::pdf {

using Status = util::Status<util::IoError>;

// Fixed object numbers.
inline constexpr std::uint64_t kCatalogId = 1;
inline constexpr std::uint64_t kPageTreeRootId = 2;
inline constexpr std::uint64_t kResourcesId = 3;
inline constexpr std::uint64_t kDPartRootId = 4;  // pdfvt1 only
inline constexpr std::uint64_t kDPartNodeId = 5;  // pdfvt1 only

inline constexpr std::size_t kMaxLeafKids = 256;

// An intermediate page-tree node.
struct PageTreeLeaf {
  std::vector<std::uint64_t> kids;  // page object numbers, at most 256
  std::uint64_t number = 0;
};

// One structure element recorded for a tagged BeginTag.
struct StructElemRecord {
  std::optional<std::uint64_t> parent;  // index into PdfWriter::struct_elems
  std::string role;
  std::optional<std::string> alt;
  std::optional<std::string> scope;
  std::optional<std::uint32_t> mcid;
  std::optional<std::uint32_t> table_id;
  std::uint64_t page_index = 0;
  std::optional<std::uint16_t> col_index;
  // Set when the content id lies in a form stream, not the page's: the
  // index into PdfWriter::tagged_forms.
  std::optional<std::uint64_t> form;
  // The element's language where it differs from its parent's.
  std::optional<std::string> lang = {};
  // Content ids of the element's later sequences in the same stream, after
  // the writer split its content around an artifact drawn inside it.
  std::vector<std::uint32_t> more_mcids = {};
  // The columns a table cell covers from col_index on.
  std::uint16_t col_span = 1;
  // Set for an element whose content began inside its parent's: it stands
  // after that many of the parent's content ids among the parent's kids.
  std::optional<std::uint32_t> after_parent_parts = {};
  bool operator==(const StructElemRecord&) const = default;
};

// A resource name with the object number the resource dictionary points to.
struct NamedObject {
  std::string name;
  std::uint64_t id = 0;
  bool operator==(const NamedObject&) const = default;
};

// What the walk of one form body needs and gives. A form's resource
// dictionary lists only what its stream names, so no form names itself or
// a form that draws it (which readers reject as a resource cycle). In a
// tagged profile a form defined outside any marked content carries its
// content's tags itself: the walk numbers its structure elements as
// children of the element open where the form was defined.
struct FormWalk {
  // In.
  bool tagged = false;
  std::optional<std::uint64_t> parent;  // index into PdfWriter::struct_elems
  std::uint64_t page_index = 0;
  // Out: resource names by kind, each with its object number.
  std::map<std::string, std::uint64_t> fonts;
  std::map<std::string, std::uint64_t> xobjects;
  std::map<std::string, std::uint64_t> ext_gstates;
  std::map<std::string, std::uint64_t> shadings;
  std::map<std::string, std::uint64_t> properties;
  // Out: the structure elements whose content id lies in this stream.
  std::vector<std::uint64_t> marked_elements;
  // Out: the stream draws a form whose content is tagged.
  bool draws_tagged_form = false;
};

enum class PdfFontKind : std::uint8_t { Standard = 0, Simple = 1, Composite = 2 };

// One font resource. Standard fonts take one object, simple fonts three and
// composite fonts five, reserved from first_object on when registered.
struct PdfFontEntry {
  std::string name;           // the resolved font name
  std::string resource_name;  // "F1", "F2", ...
  PdfFontKind kind = PdfFontKind::Standard;
  std::uint64_t first_object = 0;
  std::map<std::uint16_t, std::string> glyph_text;  // composite fonts: glyphs used
  std::set<std::uint16_t> glyph_text_guessed;       // those whose text is a stand-in
};

// What a content stream made without changing the writer (on any thread,
// while the writer is only read) would have changed in it; applied to the
// writer afterwards, in page order, it leaves the writer as the ordinary
// walk would have.
struct StreamEffects {
  struct GlyphText {
    std::string font_key;  // key into PdfWriter::fonts
    std::uint16_t glyph = 0;
    std::string text;
    bool guess = false;
  };
  std::vector<std::string> document_fonts;  // resolved names, first use first
  std::vector<GlyphText> glyph_texts;       // in drawing order
  // Structure elements; parent indices count from the first of them.
  std::vector<StructElemRecord> struct_elems;

  void note_document_font(const std::string& resolved);
};

// A stream body ready to be written: the dictionary entries and the bytes,
// compressed when the options say so, with what the counters take of it.
struct PreparedStream {
  std::string entries;
  std::vector<std::uint8_t> compressed;
  std::string raw;  // when not compressed
  std::uint64_t raw_size = 0;
  bool is_compressed = false;
};

// A page's content stream made ahead of its turn (prepare_pages), with what
// it registers; no stream when it has to be made in order after all.
struct PreparedPage {
  std::optional<PreparedStream> stream;
  StreamEffects effects;
};

// A document to append, with its index in the batch and, optionally, its
// pages made ahead (one per page, else ignored).
struct IndexedDocument {
  std::uint64_t index = 0;
  const canvas::Document* document = nullptr;
  std::span<PreparedPage> prepared;
};

class PdfWriter {
 public:
  // Sets up the state over the sink after the header: copies the options,
  // settles the effective version, checks the output intent (nothing is
  // written on failure) and writes the header.
  static util::Result<PdfWriter, util::IoError> begin(ByteSink& sink, canvas::Size page_size,
                                                      std::shared_ptr<const font::FontRegistry> registry,
                                                      const PdfOptions& options, diag::DiagLog debug_log,
                                                      diag::DiagLog perf_log);

  // Reserves n consecutive numbers and returns the first; the offset table
  // grows with zeros to cover them.
  std::uint64_t new_object_ids(std::uint64_t n);

  Status write_raw(std::string_view bytes);
  Status write_object(std::uint64_t n, std::string_view body);
  Status write_stream_object(std::uint64_t n, std::string_view extra, std::span<const std::uint8_t> data);
  Status write_stream_object(std::uint64_t n, std::string_view extra, std::string_view data);
  // A content stream (page or form): compressed when the options say so, with
  // the raw/encoded/compressed counters kept.
  Status write_stream(std::uint64_t n, std::string_view extra, std::string_view data);
  // The two halves of write_stream: the first only reads the options (any
  // thread), the second writes and counts.
  PreparedStream prepare_stream(std::string_view extra, std::string data) const;
  Status write_prepared_stream(std::uint64_t n, const PreparedStream& stream);

  // The checks before a document's first page: its page size (within
  // 0.01 pt of the writer's) and the fonts the profile must embed.
  Status check_document(const canvas::Document& document) const;
  // Appends every page of a checked document.
  Status write_pages(const canvas::Document& document, std::uint64_t document_index);
  // Appends every page of checked documents, in order. Same bytes as one
  // write_pages per document: the pages' content streams (and their
  // compression) are made in parallel on the worker pool while the writer
  // is only read, and a page that needs what the writer does not hold yet
  // (a new font or resource, a form, a log line) is made again in order
  // the ordinary way.
  Status write_document_pages(std::span<const IndexedDocument> documents);

  // A copy of what a read-only content stream reads (options, registry,
  // debug log, fonts and named resources), with no sink and no pages, for
  // prepare_pages on other threads while this writer goes on. Whatever was
  // registered when it was taken stays valid: registries only grow.
  std::shared_ptr<const PdfWriter> snapshot() const;

  // Writes fonts, optional content, the resource dictionary, the page tree,
  // the structure tree, profile metadata, catalog, cross-reference table and
  // trailer; returns the total byte count. Call once, after the last page.
  util::Result<std::uint64_t, util::IoError> finish();

  // Sink and position.
  ByteSink* sink = nullptr;
  std::uint64_t pos = 0;
  std::vector<std::uint64_t> offsets;  // by object number; 0 = not written
  std::uint64_t next_id = 0;

  canvas::Pt page_width;
  canvas::Pt page_height;
  PdfOptions options;  // the writer's own copy, effective version settled
  std::shared_ptr<const font::FontRegistry> font_registry;
  diag::DiagLog debug_log;
  diag::DiagLog perf_log;
  std::optional<std::uint64_t> dpart_root;
  std::optional<std::uint64_t> dpart_node;

  std::optional<PageTreeLeaf> current_leaf;
  std::vector<PageTreeLeaf> finished_leaves;
  std::vector<std::uint64_t> pages;  // page dictionary numbers, in page order
  std::uint64_t document_index = 0;

  // Fonts (keyed by normalised font name) and the fonts each document used.
  std::map<std::string, PdfFontEntry> fonts;
  std::uint64_t font_counter = 1;
  std::map<std::uint64_t, std::set<std::string>> document_fonts;
  std::unordered_map<std::string, std::string> text_run_cache;  // one document
  // Per font (the name as the stream set it): the characters its WinAnsi
  // strings printed as "?", with how often; one debug record per font when
  // the file is finished.
  std::map<std::string, std::map<char32_t, std::uint64_t>> winansi_losses;

  // Resources, each list in first-use order.
  std::vector<NamedObject> image_resources;
  std::vector<NamedObject> form_resources;
  std::vector<NamedObject> ext_gstate_resources;
  std::vector<NamedObject> shading_resources;
  std::map<std::string, std::string> image_names;
  std::map<std::uint64_t, NamedObject> image_by_hash;
  std::map<std::pair<std::uint16_t, std::uint16_t>, std::string> opacity_states;
  std::map<canvas::BlendMode, std::string> blend_states;
  std::map<std::uint64_t, std::string> shading_names;
  // The shading behind each shading_names key, so that a hash match is
  // confirmed by value before a shading is shared.
  std::map<std::uint64_t, canvas::Shading> shading_values;
  // Soft masks of translucent shadings (ExtGState names), keyed and
  // confirmed as shading_names are, by the grey shading of their alphas.
  std::map<std::uint64_t, std::string> shading_mask_names;
  std::map<std::uint64_t, canvas::Shading> shading_mask_values;
  std::uint64_t image_counter = 1;
  std::uint64_t ext_gstate_counter = 1;
  std::uint64_t shading_counter = 1;
  std::map<std::string, std::string> form_names;
  std::map<std::string, std::pair<canvas::Pt, canvas::Pt>> form_sizes;
  std::map<std::uint64_t, NamedObject> form_by_hash;
  // The hashed bytes (isolation byte and content) of each form_by_hash
  // entry, so that a hash match is confirmed by the bytes themselves.
  std::map<std::uint64_t, std::string> form_hash_bytes;
  std::uint64_t form_counter = 1;
  std::set<std::string> optional_content_groups;  // raw names, byte order
  // Groups named inside a form, whose resource dictionary needs the group's
  // number before the finish: numbered at that first use.
  std::map<std::string, std::uint64_t> optional_content_ids;
  // The /Properties key of each group, given at its first use.
  UniqueNameKeys optional_content_keys;
  std::vector<StructElemRecord> struct_elems;
  // Forms that carry tagged content. Each needs its own parent-tree key,
  // which follows the page keys, so its stream is written at the finish.
  struct TaggedForm {
    std::uint64_t object = 0;
    std::string entries;  // the stream dictionary without /StructParents
    std::string body;
  };
  std::vector<TaggedForm> tagged_forms;
  std::set<std::string> tagged_form_names;  // their resource names
  // Forms without content ids of their own that draw a tagged form (nested
  // groups): drawn outside any artifact too.
  std::set<std::string> tag_holding_form_names;

  // Pages whose content stream had to be made the ordinary way, in order
  // (a snapshot taken before one of them may lack what it registered).
  std::uint64_t ordinary_pages = 0;

  // Saturating counters.
  std::uint64_t content_raw_bytes = 0;
  std::uint64_t content_encoded_bytes = 0;
  std::uint64_t compressed_streams = 0;
  std::uint64_t image_bytes = 0;

  // Depth of nested form definitions being walked; deeper definitions are
  // skipped (bad input, not an error), which bounds the recursion.
  unsigned form_depth = 0;
};

// The pages of a document made ahead against a snapshot (any thread): the
// bytes are those write_document_pages would make, so a later write uses
// them where they are complete.
std::vector<PreparedPage> prepare_pages(const PdfWriter& snapshot, const canvas::Document& document,
                                        std::uint64_t document_index);

inline constexpr unsigned kMaxFormDepth = 64;
// The canvas drops what the writer would skip.
static_assert(kMaxFormDepth == canvas::kMaxFormNesting);

// Runs `check` over every command of each page and of the forms it defines
// (to the form depth bound), page by page, and gives the first error with
// the page's index. An explicit work list: nested forms cost no stack.
template <class Check>
Status check_page_commands(std::span<const canvas::Page> pages, Check&& check) {
  for (std::size_t n = 0; n < pages.size(); ++n) {
    std::vector<std::pair<std::span<const canvas::Command>, unsigned>> work{{pages[n].commands, 0}};
    while (!work.empty()) {
      const auto [commands, depth] = work.back();
      work.pop_back();
      for (const canvas::Command& c : commands) {
        if (Status s = check(c, n); !s) return s;
        if (depth >= kMaxFormDepth) continue;
        if (const auto* f = c.get_if<canvas::cmd::DefineForm>()) work.push_back({f->commands, depth + 1});
        if (const auto* g = c.get_if<canvas::cmd::DefineIsolatedForm>()) work.push_back({g->commands, depth + 1});
      }
    }
  }
  return util::Ok{};
}

using util::saturating_add;

// "N 0 R".
std::string object_ref(std::uint64_t n);

}  // namespace qv::pdf
