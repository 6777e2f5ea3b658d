#pragma once
// Internal to src/pdfops: an input PDF loaded for stamping or composition and
// the object-model operations both use. Only .cpp files of this folder
// include it.

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pdfops/pdf_copy.h"

namespace qv::pdfops::detail {

// A loaded input. The object model reads from `bytes`, and objects copied
// out of it keep reading its stream data until the output is written, so a
// ComposeDoc lives until the end of the call.
struct ComposeDoc {
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<QPDF> qpdf;
  std::set<QPDFObjGen> known;            // objects of the cross-reference table
  std::vector<QPDFObjectHandle> pages;   // page-tree order
  std::uint64_t decoded = 0;             // decoded stream bytes so far
};

// Reads the whole file into memory and loads it; every failure is a compose
// error. The page list is walked with a visited set and caps.
ComposeResult<std::unique_ptr<ComposeDoc>> load_compose_document(const std::string& path);

// The object a reference stands for; a reference to a missing object is a
// compose error.
ComposeResult<QPDFObjectHandle> deref_pdf_object(const ComposeDoc& doc, QPDFObjectHandle object);
bool pdf_name_matches(const ComposeDoc& doc, QPDFObjectHandle object, std::string_view name);

// The entry of a page or of the nearest ancestor that holds it, walking
// /Parent at most 128 levels (a loop ends the walk). Null when none has it.
QPDFObjectHandle inherited_entry(QPDFObjectHandle page, const std::string& key);

// The page's CropBox, else its MediaBox (own or inherited, arrays given
// directly), else [0 0 612 792].
QPDFObjectHandle compose_page_box(QPDFObjectHandle page);
// The page's resources (own or inherited): a copy of a dictionary, the object
// a reference names, or an empty dictionary.
QPDFObjectHandle compose_page_resources(const ComposeDoc& doc, QPDFObjectHandle page);

// The decoded data of all content streams of a page joined by line feeds,
// within the decoding caps. A filter that cannot be undone is an error.
ComposeResult<std::string> page_content(ComposeDoc& doc, QPDFObjectHandle page);

// A Form XObject made in `doc` from the page's box, resources and content.
QPDFObjectHandle page_form_xobject(ComposeDoc& doc, QPDFObjectHandle page, const std::string& content);

// The page object at a position of the page list; it must be a dictionary.
ComposeResult<QPDFObjectHandle> page_dictionary(const ComposeDoc& doc, std::size_t index);

// Writes the document with compressed streams, no object streams and a
// deterministic /ID to `out_path` through engine::AtomicFile (a failed write
// leaves the target as it was). Failures are EngineError::Io.
// `force_version` replaces the header version.
ComposeResult<util::Ok> save_pdf(QPDF& qpdf, const std::string& out_path,
                                 const std::optional<std::string>& force_version);

}  // namespace qv::pdfops::detail
