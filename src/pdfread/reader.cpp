/*
 * Loads a PDF from memory into qpdf and hands its contents out as plain values, so callers never
 * see a qpdf type. load fills an Impl with the buffer, the limits and the set of known object ids,
 * and later reads go through it. wrap turns qpdf handles into PdfObject values; lookup, resolve,
 * get and array_items are the steps from which pages and page_contents are built. The lookup and
 * stream byte counts sit in Impl and are never reset, so each call leaves less for later ones.
 * Failures become a PdfReadError or an empty result, while std::bad_alloc is passed on.
 */
#include "pdfread/reader.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <new>
#include <stdexcept>

#include "pdfread/detail/qpdf_handle.h"
#include "pdfread/detail/page_tree_check.h"
#include "util/utf8.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QUtil.hh>

namespace qv::pdfread {

namespace {

PdfReadError error_of(const std::exception& e) { return PdfReadError{e.what()}; }

std::string id_text(ObjectId id) {
  return std::to_string(id.number) + " " + std::to_string(id.generation);
}

// Collects decoded bytes and stops the decoder once a cap is passed.
class CountingPipeline final : public Pipeline {
 public:
  // Thrown out of write to make qpdf stop feeding data. Whether it reaches the caller or is caught
  // on the way, exceeded() keeps the reason, so callers test the flag and not the exception type.
  struct CapExceeded : std::runtime_error {
    CapExceeded() : std::runtime_error("decoded stream data exceeds its cap") {}
  };
  CountingPipeline(std::uint64_t cap) : Pipeline("qv-count", nullptr), cap_(cap) {}
  void write(unsigned char const* data, size_t len) override {
    // data_ never grows past cap_, so the subtraction cannot wrap, while adding len to the size
    // could. With a cap of 100 and 90 bytes held, 10 more fit and 11 throw; none of the chunk that
    // crosses the cap is kept.
    if (len > cap_ - data_.size()) {
      exceeded_ = true;
      throw CapExceeded();
    }
    try {
      data_.insert(data_.end(), data, data + len);
    } catch (const std::bad_alloc&) {
      // The decoder reports any failure of its sink as undecodable data;
      // the caller raises this again once it returns.
      out_of_memory_ = true;
      throw;
    }
  }
  // There is nothing to flush or pass on: this is the last pipeline of the chain, and write has
  // already stored the bytes.
  void finish() override {}
  bool exceeded() const { return exceeded_; }
  void rethrow_out_of_memory() const {
    if (out_of_memory_) throw std::bad_alloc();
  }
  std::vector<std::uint8_t> take() { return std::move(data_); }

