/*
 * Completes the PDF options for one document and turns writer failures into engine errors. The
 * options start as a copy of the engine's own. Under a profile, blank entries are cleared first,
 * then missing ones are filled from the document, and only then are the profile's demands for a
 * title and language checked, so that order matters. Decoration fonts are checked before any of
 * this, which spares a parse when the engine's settings alone already rule the profile out.
 */
#include "engine/document_options.h"

#include <string>

#include "diag/perf.h"
#include "engine/engine.h"
#include "font/font_registry.h"
#include "html/dom/dom.h"
#include "pdf/fonts.h"
#include "util/utf8.h"

namespace qv::engine {
namespace {

// What a profile needs and the options lack is a configuration fault, not
// an input/output one.
EngineError refusal(std::string message) { return EngineError::invalid_config(std::move(message)); }

// A title or language of white space alone says nothing: it counts as unset.
bool blank(const std::optional<std::string>& text) {
  // An absent text gives false here, so callers that also care about absence must test for it
  // themselves.
  return text && util::trim_unicode_white_space(*text).empty();
}

// PDF/A level A asks for the document's language (the catalog's /Lang).
bool requires_language(pdf::PdfProfile p) {
  // Level A is tested by name, one enumerator per PDF/A part, so a further level A profile would
  // have to be added here.
  return p == pdf::PdfProfile::Pdfa1a || p == pdf::PdfProfile::Pdfa2a || p == pdf::PdfProfile::Pdfa3a;
}

// Presence decides, not content: a slot holding an empty string still counts as drawing, and its
// font is then required.
bool band_draws(const TextBand& band) { return band.first || band.each || band.last; }

// The name goes through the canonical form before the lookup, so an alias is judged by the face it
// resolves to. Without a registry nothing counts as registered.
bool registered(const font::FontRegistry* registry, std::string_view name) {
  return registry != nullptr && registry->get(pdf::canonical_font_name(registry, name)) != nullptr;
}

// Reports the first fault only, in the order header, footer, watermark. Without a profile that
// embeds fonts, it accepts any name.
std::optional<EngineError> check_decoration_fonts(const Engine& engine, pdf::PdfProfile profile) {
  if (!pdf::requires_embedded_fonts(profile)) return std::nullopt;
  const font::FontRegistry* registry = engine.font_registry().get();
  const auto unregistered = [&](std::string_view what, std::string_view name, std::string_view option) {
    return refusal(std::string(pdf::profile_name(profile)) + " requires embedded fonts; the " + std::string(what) +
                   " font '" + std::string(name) + "' is not registered. set " + std::string(option) +
                   " to a registered font.");
  };
  if (const auto& h = engine.header(); h && band_draws(*h) && !registered(registry, h->font_name)) {
    return unregistered("header", h->font_name, "header_font_name");
  }
  if (const auto& f = engine.footer(); f && band_draws(*f) && !registered(registry, f->font_name)) {
    return unregistered("footer", f->font_name, "footer_font_name");
  }
  // Only a text watermark with a non-empty value needs a font; other kinds and an empty text pass
  // whatever font name they carry.
  if (const auto& w = engine.watermark();
      w && w->kind == WatermarkKind::Text && !w->value.empty() && !registered(registry, w->font_name)) {
    return unregistered("watermark", w->font_name, "watermark_font_name (or the WatermarkSpec's font_name)");
  }
  return std::nullopt;
}

}  // namespace

EngineError pdf_writer_error(util::IoError error) {
  if (error.kind == util::IoErrorKind::InvalidInput) {
    // The writer's profile refusals name their profile first ("pdfa1b
    // forbids transparency; ...").
    for (std::uint8_t code = 1; code < pdf::kProfileCount; ++code) {
      // Starting at 1 leaves out the name of code 0, so a message is matched against the remaining
      // profiles only.
      const std::string_view name = pdf::profile_name(static_cast<pdf::PdfProfile>(code));
      // The space after the name keeps one name from matching the start of a longer word: "pdfa1b
      // forbids" matches pdfa1b because character 6 is a space. The size test comes first so that
      // this index is within the message.
      if (error.message.size() > name.size() && error.message.starts_with(name) && error.message[name.size()] == ' ') {
        return EngineError::invalid_config(std::move(error.message));
      }
    }
  }
  return EngineError::io(std::move(error));
}

// Must agree with the conditions under which document_pdf_options looks for metadata: a caller
// that trusts a false answer here skips supplying what that function would then parse for itself.
bool options_read_document_metadata(const Engine& engine) {
  const pdf::PdfOptions& options = engine.pdf_options();
  const auto unset = [](const std::optional<std::string>& text) { return !text || blank(text); };
  return options.pdf_profile != pdf::PdfProfile::None && (unset(options.document_title) || unset(options.document_lang));
}

DocumentMetadata html_document_metadata(std::string_view html) {
  return html::document_metadata(html::Dom::parse(html));
}

util::Result<pdf::PdfOptions, EngineError> document_pdf_options(const Engine& engine, std::string_view html,
                                                                const html::StoryMetadata* story) {
  pdf::PdfOptions options = engine.pdf_options();
  const pdf::PdfProfile profile = options.pdf_profile;
  if (auto err = check_decoration_fonts(engine, profile)) return util::unexpected(std::move(*err));
  // Plain output (no profile) stays as the options make it: callers of it
  // may rely on its bytes.
  if (profile != pdf::PdfProfile::None) {
    // Clearing a blank entry lets the steps below test presence alone, both for filling from the
    // document and for refusing.
    if (blank(options.document_title)) options.document_title.reset();
    if (blank(options.document_lang)) options.document_lang.reset();
  }
  if (profile != pdf::PdfProfile::None && (!options.document_title || !options.document_lang)) {
    DocumentMetadata found;
    if (story != nullptr) {
      // The story is const and belongs to the caller, so its values are copied before being moved
      // out of `found`.
      found = *story;
    } else {
      // A parse of its own, timed so that traces show it.
      const diag::Stopwatch timer;
      found = html_document_metadata(html);
      if (engine.perf_log()) engine.perf_log().perf_span("engine.metadata.parse_html", 0, timer.elapsed_ms());
    }
    // Each entry is filled on its own: with a title set and no language, the document's title is
    // ignored and its language is taken.
    if (!options.document_title) options.document_title = std::move(found.title);
    if (!options.document_lang) options.document_lang = std::move(found.lang);
  }
  if (pdf::claims_accessibility(profile)) {
    const std::string name(pdf::profile_name(profile));
    if (!options.document_title) {
      return util::unexpected(refusal(name + " requires a document title; set document_title or give the document a "
                                             "<title>."));
    }
  }
  // The language is demanded by more profiles than the title: pdfa2a without a title passes the
  // check above but is refused here when no language was found.
  if ((pdf::claims_accessibility(profile) || requires_language(profile)) && !options.document_lang) {
    return util::unexpected(refusal(std::string(pdf::profile_name(profile)) +
                                    " requires a document language; set document_lang or give the "
                                    "document's <html> element a lang attribute."));
  }
  return options;
}

}  // namespace qv::engine
