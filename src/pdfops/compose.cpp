#include "pdfops/compose.h"

#include <set>
#include <new>
#include <stdexcept>

#include "pdfops/detail/compose_doc.h"
#include "util/utf8.h"

namespace qv::pdfops {

namespace {

using detail::ComposeDoc;

struct TemplateDoc {
  std::unique_ptr<ComposeDoc> doc;
  std::set<QPDFObjGen> page_ids;
  // Each page of this template that the plan uses -> the first composed
  // page made from it; carried link destinations are pointed there.
  std::map<QPDFObjGen, QPDFObjectHandle> first_composed;
  // Page index -> its form in the output, made when first used.
  std::map<std::uint64_t, QPDFObjectHandle> forms;
};

// The form in `out` of page `index` of `doc`, made on first use.
ComposeResult<QPDFObjectHandle> form_of(QPDF& out, std::map<std::uint64_t, QPDFObjectHandle>& forms,
                                        std::uint64_t index, ComposeDoc& doc, QPDFObjectHandle page) {
  if (auto it = forms.find(index); it != forms.end()) return it->second;
  auto content = detail::page_content(doc, page);
  if (!content) return util::unexpected(content.error());
  QPDFObjectHandle form = out.copyForeignObject(detail::page_form_xobject(doc, page, *content));
  forms.emplace(index, form);
  return form;
}

// The page that a destination array names, when it is a page of `t`.
std::optional<QPDFObjGen> destination_page(const TemplateDoc& t, QPDFObjectHandle dest) {
  auto resolved = detail::deref_pdf_object(*t.doc, dest);
  if (!resolved || !resolved->isArray() || resolved->getArrayNItems() < 1) return std::nullopt;
  QPDFObjectHandle target = resolved->getArrayItem(0);
  if (!target.isIndirect() || !t.page_ids.contains(target.getObjGen())) return std::nullopt;
  return target.getObjGen();
}

// Points a carried destination array at its composed page, or tells the
// caller to drop it when no composed page comes from the page it named.
bool retarget(const TemplateDoc& t, std::optional<QPDFObjGen> page, QPDFObjectHandle array) {
  auto it = t.first_composed.find(*page);
  if (it == t.first_composed.end()) return false;
  array.setArrayItem(0, it->second);
  return true;
}

// The template page's Link (and with CarryWidgets Widget) annotations,
// copied shallowly into `out` with /P set to the new page.
ComposeResult<std::optional<QPDFObjectHandle>> copy_page_annotations(QPDF& out, TemplateDoc& t,
                                                                      QPDFObjectHandle page,
                                                                      QPDFObjectHandle new_page,
                                                                      AnnotationMode mode) {
  ComposeDoc& doc = *t.doc;
  if (mode == AnnotationMode::None || !page.hasKey("/Annots")) return std::optional<QPDFObjectHandle>();
  auto annots = detail::deref_pdf_object(doc, page.getKey("/Annots"));
  if (!annots) return util::unexpected(annots.error());
  if (!annots->isArray()) return std::optional<QPDFObjectHandle>();
  std::vector<QPDFObjectHandle> carried;
  for (QPDFObjectHandle item : annots->getArrayAsVector()) {
    auto annot = detail::deref_pdf_object(doc, item);
    if (!annot) return util::unexpected(annot.error());
    QPDFObjectHandle copy;
    if (annot->isDictionary()) {
      copy = annot->shallowCopy();
    } else if (annot->isStream()) {
      copy = annot->getDict().shallowCopy();
    } else {
      continue;
    }
    if (!copy.hasKey("/Subtype")) continue;
    const QPDFObjectHandle subtype = copy.getKey("/Subtype");
    const bool keep = detail::pdf_name_matches(doc, subtype, "Link") ||
                      (mode == AnnotationMode::CarryWidgets && detail::pdf_name_matches(doc, subtype, "Widget"));
    if (!keep) continue;
    // Destinations naming loaded template pages are carried as own arrays
    // and fixed up after the copy: the old pages are not in the output.
    copy.removeKey("/P");
    std::optional<QPDFObjGen> dest_page;
    std::optional<QPDFObjGen> action_page;
    if (copy.hasKey("/Dest")) {
      dest_page = destination_page(t, copy.getKey("/Dest"));
      if (dest_page) copy.replaceKey("/Dest", copy.getKey("/Dest").shallowCopy());
    }
    if (copy.hasKey("/A")) {
      QPDFObjectHandle action = copy.getKey("/A");
      if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo")) {
        action_page = destination_page(t, action.getKey("/D"));
        if (action_page) {
          QPDFObjectHandle own = action.shallowCopy();
          own.replaceKey("/D", action.getKey("/D").shallowCopy());
          copy.replaceKey("/A", own);
        }
      }
    }
    QPDFObjectHandle result = out.copyForeignObject(doc.qpdf->makeIndirectObject(copy));
    result.replaceKey("/P", new_page);
    if (dest_page && !retarget(t, dest_page, result.getKey("/Dest"))) result.removeKey("/Dest");
    if (action_page && !retarget(t, action_page, result.getKey("/A").getKey("/D"))) result.removeKey("/A");
    carried.push_back(result);
  }
  if (carried.empty()) return std::optional<QPDFObjectHandle>();
  return std::optional<QPDFObjectHandle>(QPDFObjectHandle::newArray(carried));
}

engine::EngineError config_error(std::string text) { return engine::EngineError::invalid_config(std::move(text)); }

ComposeResult<std::uint64_t> build(QPDF& out, std::map<std::string, TemplateDoc>& templates, ComposeDoc& overlay,
                                   const std::vector<ComposePlanItem>& plan, AnnotationMode mode,
                                   const std::string& out_path) {
  QPDFObjectHandle pages_node = out.makeIndirectObject(QPDFObjectHandle::newDictionary());
  std::vector<QPDFObjectHandle> pages;
  pages.reserve(plan.size());
  std::map<std::uint64_t, QPDFObjectHandle> overlay_forms;
  for (const ComposePlanItem& item : plan) {
    pages.push_back(out.makeIndirectObject(QPDFObjectHandle::newDictionary()));
    TemplateDoc& t = templates.at(item.template_id);
    t.first_composed.try_emplace(t.doc->pages[item.template_page].getObjGen(), pages.back());
  }
  for (std::size_t k = 0; k < plan.size(); ++k) {
    const ComposePlanItem& item = plan[k];
    const std::string n = std::to_string(k + 1);
    TemplateDoc& t = templates.at(item.template_id);
    auto tpl_page = detail::page_dictionary(*t.doc, item.template_page);
    if (!tpl_page) return util::unexpected(tpl_page.error());
    auto ovl_page = detail::page_dictionary(overlay, item.overlay_page);
    if (!ovl_page) return util::unexpected(ovl_page.error());
    // A page used by several plan items is one form, referenced by each.
    auto tpl_form = form_of(out, t.forms, item.template_page, *t.doc, *tpl_page);
    if (!tpl_form) return util::unexpected(tpl_form.error());
    auto ovl_form = form_of(out, overlay_forms, item.overlay_page, overlay, *ovl_page);
    if (!ovl_form) return util::unexpected(ovl_form.error());
    QPDFObjectHandle content = QPDFObjectHandle::newStream(
        &out, "q 1 0 0 1 0 0 cm /QV_TPL_" + n + " Do Q\nq 1 0 0 1 " + format_pdf_number(item.dx) + " " +
                  format_pdf_number(item.dy) + " cm /QV_OVL_" + n + " Do Q\n");

    QPDFObjectHandle page = pages[k];
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/Parent", pages_node);
    page.replaceKey("/Contents", content);
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/QV_TPL_" + n, *tpl_form);
    xobjects.replaceKey("/QV_OVL_" + n, *ovl_form);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    page.replaceKey("/Resources", resources);
    // The template form's box is the template page's, already in `out`.
    page.replaceKey("/MediaBox", tpl_form->getDict().getKey("/BBox").shallowCopy());
    // A rotated template page (rotated itself or through its page tree)
    // stays rotated.
    QPDFObjectHandle rotate = detail::inherited_entry(*tpl_page, "/Rotate");
    if (rotate.isInteger()) {
      const long long r = rotate.getIntValue();
      if (r % 90 == 0 && r % 360 != 0) page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(r));
    }
    auto annots = copy_page_annotations(out, t, *tpl_page, page, mode);
    if (!annots) return util::unexpected(annots.error());
    if (*annots) page.replaceKey("/Annots", **annots);
  }
  pages_node.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
  pages_node.replaceKey("/Kids", QPDFObjectHandle::newArray(pages));
  pages_node.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(plan.size())));
  QPDFObjectHandle catalog = QPDFObjectHandle::newDictionary();
  catalog.replaceKey("/Type", QPDFObjectHandle::newName("/Catalog"));
  catalog.replaceKey("/Pages", pages_node);
  out.getTrailer().replaceKey("/Root", out.makeIndirectObject(catalog));
  auto saved = detail::save_pdf(out, out_path, std::string("1.7"));
  if (!saved) return util::unexpected(saved.error());
  return static_cast<std::uint64_t>(plan.size());
}

}  // namespace