 private:
  std::uint64_t cap_;
  bool exceeded_ = false;
  bool out_of_memory_ = false;
  std::vector<std::uint8_t> data_;
};

}  // namespace

ReadResult<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  // Opened without blocking (a FIFO would wait for a writer), then checked
  // through the descriptor's own status, so the check and the read see the
  // same file; only a regular file is read. A NUL would cut the name short
  // and open another file.
  if (path.native().find('\0') != std::string::npos) {
    return util::unexpected(PdfReadError{"path contains a NUL byte"});
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return util::unexpected(PdfReadError{std::strerror(errno)});
  // Closes the descriptor on each return below. The error texts are built from errno before this
  // destructor runs, so close cannot change them.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return util::unexpected(PdfReadError{std::strerror(errno)});
  if (S_ISDIR(st.st_mode)) return util::unexpected(PdfReadError{std::strerror(EISDIR)});
  if (!S_ISREG(st.st_mode)) return util::unexpected(PdfReadError{"not a regular file"});
  // Checked before the buffer is allocated, so an oversized file costs no memory. A file of
  // exactly max_bytes is accepted, and an empty one gives an empty vector.
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    return util::unexpected(PdfReadError{"file exceeds the size limit of " + std::to_string(max_bytes) + " bytes"});
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  // read may return fewer bytes than asked for, so the loop goes on from got until the buffer is
  // full. A call interrupted by a signal is repeated; another error drops what was read so far.
  while (got < out.size()) {
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return util::unexpected(PdfReadError{std::strerror(errno)});
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // A file that shrank while read gives what was there; one that grew is cut
  // at its size when opened.
  out.resize(got);
  return out;
}

// A 32-bit float holds every whole number only up to 16777216, so larger integers may be rounded:
// 16777217 comes back as 16777216. Use integer() where the exact value matters.
float PdfObject::number() const {
  if (kind_ == PdfObjectKind::Integer) return static_cast<float>(integer_);
  if (kind_ == PdfObjectKind::Real) return real_;
  return 0.0f;
}

PdfObject::PdfObject() = default;

// Lives on the heap, so the buffer and the qpdf object keep their addresses when a PdfDocument is
// moved. Members are destroyed in reverse order, which ends qpdf before the bytes it reads; keep
// bytes declared ahead of it.
struct PdfDocument::Impl {
  std::vector<std::uint8_t> bytes;  // the object model reads from this buffer
  QPDF qpdf;
  ReadLimits limits;
  std::set<ObjectId> known;  // objects of the cross-reference table
  std::uint64_t lookups = 0;
  std::uint64_t decoded = 0;

  // Counts first and checks second, so with a limit of 3 the fourth call throws, and so does each
  // call after it. Call it inside a try block, as lookup does, so that the exception becomes a
  // PdfReadError.
  void count_lookup() {
    if (++lookups > limits.max_object_lookups) throw std::runtime_error("object lookup budget exhausted");
  }
};

PdfDocument::PdfDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here because unique_ptr needs the complete Impl to destroy it, and the header only
// declares that type. A moved-from document has a null impl_ and may only be destroyed or assigned
// to.
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
PdfDocument::~PdfDocument() = default;

// A PdfDocument is made only after parsing and the page tree check have succeeded, so a failed
// load gives no half-open document. The bytes must be moved into impl before processMemoryFile,
// which keeps pointing at them.
ReadResult<PdfDocument> PdfDocument::load(std::vector<std::uint8_t> bytes, const ReadLimits& limits) {
  auto impl = std::make_unique<Impl>();
  impl->bytes = std::move(bytes);
  impl->limits = limits;
  const std::uint64_t size = impl->bytes.size();
  const std::uint64_t per_byte = limits.operation_bytes_per_file_byte;
  // The operation memory cap grows with the file but never drops below the configured floor. At 64
  // bytes per file byte, a 1 MiB file scales to 64 MiB and keeps the default 128 MiB, while a 10
  // MiB file gets 640 MiB. A product that would overflow becomes UINT64_MAX, and a factor of 0
  // gives 0, which leaves the floor.
  const std::uint64_t scaled = per_byte != 0 && size > UINT64_MAX / per_byte ? UINT64_MAX : per_byte * size;
  impl->limits.max_operation_bytes_per_stream = std::max(limits.max_operation_bytes_per_stream, scaled);
  try {
    impl->qpdf.setSuppressWarnings(true);
    impl->qpdf.processMemoryFile("pdf", reinterpret_cast<const char*>(impl->bytes.data()), impl->bytes.size(), "");
    for (const auto& [og, entry] : impl->qpdf.getXRefTable()) {
      (void)entry;
      // Ids outside the ranges of ObjectId are left out, so the casts below lose nothing and
      // lookup reports such objects as not found.
      if (og.getObj() <= 0 || og.getGen() < 0 || og.getGen() > 0xFFFF) continue;
      impl->known.insert(ObjectId{static_cast<std::uint32_t>(og.getObj()), static_cast<std::uint16_t>(og.getGen())});
    }
    if (auto bad = check_page_tree_shape(impl->qpdf, limits)) return util::unexpected(std::move(*bad));
  } catch (const std::bad_alloc&) {
    throw;  // out of memory is reported as such, not as a file's fault
  } catch (const std::exception& e) {
    return util::unexpected(error_of(e));
  }
  return PdfDocument(std::move(impl));
}

const ReadLimits& PdfDocument::limits() const { return impl_->limits; }

std::string PdfDocument::version() const {
  try {
    return impl_->qpdf.getPDFVersion();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return {};
  }
}

bool PdfDocument::encrypted() const {
  try {
    return impl_->qpdf.isEncrypted();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return false;
  }
}

// The handle is passed as void pointer because the header names no qpdf type; it must point to a
// QPDFObjectHandle. Children of arrays and dictionaries are wrapped with as_reference set, so
// walking a container does not load what it points to. trailer and lookup pass false and get the
// object itself.
PdfObject PdfDocument::wrap(const void* handle, bool as_reference) {
  const auto& h = *static_cast<const QPDFObjectHandle*>(handle);
  PdfObject o;
  auto keep = [&] { o.handle_ = std::make_shared<const PdfObject::Handle>(PdfObject::Handle{h}); };
  if (as_reference && h.isIndirect()) {
    const QPDFObjGen og = h.getObjGen();
    o.kind_ = PdfObjectKind::Reference;
    o.ref_ = ObjectId{static_cast<std::uint32_t>(og.getObj()), static_cast<std::uint16_t>(og.getGen())};
    keep();
    return o;
  }
  QPDFObjectHandle v = h;
  // Asking for the type makes qpdf load an indirect object, so from here on the target is
  // described. Scalars are copied into the PdfObject, while arrays, dictionaries and streams keep
  // the handle for later calls. Types not listed read as Null.
  switch (v.getTypeCode()) {
    case ::ot_boolean: o.kind_ = PdfObjectKind::Boolean, o.boolean_ = v.getBoolValue(); break;
    case ::ot_integer: o.kind_ = PdfObjectKind::Integer, o.integer_ = v.getIntValue(); break;
    case ::ot_real: {
      o.kind_ = PdfObjectKind::Real;
      const double d = v.getNumericValue();
      o.real_ = std::isfinite(d) ? static_cast<float>(d) : 0.0f;
      break;
    }
    // qpdf names start with a slash; "/Page" is stored as "Page", the form that is_name compares
    // with.
    case ::ot_name: o.kind_ = PdfObjectKind::Name, o.bytes_ = v.getName().substr(1); break;
    case ::ot_string: o.kind_ = PdfObjectKind::String, o.bytes_ = v.getStringValue(); break;
    case ::ot_array: o.kind_ = PdfObjectKind::Array, keep(); break;
    case ::ot_dictionary: o.kind_ = PdfObjectKind::Dictionary, keep(); break;
    case ::ot_stream: o.kind_ = PdfObjectKind::Stream, keep(); break;
    default: o.kind_ = PdfObjectKind::Null; break;
  }
  return o;
}

PdfObject PdfDocument::trailer() {
  try {
    QPDFObjectHandle t = impl_->qpdf.getTrailer();
    return wrap(&t, false);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return PdfObject();
  }
}

// A failed lookup uses up budget too, since the count comes before the id check. That check tells
// a missing object from one whose value is null, and it keeps the cast to int in range, because
// known holds only ids that came from positive ints.
ReadResult<PdfObject> PdfDocument::lookup(ObjectId id) {
  try {
    impl_->count_lookup();
    if (!impl_->known.contains(id)) return util::unexpected(PdfReadError{"object ID " + id_text(id) + " not found"});
    QPDFObjectHandle h = impl_->qpdf.getObject(static_cast<int>(id.number), id.generation);
    return wrap(&h, false);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    return util::unexpected(error_of(e));
  }
}

// An object that is not a reference is returned as it is and spends no lookup. A hop limit of 0
// therefore refuses references but still passes direct objects.
ReadResult<PdfObject> PdfDocument::resolve(const PdfObject& object) {
  PdfObject cur = object;
  std::set<ObjectId> seen;
  for (std::uint32_t hops = 0; cur.is(PdfObjectKind::Reference); ++hops) {
    if (hops >= impl_->limits.max_resolve_hops) {
      return util::unexpected(PdfReadError{"reference chain longer than " +
                                           std::to_string(impl_->limits.max_resolve_hops) + " at object " +
                                           id_text(cur.reference())});
    }
    if (!seen.insert(cur.reference()).second) {
      return util::unexpected(PdfReadError{"reference loop at object " + id_text(cur.reference())});
    }
    auto next = lookup(cur.reference());
    if (!next) return next;
    cur = std::move(*next);
  }
  return cur;
}

// The argument must already be resolved: a Reference is not dictionary-like and gives nullopt, the
// same answer as a missing key. The value may itself be a Reference, so callers that need its
// content pass it to resolve. The key is given without its slash, which is added here for qpdf.
std::optional<PdfObject> PdfDocument::get(const PdfObject& dictionary, std::string_view key) {
  if (!dictionary.is_dictionary_like() || !dictionary.handle_) return std::nullopt;
  try {
    QPDFObjectHandle d = dictionary.handle_->object;
    if (d.isStream()) d = d.getDict();
    const std::string k = "/" + std::string(key);
    if (!d.hasKey(k)) {
      // The object model hides keys whose value is null; they still count
      // as present.
      auto all = d.getDictAsMap();
      auto it = all.find(k);
      if (it == all.end()) return std::nullopt;
      return wrap(&it->second, true);
    }
    QPDFObjectHandle v = d.getKey(k);
    return wrap(&v, true);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<std::pair<std::string, PdfObject>> PdfDocument::entries(const PdfObject& dictionary) {
  std::vector<std::pair<std::string, PdfObject>> out;
  if (!dictionary.is_dictionary_like() || !dictionary.handle_) return out;
  try {
    QPDFObjectHandle d = dictionary.handle_->object;
    if (d.isStream()) d = d.getDict();
    for (auto& [k, v] : d.getDictAsMap()) {
      out.emplace_back(k.substr(1), wrap(&v, true));
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A failure halfway drops the entries gathered so far, so the caller gets the full list or an
    // empty one.
    out.clear();
  }
  return out;
}

std::size_t PdfDocument::array_size(const PdfObject& array) {
  if (!array.is(PdfObjectKind::Array) || !array.handle_) return 0;
  try {
    QPDFObjectHandle a = array.handle_->object;
    const int n = a.getArrayNItems();
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return 0;
  }
}

// Items keep their array positions, nulls included, so the index in the result is the index in the
// file. A failure part way through gives an empty vector, which looks the same as an empty array.
std::vector<PdfObject> PdfDocument::array_items(const PdfObject& array) {
  std::vector<PdfObject> out;
  if (!array.is(PdfObjectKind::Array) || !array.handle_) return out;
  try {
    QPDFObjectHandle a = array.handle_->object;
    const int n = a.getArrayNItems();
    out.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) {
      QPDFObjectHandle v = a.getArrayItem(i);
      out.push_back(wrap(&v, true));
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    out.clear();
  }
  return out;
}

ReadResult<std::vector<std::uint8_t>> PdfDocument::decoded_stream(const PdfObject& stream) {
  if (!stream.is(PdfObjectKind::Stream) || !stream.handle_) {
    return util::unexpected(PdfReadError{"object is not a stream"});
  }
  // The inner min keeps the subtraction from wrapping once the budget is spent. With the default
  // limits and 900 MiB already decoded, 124 MiB are left of 1 GiB; that is below the 256 MiB
  // allowed per stream, so 124 MiB becomes the cap.
  const std::uint64_t left = impl_->limits.max_decoded_bytes - std::min(impl_->decoded, impl_->limits.max_decoded_bytes);
  const std::uint64_t cap = std::min(impl_->limits.max_stream_bytes, left);
  CountingPipeline pl(cap);
  bool ok = false;
  bool attempted = false;
  try {
    QPDFObjectHandle s = stream.handle_->object;
    // The generalized level undoes general-purpose filters such as Flate and leaves image codecs
    // such as DCT alone. In that second case qpdf pipes the data still encoded and leaves
    // attempted false, so the bytes collected must not be returned as decoded.
    ok = s.pipeStreamData(&pl, &attempted, 0, qpdf_dl_generalized, true, false);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    if (!pl.exceeded()) return util::unexpected(error_of(e));
  }
  // These checks come before the one on ok, since qpdf may catch what the sink threw and return
  // false. Testing ok first would report lack of memory or a passed cap as undecodable data.
  pl.rethrow_out_of_memory();
  if (pl.exceeded()) {
    impl_->decoded = impl_->limits.max_decoded_bytes;  // stop at the cap: later streams fail too
    return util::unexpected(PdfReadError{cap == impl_->limits.max_stream_bytes
                                             ? "decoded stream data exceeds the limit of " +
                                                   std::to_string(impl_->limits.max_stream_bytes) + " bytes"
                                             : "decoded data of the document exceeds the limit of " +
                                                   std::to_string(impl_->limits.max_decoded_bytes) + " bytes"});
  }
  if (!ok) return util::unexpected(PdfReadError{"stream data cannot be decoded"});
  if (!attempted) return util::unexpected(PdfReadError{"stream filters are not supported"});
  std::vector<std::uint8_t> data = pl.take();
  impl_->decoded += data.size();
  return data;
}

// Works like decoded_stream but asks qpdf to undo no filter, so image data keeps its own encoding.
// The bytes are charged to the same document total: reading one stream both raw and decoded counts
// twice.
ReadResult<std::vector<std::uint8_t>> PdfDocument::raw_stream(const PdfObject& stream) {
  if (!stream.is(PdfObjectKind::Stream) || !stream.handle_) {
    return util::unexpected(PdfReadError{"object is not a stream"});
  }
  const std::uint64_t left = impl_->limits.max_decoded_bytes - std::min(impl_->decoded, impl_->limits.max_decoded_bytes);
  const std::uint64_t cap = std::min(impl_->limits.max_stream_bytes, left);
  CountingPipeline pl(cap);
  try {
    QPDFObjectHandle s = stream.handle_->object;
    s.pipeStreamData(&pl, nullptr, 0, qpdf_dl_none, true, false);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    if (!pl.exceeded()) return util::unexpected(error_of(e));
  }
  pl.rethrow_out_of_memory();
  if (pl.exceeded()) {
    impl_->decoded = impl_->limits.max_decoded_bytes;
    return util::unexpected(PdfReadError{"stream data exceeds the limit of " + std::to_string(cap) + " bytes"});
  }
  std::vector<std::uint8_t> data = pl.take();
  impl_->decoded += data.size();
  return data;
}

// A page without /Contents gives empty data, not an error. Null parts are skipped, but one part
// that cannot be resolved or decoded fails the whole page.
ReadResult<std::vector<std::uint8_t>> PdfDocument::page_contents(const PdfObject& page) {
  std::vector<std::uint8_t> out;
  auto contents = get(page, "Contents");
  if (!contents) return out;
  auto c = resolve(*contents);
  if (!c) return util::unexpected(c.error());
  std::vector<PdfObject> parts;
  if (c->is(PdfObjectKind::Array)) {
    parts = array_items(*c);
  } else {
    parts.push_back(*c);
  }
  for (const PdfObject& part : parts) {
    auto s = resolve(part);
    if (!s) return util::unexpected(s.error());
    if (s->is(PdfObjectKind::Null)) continue;
    auto data = decoded_stream(*s);
    if (!data) return util::unexpected(data.error());
    // The newline keeps the last token of one stream apart from the first token of the next: "RG"
    // followed by "q" must not read as "RGq".
    if (!out.empty()) out.push_back('\n');
    out.insert(out.end(), data->begin(), data->end());
  }
  return out;
}

ReadResult<std::vector<ObjectId>> PdfDocument::pages() {
  std::vector<ObjectId> out;
  auto root_entry = get(trailer(), "Root");
  if (!root_entry) return util::unexpected(PdfReadError{"trailer has no /Root"});
  auto root = resolve(*root_entry);
  if (!root) return util::unexpected(root.error());
  if (!root->is(PdfObjectKind::Dictionary)) return util::unexpected(PdfReadError{"/Root is not a dictionary"});
  auto pages_entry = get(*root, "Pages");
  if (!pages_entry) return util::unexpected(PdfReadError{"catalog has no /Pages"});
  // The walk knows nodes by their object id, so the top node must be a reference.
  if (!pages_entry->is(PdfObjectKind::Reference)) {
    return util::unexpected(PdfReadError{"catalog /Pages is not a reference"});
  }
  // Depth-first in Kids order, iteratively: the tree's depth costs stack
  // entries, not call frames.
  std::vector<ObjectId> stack{pages_entry->reference()};
  std::set<ObjectId> visited;
  std::uint64_t nodes = 0;
  while (!stack.empty()) {
    const ObjectId id = stack.back();
    stack.pop_back();
    // A node is visited once, which ends cycles and also means that a page listed twice under
    // /Kids appears once. Repeats are dropped before the count, so nodes counts distinct ids.
    if (!visited.insert(id).second) continue;
    if (++nodes > impl_->limits.max_page_tree_nodes) {
      return util::unexpected(PdfReadError{"page tree exceeds the limit of " +
                                           std::to_string(impl_->limits.max_page_tree_nodes) + " nodes"});
    }
    auto node = lookup(id);
    if (!node) return util::unexpected(node.error());
    if (!node->is(PdfObjectKind::Dictionary)) continue;
    auto type = get(*node, "Type");
    auto kids = get(*node, "Kids");
    // /Type decides first: a node marked Page is a page even if it has /Kids. Otherwise /Kids
    // makes it an intermediate node, and a dictionary with neither /Type nor /Kids is taken as a
    // page.
    const bool is_page = type && type->is_name("Page");
    if (!is_page && kids) {
      auto k = resolve(*kids);
      if (!k) return util::unexpected(k.error());
      std::vector<PdfObject> items = array_items(*k);
      // Pushed in reverse because the stack gives back the last entry first: Kids [A B C] are
      // pushed as C, B, A, so A and all below it are handled before B.
      for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->is(PdfObjectKind::Reference)) stack.push_back(it->reference());
      }
      continue;
    }
    if (type && type->is_name("Pages")) continue;  // an intermediate node without kids
    if (out.size() >= impl_->limits.max_pages) {
      return util::unexpected(PdfReadError{"page count exceeds the limit of " + std::to_string(impl_->limits.max_pages)});
    }
    out.push_back(id);
  }
  return out;
}

std::string PdfDocument::text_string(std::string_view bytes) {
  try {
    // The byte order mark picks the encoding, so both marks are tested before the PDFDocEncoding
    // default. FE FF 00 41 gives "A", and so does EF BB BF 41, whose three mark bytes are cut off.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
      return QUtil::utf16_to_utf8(std::string(bytes));
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
      std::string out;
      const std::string_view rest = bytes.substr(3);
      for (std::size_t i = 0; i < rest.size();) {
        const auto c = util::decode_utf8(rest, i);
        util::append_utf8(out, c.code);
        i += c.length;
      }
      return out;
    }
    return QUtil::pdf_doc_to_utf8(std::string(bytes));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // Reached when a conversion above throws. The bytes are then read as UTF-8 from the start,
    // mark included, so the caller still gets a result.
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
      const auto c = util::decode_utf8(bytes, i);
      util::append_utf8(out, c.code);
      i += c.length;
    }
    return out;
  }
}

}  // namespace qv::pdfread
