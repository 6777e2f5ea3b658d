#pragma once
// The reader of existing PDF files: a document loaded from memory, its page
// list, bounded object resolution, dictionary and array access, and decoded
// stream data counted against caps. Every failure of the underlying object
// model becomes a PdfReadError; none of its types appear here. Each
// PdfDocument owns its own loaded file and is used by one thread at a time.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace qv::pdfread {

// A failure of the reader, with its display text.
struct PdfReadError {
  std::string message;
  bool operator==(const PdfReadError&) const = default;
};

template <typename T>
using ReadResult = util::Result<T, PdfReadError>;

// Caps of one loaded document; past a cap the operation fails.
struct ReadLimits {
  std::uint64_t max_file_bytes = std::uint64_t{1} << 30;           // regular files only
  std::uint64_t max_stream_bytes = std::uint64_t{256} << 20;       // decoded, per stream
  std::uint64_t max_decoded_bytes = std::uint64_t{1} << 30;        // decoded, per document
  std::uint64_t max_object_lookups = 4'000'000;                    // resolutions per document
  std::uint32_t max_resolve_hops = 128;                            // one reference chain
  std::uint32_t max_operand_depth = 64;                            // content arrays/dicts
  std::uint64_t max_operations_per_stream = 8'000'000;
  std::uint64_t max_operands_per_stream = 16'000'000;              // values, nested ones too
  // The memory the decoded operations of one stream hold (each operation
  // and operand record with its bytes): a few compressed kilobytes of
  // short operands would otherwise hold gigabytes.
  std::uint64_t max_operation_bytes_per_stream = std::uint64_t{128} << 20;
  // The records take about 14 bytes per byte of an ordinary dense stream,
  // so a large file's page may need more than the floor above: a loaded
  // document raises it to this many bytes per byte of the file (0 keeps the
  // floor), as the raster's draw budget grows with the file.
  std::uint64_t operation_bytes_per_file_byte = 64;
  // One page with the forms it draws, counted over all of them: the
  // operations run, the forms drawn (forms drawing forms multiply) and the
  // bytes of the strings shown.
  std::uint64_t max_form_draws_per_page = 100'000;
  std::uint64_t max_shown_text_bytes_per_page = std::uint64_t{4} << 20;
  std::uint64_t max_pages = 1'000'000;
  std::uint64_t max_page_tree_nodes = 4'000'000;
  std::uint64_t max_page_tree_depth = 1'000;  // levels of /Kids, the top node being 1
};

// Reads a whole regular file within the size cap. A FIFO, a device or a
// directory is refused, never read; the message is the operating system's
// text or the reason for the refusal.
ReadResult<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& path,
                                                        std::uint64_t max_bytes = std::uint64_t{1} << 30);

enum class PdfObjectKind : std::uint8_t {
  Null, Boolean, Integer, Real, Name, String, Array, Dictionary, Stream, Reference,
};

// An indirect object's number and generation.
struct ObjectId {
  std::uint32_t number = 0;
  std::uint16_t generation = 0;
  auto operator<=>(const ObjectId&) const = default;
};

class PdfDocument;

// One object of a loaded document: a cheap handle, valid while its
// PdfDocument lives. A reference stays a reference until resolved.
class PdfObject {
 public:
  PdfObject();  // null
  PdfObjectKind kind() const { return kind_; }
  bool is(PdfObjectKind k) const { return kind_ == k; }
  bool is_number() const { return kind_ == PdfObjectKind::Integer || kind_ == PdfObjectKind::Real; }
  bool is_dictionary_like() const { return kind_ == PdfObjectKind::Dictionary || kind_ == PdfObjectKind::Stream; }

  bool boolean() const { return boolean_; }
  std::int64_t integer() const { return integer_; }
  float real() const { return real_; }
  // Integer or real as a 32-bit float (0 for other kinds).
  float number() const;
  // Name bytes without the leading slash; string bytes as stored.
  const std::string& bytes() const { return bytes_; }
  ObjectId reference() const { return ref_; }
  bool is_name(std::string_view n) const { return kind_ == PdfObjectKind::Name && bytes_ == n; }

 private:
  friend class PdfDocument;
  struct Handle;
  PdfObjectKind kind_ = PdfObjectKind::Null;
  bool boolean_ = false;
  std::int64_t integer_ = 0;
  float real_ = 0;
  std::string bytes_;
  ObjectId ref_;
  std::shared_ptr<const Handle> handle_;  // arrays, dictionaries, streams, references
};

class PdfDocument {
 public:
  // Loads the bytes (copied). Warnings are suppressed; a document that
  // opens with an empty password is decrypted. A page tree deeper than
  // max_page_tree_depth, or costing more node visits than
  // max_page_tree_nodes, is refused here.
  static ReadResult<PdfDocument> load(std::vector<std::uint8_t> bytes, const ReadLimits& limits = {});

  PdfDocument(PdfDocument&&) noexcept;
  PdfDocument& operator=(PdfDocument&&) noexcept;
  ~PdfDocument();

  const ReadLimits& limits() const;
  // The header version text, such as "1.7".
  std::string version() const;
  bool encrypted() const;
  PdfObject trailer();

  // The pages in page order, walked from the catalog's /Pages by our own
  // iterative walk with a visited set (a Kids cycle visits each node once).
  // Fails when the catalog or the tree cannot be read or a cap is passed.
  ReadResult<std::vector<ObjectId>> pages();

  // The object with this id, or an error when the document has no such
  // object. The result is never a reference.
  ReadResult<PdfObject> lookup(ObjectId id);
  // The object itself, or for a reference the object at the end of the
  // chain: at most max_resolve_hops references, a loop or a missing object
  // is an error.
  ReadResult<PdfObject> resolve(const PdfObject& object);

  // Entries of a dictionary (or a stream's dictionary); references inside
  // are not followed. A missing key, or an object of another kind, gives
  // nothing. Keys are given without the slash, in ascending byte order.
  std::optional<PdfObject> get(const PdfObject& dictionary, std::string_view key);
  std::vector<std::pair<std::string, PdfObject>> entries(const PdfObject& dictionary);
  std::size_t array_size(const PdfObject& array);
  std::vector<PdfObject> array_items(const PdfObject& array);
  // The data of a stream with its filters undone, counted against the
  // stream and document caps; an error for other kinds, for filters that
  // cannot be undone and past a cap.
  ReadResult<std::vector<std::uint8_t>> decoded_stream(const PdfObject& stream);
  // The data of a stream as stored, no filter undone, counted against the
  // same caps.
  ReadResult<std::vector<std::uint8_t>> raw_stream(const PdfObject& stream);
  // The stream data of a page's /Contents (one stream or an array), each
  // decoded and joined with a newline between them.
  ReadResult<std::vector<std::uint8_t>> page_contents(const PdfObject& page);

  // Decodes a PDF text string: UTF-16BE after FE FF, UTF-8 after EF BB BF,
  // else PDFDocEncoding. Never fails.
  static std::string text_string(std::string_view bytes);

 private:
  struct Impl;
  explicit PdfDocument(std::unique_ptr<Impl> impl);
  PdfObject wrap(const void* handle, bool as_reference);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::pdfread