ComposeResult<util::Ok> index_template_catalog(TemplateIndex& index, const TemplateCatalogItem& item) {
  if (util::trim_unicode_white_space(item.template_id).empty()) {
    return util::unexpected(config_error("template_id cannot be empty"));
  }
  if (index.contains(item.template_id)) {
    return util::unexpected(config_error("duplicate template_id in catalog: " + item.template_id));
  }
  index.emplace(item.template_id, item);
  return util::Ok{};
}

ComposeResult<std::uint64_t> compose_pdf(const TemplateIndex& index, const std::string& overlay_path,
                                         const std::string& out_path, const std::vector<ComposePlanItem>& plan,
                                         AnnotationMode mode) {
  if (plan.empty()) return util::unexpected(config_error("compose plan cannot be empty"));
  if (index.empty()) return util::unexpected(config_error("template catalog cannot be empty"));
  std::map<std::string, TemplateDoc> templates;
  for (const auto& [id, item] : index) {
    auto check = check_pdf_for_compose(item.pdf_path, "template");
    if (!check) return util::unexpected(check.error());
    auto doc = detail::load_compose_document(item.pdf_path);
    if (!doc) return util::unexpected(doc.error());
    TemplateDoc t;
    t.doc = std::move(*doc);
    for (const QPDFObjectHandle& p : t.doc->pages) t.page_ids.insert(p.getObjGen());
    templates.emplace(id, std::move(t));
  }
  auto check = check_pdf_for_compose(overlay_path, "overlay");
  if (!check) return util::unexpected(check.error());
  auto overlay = detail::load_compose_document(overlay_path);
  if (!overlay) return util::unexpected(overlay.error());
  const std::uint64_t o_count = (*overlay)->pages.size();
  for (std::size_t k = 0; k < plan.size(); ++k) {
    const ComposePlanItem& item = plan[k];
    const std::string pos = "plan item " + std::to_string(k);
    auto it = templates.find(item.template_id);
    if (it == templates.end()) {
      return util::unexpected(config_error(pos + " references unknown template_id: " + item.template_id));
    }
    const std::uint64_t p_count = it->second.doc->pages.size();
    if (item.template_page >= p_count) {
      return util::unexpected(config_error(pos + " template_page out of range: " + std::to_string(item.template_page) +
                                           " (allowed 0.." + std::to_string(p_count - 1) + ")"));
    }
    if (item.overlay_page >= o_count) {
      return util::unexpected(config_error(pos + " overlay_page out of range: " + std::to_string(item.overlay_page) +
                                           " (allowed 0.." + std::to_string(o_count - 1) + ")"));
    }
    if (auto bad = check_finite_offsets(item.dx, item.dy)) return util::unexpected(*bad);
  }
  try {
    QPDF out;
    out.emptyPDF();
    return build(out, templates, **overlay, plan, mode, out_path);
  } catch (const std::bad_alloc&) {
    throw;  // out of memory is reported as such, not as a file's fault
  } catch (const std::exception& e) {
    return util::unexpected(compose_error(e.what()));
  }
}

}  // namespace qv::pdfops
