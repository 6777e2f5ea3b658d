#pragma once
// The HTML and CSS an engine would render, written out as files a browser or
// an accessibility checker can open: the HTML wrapped in a whole document
// carrying the engine's language and title, and the CSS as the CSS stage
// joins it.

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/engine_error.h"
#include "util/result.h"

namespace qv::engine {

class Engine;

inline constexpr std::string_view kDefaultDocumentLang = "en";
inline constexpr std::string_view kDefaultDocumentTitle = "quirevane document";

// & < > " ' replaced by their character references; everything else kept.
std::string escape_html_text(std::string_view text);

// The wrapped document (or, without `wrap_document`, the HTML unchanged).
// Pure: writes nothing.
std::string html_document_text(const Engine& engine, std::string_view html, bool wrap_document);

// Writes the text to `path`, creating missing parent directories first, and
// returns it. The file is replaced whole or, on failure (Io), left as it was.
util::Result<std::string, EngineError> emit_html_document(const Engine& engine, std::string_view html,
                                                          const std::filesystem::path& path,
                                                          bool wrap_document);
// The call's joined CSS (prepare_css_text), written the same way.
util::Result<std::string, EngineError> emit_css_text(const Engine& engine, std::string_view css,
                                                     const std::filesystem::path& path);

// Writes the HTML and the CSS artifact together, creating missing parent
// directories first: both files are replaced, or (on failure, Io) neither.
util::Status<EngineError> write_artifact_pair(const std::filesystem::path& html_path, std::string_view html,
                                              const std::filesystem::path& css_path, std::string_view css);

}  // namespace qv::engine
