#include "pdfops/pdf_copy.h"


#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <span>
#include <new>
#include <stdexcept>
#include <vector>

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFWriter.hh>

#include "output/atomic_file.h"
#include "pdfops/detail/compose_doc.h"
#include "pdfread/detail/page_tree_check.h"
#include "pdfread/reader.h"
#include "util/utf8.h"

namespace qv::pdfops {

namespace {

// Caps of one input, as the reader layer uses them.
const pdfread::ReadLimits kLimits{};
constexpr int kMaxParentDepth = 128;

std::string id_text(QPDFObjGen og) { return std::to_string(og.getObj()) + " " + std::to_string(og.getGen()); }

// Collects decoded bytes and stops the decoder once its cap is passed.
class CappedPipeline final : public Pipeline {
 public:
  struct CapExceeded : std::runtime_error {
    CapExceeded() : std::runtime_error("decoded stream data exceeds its cap") {}
  };
  explicit CappedPipeline(std::uint64_t cap) : Pipeline("qv-capped", nullptr), cap_(cap) {}
  void write(unsigned char const* data, size_t len) override {
    if (len > cap_ - data_.size()) {
      exceeded_ = true;
      throw CapExceeded();
    }
    try {
      data_.append(reinterpret_cast<const char*>(data), len);
    } catch (const std::bad_alloc&) {
      // The decoder reports any failure of its sink as undecodable data;
      // the caller raises this again once it returns.
      out_of_memory_ = true;
      throw;
    }
  }
  void finish() override {}
  bool exceeded() const { return exceeded_; }
  void rethrow_out_of_memory() const {
    if (out_of_memory_) throw std::bad_alloc();
  }
  std::string take() { return std::move(data_); }

 private:
  std::uint64_t cap_;
  bool exceeded_ = false;
  bool out_of_memory_ = false;
  std::string data_;
};

// Counts decoded bytes, keeping none, and stops the decoder past its cap.
class CountingPipeline final : public Pipeline {
 public:
  explicit CountingPipeline(std::uint64_t cap) : Pipeline("qv-count", nullptr), cap_(cap) {}
  void write(unsigned char const*, size_t len) override {
    if (len > cap_ - count_) {
      exceeded_ = true;
      throw CappedPipeline::CapExceeded();
    }
    count_ += len;
  }
  void finish() override {}
  bool exceeded() const { return exceeded_; }
  std::uint64_t count() const { return count_; }

