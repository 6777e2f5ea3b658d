#pragma once
// The error of every engine operation. Lower layers hand their failures up as
// one of these variants; the Python boundary turns the display text into a
// ValueError. It lives below the layers that raise it (fonts, layout, the
// rasterisers, the PDF operations), so that none of them includes the
// engine.

#include <cstdint>
#include <string>
#include <utility>

#include "util/io_error.h"

namespace qv::error {

class EngineError {
 public:
  enum class Kind {
    NoPageTemplate,
    Unplaceable,
    NoDocuments,
    InconsistentPageSizes,
    InvalidConfig,
    Asset,
    Io,
    // A document past the page limit: output that grows without bound
    // from a small input is stopped, not written.
    TooManyPages,
  };

  static EngineError no_page_template() { return EngineError(Kind::NoPageTemplate, {}); }
  static EngineError unplaceable(std::string what) { return EngineError(Kind::Unplaceable, std::move(what)); }
  static EngineError no_documents() { return EngineError(Kind::NoDocuments, {}); }
  static EngineError inconsistent_page_sizes() { return EngineError(Kind::InconsistentPageSizes, {}); }
  static EngineError invalid_config(std::string msg) { return EngineError(Kind::InvalidConfig, std::move(msg)); }
  static EngineError asset(std::string msg) { return EngineError(Kind::Asset, std::move(msg)); }
  static EngineError too_many_pages(std::uint64_t limit) {
    return EngineError(Kind::TooManyPages, std::to_string(limit));
  }
  static EngineError io(util::IoError err) {
    EngineError e(Kind::Io, std::move(err.message));
    e.io_kind_ = err.kind;
    return e;
  }

  Kind kind() const { return kind_; }
  // The payload text (empty for the variants without one).
  const std::string& message() const { return message_; }
  // For Kind::Io: the input/output error's kind.
  util::IoErrorKind io_kind() const { return io_kind_; }

  std::string display() const;

  bool operator==(const EngineError&) const = default;

 private:
  EngineError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind_;
  std::string message_;
  util::IoErrorKind io_kind_ = util::IoErrorKind::Other;
};

}  // namespace qv::error

namespace qv::engine {
// The engine's name for it, which every layer uses.
using error::EngineError;
}  // namespace qv::engine
