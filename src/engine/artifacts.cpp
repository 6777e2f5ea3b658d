/*
 * Builds the HTML and CSS text belonging to an engine and puts it on disk. The single-file
 * functions compose the whole text first, then create the parent directory, then replace the
 * target through a temporary file, and hand back the same text they wrote. write_artifact_pair
 * takes finished texts instead and commits both files as one set. The first step that fails ends
 * the call with its error.
 */
#include "engine/artifacts.h"

#include <span>
#include <system_error>

#include "engine/atomic_file.h"
#include "engine/css_stage.h"
#include "engine/engine.h"
#include "util/io_error.h"

namespace qv::engine {
namespace {

util::Status<EngineError> create_parent(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  // A bare file name has an empty parent, which means the current directory, so there is nothing
  // to create.
  if (!parent.empty()) {
    std::error_code ec;
    // Directories that already exist are not an error here; ec is set only when one could not be
    // made.
    std::filesystem::create_directories(parent, ec);
    if (ec) return util::unexpected(EngineError::io(util::os_io_error(ec.value())));
  }
  return util::Ok{};
}

util::Status<EngineError> write_artifact(const std::filesystem::path& path, std::string_view text) {
  if (auto made = create_parent(path); !made) return made;
  // Through a temporary file beside the target: a failed write leaves an
  // earlier artifact whole instead of truncated.
  return write_file_atomically(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

std::string escape_html_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the ampersands of inserted references are not escaped again: a < b
  // & c becomes a &lt; b &amp; c. Bytes of multi-byte UTF-8 characters take the default branch and
  // stay intact.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string html_document_text(const Engine& engine, std::string_view html, bool wrap_document) {
  if (!wrap_document) return std::string(html);
  const pdf::PdfOptions& options = engine.pdf_options();
  const std::string_view lang = options.document_lang ? std::string_view(*options.document_lang) : kDefaultDocumentLang;
  const std::string_view title =
      options.document_title ? std::string_view(*options.document_title) : kDefaultDocumentTitle;
  std::string out = "<!doctype html><html lang=\"";
  // The language lands inside a double-quoted attribute, which is why the escaping has to cover
  // quotes as well as angle brackets.
  out += escape_html_text(lang);
  out +=
      "\"><head><meta charset=\"utf-8\" /><meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\" /><title>";
  out += escape_html_text(title);
  out += "</title></head><body>";
  // The body is markup already and goes in as it is; escaping it would show the tags as text.
  out += html;
  out += "</body></html>";
  return out;
}

util::Result<std::string, EngineError> emit_html_document(const Engine& engine, std::string_view html,
                                                          const std::filesystem::path& path, bool wrap_document) {
  std::string text = html_document_text(engine, html, wrap_document);
  if (auto written = write_artifact(path, text); !written) return util::unexpected(std::move(written).error());
  return text;
}

util::Result<std::string, EngineError> emit_css_text(const Engine& engine, std::string_view css,
                                                     const std::filesystem::path& path) {
  std::string text = prepare_css_text(engine, css);
  if (auto written = write_artifact(path, text); !written) return util::unexpected(std::move(written).error());
  return text;
}

util::Status<EngineError> write_artifact_pair(const std::filesystem::path& html_path, std::string_view html,
                                              const std::filesystem::path& css_path, std::string_view css) {
  // Both directories are made before either file is added, so a directory that cannot be created
  // stops the call early. Directories made by then remain.
  for (const auto* path : {&html_path, &css_path}) {
    if (auto made = create_parent(*path); !made) return made;
  }
  // The span only views the caller's text; nothing is copied here.
  const auto bytes = [](std::string_view text) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  AtomicFileSet files;
  if (auto added = files.add(html_path, bytes(html)); !added) return added;
  if (auto added = files.add(css_path, bytes(css)); !added) return added;
  // Neither target is replaced before this point: an add that fails returns above without a
  // commit.
  return files.commit();
}

}  // namespace qv::engine