 private:
  std::uint64_t cap_;
  std::uint64_t count_ = 0;
  bool exceeded_ = false;
};

// Whether the writer decodes this stream on its way out: metadata is always
// written uncompressed, and a stream whose filters are anything but one
// FlateDecode is decoded to be compressed again.
bool writer_decodes(QPDFObjectHandle stream) {
  QPDFObjectHandle dict = stream.getDict();
  if (dict.isDictionaryOfType("/Metadata")) return true;
  if (!dict.hasKey("/Filter")) return false;
  QPDFObjectHandle filter = dict.getKey("/Filter");
  return !filter.isNameAndEquals("/FlateDecode");
}

// Every stream the writer would decode, decoded first into a counter within
// the per-stream and per-call caps: a compression bomb among them fails here
// at its cap instead of inside the writer, which has none. Only objects the
// trailer reaches are looked at (the others are not written).
ComposeResult<util::Ok> check_writer_decoding(QPDF& qpdf) {
  std::uint64_t total = 0;
  std::set<QPDFObjGen> seen;
  std::vector<QPDFObjectHandle> stack{qpdf.getTrailer()};
  while (!stack.empty()) {
    QPDFObjectHandle o = stack.back();
    stack.pop_back();
    if (o.isIndirect() && !seen.insert(o.getObjGen()).second) continue;
    if (o.isArray()) {
      for (QPDFObjectHandle& item : o.getArrayAsVector()) stack.push_back(item);
    } else if (o.isDictionary()) {
      for (auto& [key, value] : o.getDictAsMap()) stack.push_back(value);
    } else if (o.isStream()) {
      stack.push_back(o.getDict());
      if (!writer_decodes(o)) continue;
      const std::uint64_t left = kLimits.max_decoded_bytes - std::min(total, kLimits.max_decoded_bytes);
      const std::uint64_t cap = std::min<std::uint64_t>(kLimits.max_stream_bytes, left);
      CountingPipeline counter(cap);
      try {
        o.pipeStreamData(&counter, nullptr, 0, qpdf_dl_generalized, true, false);
      } catch (const std::bad_alloc&) {
        throw;  // out of memory is reported as such, not as a file's fault
      } catch (const std::exception&) {
        // A stream the decoder gives up on is written as it is stored.
        if (!counter.exceeded()) continue;
      }
      if (counter.exceeded()) {
        return util::unexpected(compose_error("stream " + id_text(o.getObjGen()) + " decodes to more than " +
                                              std::to_string(cap) + " bytes"));
      }
      total += counter.count();
    }
  }
  return util::Ok{};
}

engine::EngineError io_error(std::string message) {
  return engine::EngineError::io(util::IoError{util::IoErrorKind::Other, std::move(message)});
}

}  // namespace

std::string_view annotation_mode_name(AnnotationMode mode) {
  static constexpr std::array<std::string_view, 3> kNames = {"none", "link_only", "carry_widgets"};
  return kNames[static_cast<std::size_t>(mode) % kNames.size()];
}

std::optional<AnnotationMode> parse_annotation_mode(std::string_view text) {
  std::string t(util::trim_unicode_white_space(text));
  for (char& c : t) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (t == "off" || t == "none") return AnnotationMode::None;
  if (t == "default" || t == "link_only" || t == "link-only") return AnnotationMode::LinkOnly;
  if (t == "widgets" || t == "carry_widgets" || t == "carry-widgets" || t == "link_and_widgets") {
    return AnnotationMode::CarryWidgets;
  }
  return std::nullopt;
}

engine::EngineError compose_error(std::string_view message) {
  return engine::EngineError::invalid_config("pdf compose error: " + std::string(message));
}

ComposeResult<PdfInspection> check_pdf_for_compose(const std::string& path, std::string_view label) {
  auto inspection = inspect_pdf_path(path);
  if (!inspection) return util::unexpected(compose_error(inspection.error().message));
  if (inspection->encrypted) {
    return util::unexpected(engine::EngineError::invalid_config(std::string(label) + " PDF is encrypted"));
  }
  if (inspection->page_count == 0) {
    return util::unexpected(compose_error(std::string(label) + " PDF has no pages"));
  }
  return std::move(*inspection);
}

std::string format_pdf_number(float value) {
  // Fixed notation of the smallest float (about 1.4e-45) takes 47 characters,
  // of the largest 39 digits.
  std::array<char, 96> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  if (r.ec != std::errc()) return "0";
  return std::string(buf.data(), r.ptr);
}

std::optional<engine::EngineError> check_finite_offsets(float dx, float dy) {
  if (std::isfinite(dx) && std::isfinite(dy)) return std::nullopt;
  return engine::EngineError::invalid_config("dx and dy must be finite numbers");
}

namespace detail {

namespace {

// The page list in page-tree order, walked as the reader layer walks it (so
// that indexes checked against the inspection's page count hold): depth
// first in Kids order, each node once, within the node and page caps.
util::Result<std::vector<QPDFObjectHandle>, std::string> walk_pages(QPDF& qpdf) {
  std::vector<QPDFObjectHandle> out;
  QPDFObjectHandle root = qpdf.getTrailer().getKey("/Root");
  if (!root.isDictionary()) return util::unexpected(std::string("/Root is not a dictionary"));
  QPDFObjectHandle top = root.getKey("/Pages");
  if (!top.isIndirect()) return util::unexpected(std::string("catalog /Pages is not a reference"));
  std::vector<QPDFObjectHandle> stack{top};
  std::set<QPDFObjGen> visited;
  std::uint64_t nodes = 0;
  while (!stack.empty()) {
    QPDFObjectHandle node = stack.back();
    stack.pop_back();
    if (!visited.insert(node.getObjGen()).second) continue;
    if (++nodes > kLimits.max_page_tree_nodes) {
      return util::unexpected("page tree exceeds the limit of " + std::to_string(kLimits.max_page_tree_nodes) +
                              " nodes");
    }
    if (!node.isDictionary()) continue;
    QPDFObjectHandle type = node.getKey("/Type");
    const bool is_page = type.isNameAndEquals("/Page");
    if (!is_page && node.hasKey("/Kids")) {
      QPDFObjectHandle kids = node.getKey("/Kids");
      if (!kids.isArray()) continue;
      const int n = kids.getArrayNItems();
      for (int i = n - 1; i >= 0; --i) {
        QPDFObjectHandle kid = kids.getArrayItem(i);
        if (kid.isIndirect()) stack.push_back(kid);
      }
      continue;
    }
    if (type.isNameAndEquals("/Pages")) continue;
    if (out.size() >= kLimits.max_pages) {
      return util::unexpected("page count exceeds the limit of " + std::to_string(kLimits.max_pages));
    }
    out.push_back(node);
  }
  return out;
}

}  // namespace

ComposeResult<std::unique_ptr<ComposeDoc>> load_compose_document(const std::string& path) {
  auto bytes = pdfread::read_regular_file(path, kLimits.max_file_bytes);
  if (!bytes) return util::unexpected(compose_error(bytes.error().message));
  auto doc = std::make_unique<ComposeDoc>();
  doc->bytes = std::move(*bytes);
  doc->qpdf = std::make_unique<QPDF>();
  try {
    doc->qpdf->setSuppressWarnings(true);
    doc->qpdf->processMemoryFile(path.c_str(), reinterpret_cast<const char*>(doc->bytes.data()),
                                 doc->bytes.size(), "");
    for (const auto& [og, entry] : doc->qpdf->getXRefTable()) {
      (void)entry;
      doc->known.insert(og);
    }
    // Before anything of the object model walks the pages (copying an
    // object out of the file does).
    if (auto bad = pdfread::check_page_tree_shape(*doc->qpdf, kLimits)) {
      return util::unexpected(compose_error(bad->message));
    }
    auto pages = walk_pages(*doc->qpdf);
    if (!pages) return util::unexpected(compose_error(pages.error()));
    doc->pages = std::move(*pages);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    return util::unexpected(compose_error(e.what()));
  }
  return doc;
}

ComposeResult<QPDFObjectHandle> deref_pdf_object(const ComposeDoc& doc, QPDFObjectHandle object) {
  // The object model resolves a reference to the object it names in one
  // step (an object whose body is a bare reference is not read as one), so
  // no chain or loop of references can form here.
  if (!object.isIndirect()) return object;
  const QPDFObjGen og = object.getObjGen();
  if (object.isNull() && !doc.known.contains(og)) {
    return util::unexpected(compose_error("object " + id_text(og) + " not found"));
  }
  return object;
}

bool pdf_name_matches(const ComposeDoc& doc, QPDFObjectHandle object, std::string_view name) {
  auto resolved = deref_pdf_object(doc, object);
  if (!resolved || !resolved->isName()) return false;
  const std::string n = resolved->getName();  // with the leading slash
  const std::string_view bytes = std::string_view(n).substr(1);
  return bytes == name || (bytes.size() == name.size() + 1 && bytes[0] == '/' && bytes.substr(1) == name);
}

QPDFObjectHandle inherited_entry(QPDFObjectHandle page, const std::string& key) {
  std::set<QPDFObjGen> seen;
  QPDFObjectHandle node = page;
  for (int depth = 0; depth < kMaxParentDepth && node.isDictionary(); ++depth) {
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
    if (node.hasKey(key)) return node.getKey(key);
    node = node.getKey("/Parent");
  }
  return QPDFObjectHandle::newNull();
}

QPDFObjectHandle compose_page_box(QPDFObjectHandle page) {
  // A box given as a reference is passed over, as on the page itself.
  for (const char* key : {"/CropBox", "/MediaBox"}) {
    QPDFObjectHandle box = inherited_entry(page, key);
    if (box.isArray() && !box.isIndirect()) return box.shallowCopy();
  }
  return QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
      QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(612),
      QPDFObjectHandle::newInteger(792)});
}

