#include "pdfops/stamp.h"

#include <new>
#include <stdexcept>

#include "pdfops/detail/compose_doc.h"

namespace qv::pdfops {

namespace {

using detail::ComposeDoc;

std::string range_message(std::size_t k, std::string_view which, std::uint64_t index, std::uint64_t count) {
  return "page_map item " + std::to_string(k) + " " + std::string(which) + " index out of range: " +
         std::to_string(index) + " (allowed 0.." + std::to_string(count - 1) + ")";
}

// The page's own resources dictionary (given directly or by reference, or
// inherited), copied; anything else gives an empty one.
QPDFObjectHandle dictionary_copy(QPDFObjectHandle value) {
  return value.isDictionary() ? value.shallowCopy() : QPDFObjectHandle::newDictionary();
}

// Appends a content stream to the page, keeping what it drew before.
void add_page_content(QPDF& qpdf, QPDFObjectHandle page, const std::string& text) {
  QPDFObjectHandle stream = QPDFObjectHandle::newStream(&qpdf, text);
  QPDFObjectHandle old = page.getKey("/Contents");
  if (old.isArray()) {
    // A referenced array may be shared: the page gets its own.
    std::vector<QPDFObjectHandle> items = old.getArrayAsVector();
    items.push_back(stream);
    page.replaceKey("/Contents", QPDFObjectHandle::newArray(items));
  } else if (old.isStream()) {
    page.replaceKey("/Contents", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{old, stream}));
  } else {
    page.replaceKey("/Contents", stream);
  }
}

ComposeResult<std::uint64_t> stamp_loaded(ComposeDoc& tpl, ComposeDoc& ovl, std::uint64_t t_count,
                                          std::uint64_t o_count,
                                          const std::optional<std::vector<StampPair>>& page_map, float dx,
                                          float dy, const std::string& out_path) {
  std::vector<StampPair> pairs;
  if (page_map) {
    pairs = *page_map;
  } else {
    if (t_count != o_count) {
      return util::unexpected(engine::EngineError::invalid_config(
          "template/overlay page count mismatch without explicit page map (template=" + std::to_string(t_count) +
          ", overlay=" + std::to_string(o_count) + ")"));
    }
    for (std::uint64_t i = 0; i < t_count; ++i) pairs.push_back({i, i});
  }
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    if (pairs[k].template_page >= t_count) {
      return util::unexpected(
          engine::EngineError::invalid_config(range_message(k, "template", pairs[k].template_page, t_count)));
    }
    if (pairs[k].overlay_page >= o_count) {
      return util::unexpected(
          engine::EngineError::invalid_config(range_message(k, "overlay", pairs[k].overlay_page, o_count)));
    }
  }
  const std::string offset = format_pdf_number(dx) + " " + format_pdf_number(dy);
  // Numbers go up by one per pair; a name the page already holds (a file
  // stamped before) is skipped so that its earlier stamp keeps drawing.
  std::uint64_t next = 1;
  for (const StampPair& pair : pairs) {
    auto ovl_page = detail::page_dictionary(ovl, pair.overlay_page);
    if (!ovl_page) return util::unexpected(ovl_page.error());
    auto content = detail::page_content(ovl, *ovl_page);
    if (!content) return util::unexpected(content.error());
    QPDFObjectHandle form = tpl.qpdf->copyForeignObject(detail::page_form_xobject(ovl, *ovl_page, *content));

    auto tpl_page = detail::page_dictionary(tpl, pair.template_page);
    if (!tpl_page) return util::unexpected(tpl_page.error());
    QPDFObjectHandle resources = dictionary_copy(detail::inherited_entry(*tpl_page, "/Resources"));
    QPDFObjectHandle xobjects = dictionary_copy(resources.getKey("/XObject"));
    std::string name;
    do {
      name = "QV_OVL_" + std::to_string(next++);
    } while (xobjects.hasKey("/" + name));
    xobjects.replaceKey("/" + name, form);
    resources.replaceKey("/XObject", xobjects);
    tpl_page->replaceKey("/Resources", resources);
    add_page_content(*tpl.qpdf, *tpl_page, "q 1 0 0 1 " + offset + " cm /" + name + " Do Q\n");
  }
  auto saved = detail::save_pdf(*tpl.qpdf, out_path, std::nullopt);
  if (!saved) return util::unexpected(saved.error());
  return static_cast<std::uint64_t>(pairs.size());
}

}  // namespace

ComposeResult<std::uint64_t> stamp_pdf(const std::string& template_path, const std::string& overlay_path,
                                       const std::string& out_path,
                                       const std::optional<std::vector<StampPair>>& page_map, float dx, float dy) {
  if (auto bad = check_finite_offsets(dx, dy)) return util::unexpected(*bad);
  auto t_check = check_pdf_for_compose(template_path, "template");
  if (!t_check) return util::unexpected(t_check.error());
  auto o_check = check_pdf_for_compose(overlay_path, "overlay");
  if (!o_check) return util::unexpected(o_check.error());
  auto tpl = detail::load_compose_document(template_path);
  if (!tpl) return util::unexpected(tpl.error());
  auto ovl = detail::load_compose_document(overlay_path);
  if (!ovl) return util::unexpected(ovl.error());
  try {
    return stamp_loaded(**tpl, **ovl, t_check->page_count, o_check->page_count, page_map, dx, dy, out_path);
  } catch (const std::bad_alloc&) {
    throw;  // out of memory is reported as such, not as a file's fault
  } catch (const std::exception& e) {
    return util::unexpected(compose_error(e.what()));
  }
}

}  // namespace qv::pdfops
