#pragma once
// The PDF writer's options for one rendered document: the engine's own,
// completed with the title and language the document itself gives, and the
// refusals of what a profile needs that the options name.

#include <optional>
#include <string>
#include <string_view>

#include "engine/engine_error.h"
#include "html/story/story.h"
#include "pdf/options.h"
#include "util/result.h"

namespace qv::engine {

class Engine;

// The engine's options; with a profile, where they set no title (language), the text of the
// HTML's first <title> (its <html> element's lang attribute) with white
// space collapsed and trimmed, when not empty. The options win.
//
// Fails (invalid configuration) when the profile needs embedded fonts and a
// text header, footer or watermark names a font the registry does not hold;
// under pdfua1, pdfua2, wtpdf1r and wtpdf1a when the document still has no
// title or no language, and under pdfa1a, pdfa2a and pdfa3a when it has no
// language. A title or language of white space alone counts as none. Each
// message names the option to set.
//
// `story`, when given, is what the document's story read from its own
// parse (html::document_metadata): the HTML is then not parsed again.
util::Result<pdf::PdfOptions, EngineError> document_pdf_options(const Engine& engine, std::string_view html,
                                                                const html::StoryMetadata* story = nullptr);

// Whether document_pdf_options reads the document's title and language (a
// profile, and a title or language the options leave blank).
bool options_read_document_metadata(const Engine& engine);

// A failure of the PDF writer: a profile's refusal of the document or the
// options (its message starts with the profile's name) is a configuration
// fault, the rest stays input/output.
EngineError pdf_writer_error(util::IoError error);

// The title and language an HTML text gives, as above (no option involved);
// parses the text.
using DocumentMetadata = html::StoryMetadata;
DocumentMetadata html_document_metadata(std::string_view html);

}  // namespace qv::engine