QPDFObjectHandle compose_page_resources(const ComposeDoc& doc, QPDFObjectHandle page) {
  QPDFObjectHandle res = inherited_entry(page, "/Resources");
  if (!res.isIndirect()) return res.isDictionary() ? res.shallowCopy() : QPDFObjectHandle::newDictionary();
  if (res.isNull() && !doc.known.contains(res.getObjGen())) return QPDFObjectHandle::newDictionary();
  // A stream stays the object it is; the copy into the output copies it.
  if (res.isStream()) return res;
  return res.shallowCopy();
}

ComposeResult<std::string> page_content(ComposeDoc& doc, QPDFObjectHandle page) {
  std::string out;
  try {
    if (!page.hasKey("/Contents")) return out;
    auto contents = deref_pdf_object(doc, page.getKey("/Contents"));
    if (!contents) return util::unexpected(contents.error());
    std::vector<QPDFObjectHandle> parts;
    if (contents->isArray()) {
      parts = contents->getArrayAsVector();
    } else {
      parts.push_back(*contents);
    }
    for (QPDFObjectHandle& part : parts) {
      auto s = deref_pdf_object(doc, part);
      if (!s) return util::unexpected(s.error());
      if (s->isNull()) continue;
      if (!s->isStream()) return util::unexpected(compose_error("page content is not a stream"));
      const std::uint64_t left = kLimits.max_decoded_bytes - std::min(doc.decoded, kLimits.max_decoded_bytes);
      const std::uint64_t cap = std::min<std::uint64_t>(kLimits.max_stream_bytes, left);
      CappedPipeline pl(cap);
      bool filtered = false;
      bool ok = false;
      try {
        ok = s->pipeStreamData(&pl, &filtered, 0, qpdf_dl_generalized, true, false);
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception& e) {
        if (!pl.exceeded()) return util::unexpected(compose_error(e.what()));
      }
      pl.rethrow_out_of_memory();
      if (pl.exceeded()) {
        doc.decoded = kLimits.max_decoded_bytes;
        return util::unexpected(compose_error("decoded content exceeds the limit of " + std::to_string(cap) + " bytes"));
      }
      // Raw bytes under a filter we cannot undo would draw garbage.
      if (!ok || !filtered) {
        return util::unexpected(compose_error("content stream " + id_text(s->getObjGen()) + " cannot be decoded"));
      }
      std::string data = pl.take();
      doc.decoded += data.size();
      if (!out.empty()) out.push_back('\n');
      out += data;
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    return util::unexpected(compose_error(e.what()));
  }
  return out;
}

QPDFObjectHandle page_form_xobject(ComposeDoc& doc, QPDFObjectHandle page, const std::string& content) {
  QPDFObjectHandle form = QPDFObjectHandle::newStream(doc.qpdf.get(), content);
  QPDFObjectHandle dict = form.getDict();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  dict.replaceKey("/FormType", QPDFObjectHandle::newInteger(1));
  dict.replaceKey("/BBox", compose_page_box(page));
  dict.replaceKey("/Resources", compose_page_resources(doc, page));
  return form;
}

ComposeResult<QPDFObjectHandle> page_dictionary(const ComposeDoc& doc, std::size_t index) {
  if (index >= doc.pages.size()) {
    return util::unexpected(compose_error("page " + std::to_string(index) + " is not in the page tree"));
  }
  QPDFObjectHandle page = doc.pages[index];
  auto resolved = deref_pdf_object(doc, page);
  if (!resolved) return util::unexpected(resolved.error());
  if (!resolved->isDictionary()) {
    return util::unexpected(compose_error("page object " + id_text(page.getObjGen()) + " is not a dictionary"));
  }
  return *resolved;
}

ComposeResult<util::Ok> save_pdf(QPDF& qpdf, const std::string& out_path,
                                 const std::optional<std::string>& force_version) {
  try {
    auto bounded = check_writer_decoding(qpdf);
    if (!bounded) return util::unexpected(std::move(bounded).error());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    return util::unexpected(compose_error(e.what()));
  }
  std::shared_ptr<Buffer> buffer;
  try {
    QPDFWriter w(qpdf);
    w.setOutputMemory();
    w.setObjectStreamMode(qpdf_o_disable);
    w.setCompressStreams(true);
    // Streams that are filtered already are copied as they are: the writer
    // never inflates input data it does not need to.
    w.setDecodeLevel(qpdf_dl_none);
    w.setDeterministicID(true);
    // An end of line before every endstream: PDF/A asks for it, and a
    // stream whose data ends without one (XMP ending in "?>") would lack it.
    w.setNewlineBeforeEndstream(true);
    if (force_version) w.forcePDFVersion(*force_version);
    w.write();
    buffer = w.getBufferSharedPointer();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    return util::unexpected(io_error(e.what()));
  }
  // Through the output routine of every writer: a NUL is refused, a link
  // is followed, a replaced file keeps its mode, and a device or FIFO is
  // written to rather than replaced.
  const std::span<const std::uint8_t> bytes(buffer->getBuffer(), buffer->getSize());
  auto written = engine::write_file_atomically(std::filesystem::path(out_path), bytes);
  if (!written) return util::unexpected(std::move(written).error());
  return util::Ok{};
}

}  // namespace detail

}  // namespace qv::pdfops
