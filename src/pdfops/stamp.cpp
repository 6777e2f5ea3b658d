#include "pdfops/stamp.h"

#include <algorithm>
#include <map>
#include <new>
#include <set>
#include <stdexcept>

#include <pugixml.hpp>

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_QPDFTokenizer.hh>
#include <qpdf/QPDFTokenizer.hh>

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

// Appends content streams to the page, keeping what it drew before.
void add_page_contents(QPDFObjectHandle page, const std::vector<QPDFObjectHandle>& streams) {
  QPDFObjectHandle old = page.getKey("/Contents");
  std::vector<QPDFObjectHandle> items;
  if (old.isArray()) {
    // A referenced array may be shared: the page gets its own.
    items = old.getArrayAsVector();
  } else if (old.isStream()) {
    items.push_back(old);
  }
  items.insert(items.end(), streams.begin(), streams.end());
  page.replaceKey("/Contents", items.size() == 1 ? items.front() : QPDFObjectHandle::newArray(items));
}

// A stamped template page: its own resources and XObject dictionary, and
// the streams that draw its stamps, in pair order.
struct PageEdit {
  QPDFObjectHandle page;
  QPDFObjectHandle resources;
  QPDFObjectHandle xobjects;
  std::vector<QPDFObjectHandle> streams;
};

// A tagged file accounts for every mark: the stamp is drawn as an artifact.
bool is_tagged(QPDF& qpdf) {
  QPDFObjectHandle root = qpdf.getRoot();
  if (!root.isDictionary()) return false;
  if (root.hasKey("/StructTreeRoot")) return true;
  QPDFObjectHandle mark = root.getKey("/MarkInfo");
  return mark.isDictionary() && mark.getKey("/Marked").isBool() && mark.getKey("/Marked").getBoolValue();
}

// Drops the marked content of a stamp's stream (tags, content ids, spans,
// nested artifacts): inside the artifact it is drawn as, none of it belongs
// to the template's structure. Optional content stays, as it decides what
// is shown. An EMC without an open sequence is kept as it was.
class MarkedContentStripper final : public QPDFObjectHandle::TokenFilter {
 public:
  void handleToken(QPDFTokenizer::Token const& token) override {
    if (token.getType() != QPDFTokenizer::tt_word) {
      pending_.push_back(token);
      return;
    }
    const std::string& op = token.getValue();
    if (op == "BDC" || op == "BMC") {
      bool keep = false;
      for (const QPDFTokenizer::Token& t : pending_) {
        if (t.getType() == QPDFTokenizer::tt_name) {
          keep = t.getValue() == "/OC";
          break;
        }
      }
      open_.push_back(keep);
      finish_operator(token, keep);
      return;
    }
    if (op == "EMC") {
      bool keep = true;
      if (!open_.empty()) {
        keep = open_.back();
        open_.pop_back();
      }
      finish_operator(token, keep);
      return;
    }
    finish_operator(token, true);
  }
  void handleEOF() override {
    for (const QPDFTokenizer::Token& t : pending_) writeToken(t);
    pending_.clear();
  }

 private:
  void finish_operator(QPDFTokenizer::Token const& token, bool keep) {
    if (keep) {
      for (const QPDFTokenizer::Token& t : pending_) writeToken(t);
      writeToken(token);
    } else {
      write(" ");
    }
    pending_.clear();
  }

  std::vector<QPDFTokenizer::Token> pending_;
  std::vector<bool> open_;
};

std::string strip_marked_content(const std::string& content) {
  MarkedContentStripper stripper;
  Pl_Buffer out("stamp content");
  Pl_QPDFTokenizer tokenizer("stamp content", &stripper, &out);
  tokenizer.writeString(content);
  tokenizer.finish();
  std::shared_ptr<Buffer> data = out.getBufferSharedPointer();
  if (!data) return {};
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

// The forms a stamp's form draws (through its resources, patterns and
// Type 3 fonts left aside): their marked content stripped too, and no
// claim to a place in a structure tree. Each form once, within a cap.
void strip_nested_forms(QPDFObjectHandle resources, std::set<QPDFObjGen>& seen, unsigned depth) {
  constexpr unsigned kMaxDepth = 32;
  constexpr std::size_t kMaxForms = 10000;
  if (depth > kMaxDepth || !resources.isDictionary()) return;
  QPDFObjectHandle xobjects = resources.getKey("/XObject");
  if (!xobjects.isDictionary()) return;
  for (auto& [name, x] : xobjects.getDictAsMap()) {
    if (!x.isStream() || seen.size() >= kMaxForms) continue;
    if (x.isIndirect() && !seen.insert(x.getObjGen()).second) continue;
    QPDFObjectHandle dict = x.getDict();
    if (!dict.getKey("/Subtype").isNameAndEquals("/Form")) continue;
    std::shared_ptr<Buffer> data = x.getStreamData(qpdf_dl_generalized);
    const std::string content(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    x.replaceStreamData(strip_marked_content(content), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    dict.removeKey("/StructParents");
    dict.removeKey("/StructParent");
    strip_nested_forms(dict.getKey("/Resources"), seen, depth + 1);
  }
}

// What the overlay pages draw that some claims do not allow: transparency
// and fonts whose program is not embedded. Resources are walked through
// forms, patterns and Type 3 fonts, each object once, within a cap.
struct OverlayFacts {
  bool transparency = false;
  bool unembedded_font = false;
  // A font whose codes no reader can map to Unicode.
  bool unmapped_font = false;
};

class OverlayAudit {
 public:
  explicit OverlayAudit(OverlayFacts& facts) : facts_(facts) {}

  void page(QPDFObjectHandle page) {
    if (is_transparency_group(page.getKey("/Group"))) facts_.transparency = true;
    resources(detail::inherited_entry(page, "/Resources"));
  }

 private:
  static constexpr std::size_t kMaxObjects = 200000;

  static bool is_transparency_group(QPDFObjectHandle group) {
    return group.isDictionary() && group.getKey("/S").isNameAndEquals("/Transparency");
  }

  // False once the object was seen or the cap is reached.
  bool first_visit(QPDFObjectHandle o) {
    if (++visited_ > kMaxObjects) return false;
    return !o.isIndirect() || seen_.insert(o.getObjGen()).second;
  }

  void resources(QPDFObjectHandle res) {
    if (!res.isDictionary() || !first_visit(res)) return;
    for (auto& [name, gs] : dict_items(res.getKey("/ExtGState"))) extgstate(gs);
    for (auto& [name, x] : dict_items(res.getKey("/XObject"))) xobject(x);
    for (auto& [name, pat] : dict_items(res.getKey("/Pattern"))) {
      if (!first_visit(pat)) continue;
      QPDFObjectHandle dict = pat.isStream() ? pat.getDict() : pat;
      if (!dict.isDictionary()) continue;
      extgstate(dict.getKey("/ExtGState"));
      resources(dict.getKey("/Resources"));
    }
    for (auto& [name, f] : dict_items(res.getKey("/Font"))) font(f);
  }

  static std::map<std::string, QPDFObjectHandle> dict_items(QPDFObjectHandle d) {
    if (!d.isDictionary()) return {};
    return d.getDictAsMap();
  }

  void extgstate(QPDFObjectHandle gs) {
    if (!gs.isDictionary()) return;
    QPDFObjectHandle smask = gs.getKey("/SMask");
    if (!smask.isNull() && !smask.isNameAndEquals("/None")) facts_.transparency = true;
    for (const char* key : {"/CA", "/ca"}) {
      QPDFObjectHandle a = gs.getKey(key);
      if (a.isNumber() && a.getNumericValue() < 1.0) facts_.transparency = true;
    }
    QPDFObjectHandle bm = gs.getKey("/BM");
    if (bm.isArray() && bm.getArrayNItems() > 0) bm = bm.getArrayItem(0);
    if (bm.isName() && !bm.isNameAndEquals("/Normal") && !bm.isNameAndEquals("/Compatible")) {
      facts_.transparency = true;
    }
  }

  void xobject(QPDFObjectHandle x) {
    if (!x.isStream() || !first_visit(x)) return;
    QPDFObjectHandle dict = x.getDict();
    if (dict.getKey("/Subtype").isNameAndEquals("/Image")) {
      QPDFObjectHandle smask = dict.getKey("/SMask");
      QPDFObjectHandle in_data = dict.getKey("/SMaskInData");
      if (smask.isStream() || (in_data.isInteger() && in_data.getIntValue() != 0)) facts_.transparency = true;
      return;
    }
    if (is_transparency_group(dict.getKey("/Group"))) facts_.transparency = true;
    resources(dict.getKey("/Resources"));
  }

  static bool has_program(QPDFObjectHandle descriptor) {
    if (!descriptor.isDictionary()) return false;
    for (const char* key : {"/FontFile", "/FontFile2", "/FontFile3"}) {
      if (descriptor.getKey(key).isStream()) return true;
    }
    return false;
  }

  // A ToUnicode map, a standard encoding of a simple font, or a CID font
  // of one of the standard Adobe character collections.
  static bool maps_to_unicode(QPDFObjectHandle f) {
    if (f.getKey("/ToUnicode").isStream()) return true;
    QPDFObjectHandle subtype = f.getKey("/Subtype");
    if (subtype.isNameAndEquals("/Type3")) return false;
    QPDFObjectHandle encoding = f.getKey("/Encoding");
    if (subtype.isNameAndEquals("/Type0")) {
      QPDFObjectHandle kids = f.getKey("/DescendantFonts");
      if (!kids.isArray() || kids.getArrayNItems() == 0) return false;
      QPDFObjectHandle info = kids.getArrayItem(0).getKey("/CIDSystemInfo");
      if (!info.isDictionary() || !encoding.isName()) return false;
      QPDFObjectHandle registry = info.getKey("/Registry");
      QPDFObjectHandle ordering = info.getKey("/Ordering");
      if (!registry.isString() || registry.getUTF8Value() != "Adobe" || !ordering.isString()) return false;
      const std::string o = ordering.getUTF8Value();
      return o == "GB1" || o == "CNS1" || o == "Japan1" || o == "Korea1";
    }
    if (encoding.isName()) {
      return encoding.isNameAndEquals("/WinAnsiEncoding") || encoding.isNameAndEquals("/MacRomanEncoding") ||
             encoding.isNameAndEquals("/MacExpertEncoding") || encoding.isNameAndEquals("/StandardEncoding");
    }
    if (encoding.isDictionary()) return true;
    // No encoding: a Type 1 font's own standard one; a TrueType font's
    // built-in codes name no character.
    return !subtype.isNameAndEquals("/TrueType");
  }

  void font(QPDFObjectHandle f) {
    if (!f.isDictionary() || !first_visit(f)) return;
    if (!maps_to_unicode(f)) facts_.unmapped_font = true;
    QPDFObjectHandle subtype = f.getKey("/Subtype");
    if (subtype.isNameAndEquals("/Type3")) {
      resources(f.getKey("/Resources"));
      return;
    }
    QPDFObjectHandle descriptor = f.getKey("/FontDescriptor");
    if (subtype.isNameAndEquals("/Type0")) {
      QPDFObjectHandle kids = f.getKey("/DescendantFonts");
      descriptor = kids.isArray() && kids.getArrayNItems() > 0 ? kids.getArrayItem(0).getKey("/FontDescriptor")
                                                               : QPDFObjectHandle::newNull();
    }
    if (!has_program(descriptor)) facts_.unembedded_font = true;
  }

  OverlayFacts& facts_;
  std::set<QPDFObjGen> seen_;
  std::size_t visited_ = 0;
};

bool claim_needs_embedded_fonts(std::string_view claim) { return claim != "tagged"; }
bool claim_forbids_transparency(std::string_view claim) { return claim == "pdfa1a" || claim == "pdfa1b"; }
// The claims under which every shown code maps to Unicode: the a and u
// levels of PDF/A-1 to 3, PDF/A-4, and the accessibility claims.
bool claim_needs_unicode(std::string_view claim) {
  if (claim.starts_with("pdfua") || claim.starts_with("wtpdf") || claim.starts_with("pdfa4")) return true;
  return claim.size() == 6 && claim.starts_with("pdfa") && (claim.back() == 'a' || claim.back() == 'u');
}

// The XMP prefixes (attributes and elements) that state a claim.
std::vector<std::string_view> claim_prefixes(std::string_view claim) {
  if (claim.starts_with("pdfa")) return {"pdfaid:"};
  if (claim.starts_with("pdfua")) return {"pdfuaid:"};
  if (claim == "pdfx4") return {"pdfxid:"};
  if (claim == "pdfvt1") return {"pdfxid:", "pdfvtid:"};
  if (claim.starts_with("wtpdf")) return {"pdfd:"};
  return {};
}

void strip_prefixes(pugi::xml_node node, const std::set<std::string_view>& prefixes, unsigned depth) {
  if (depth > 256) return;
  const auto claimed = [&](std::string_view name) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return name.starts_with(p); });
  };
  for (pugi::xml_attribute a = node.first_attribute(); a;) {
    pugi::xml_attribute next = a.next_attribute();
    if (claimed(a.name())) node.remove_attribute(a);
    a = next;
  }
  for (pugi::xml_node child = node.first_child(); child;) {
    pugi::xml_node next = child.next_sibling();
    if (child.type() == pugi::node_element && claimed(child.name())) {
      node.remove_child(child);
    } else {
      strip_prefixes(child, prefixes, depth + 1);
    }
    child = next;
  }
}

struct StringWriter final : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// Takes the removed claims out of the catalog's XMP (and the PDF/X version
// out of the information dictionary). XMP that cannot be read is dropped:
// it would otherwise go on claiming.
void remove_claims(ComposeDoc& doc, const std::vector<RemovedClaim>& removed) {
  std::set<std::string_view> prefixes;
  bool pdfx = false;
  for (const RemovedClaim& r : removed) {
    for (std::string_view p : claim_prefixes(r.claim)) prefixes.insert(p);
    pdfx = pdfx || r.claim == "pdfx4" || r.claim == "pdfvt1";
  }
  QPDFObjectHandle root = doc.qpdf->getRoot();
  QPDFObjectHandle metadata = root.getKey("/Metadata");
  if (metadata.isStream()) {
    std::string xmp;
    bool readable = true;
    try {
      std::shared_ptr<Buffer> data = metadata.getStreamData(qpdf_dl_generalized);
      xmp.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      readable = false;
    }
    pugi::xml_document xml;
    readable = readable && xml.load_buffer(xmp.data(), xmp.size(), pugi::parse_full, pugi::encoding_utf8);
    if (readable) {
      strip_prefixes(xml, prefixes, 0);
      StringWriter w;
      xml.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
      metadata.replaceStreamData(w.out, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    } else {
      root.removeKey("/Metadata");
    }
  }
  QPDFObjectHandle info = doc.qpdf->getTrailer().getKey("/Info");
  if (pdfx && info.isDictionary()) info.removeKey("/GTS_PDFXVersion");
}

// The claims of the template that the overlay pages in use would break.
std::vector<RemovedClaim> broken_claims(ComposeDoc& ovl, const std::vector<std::string>& claims,
                                        const std::vector<StampPair>& pairs) {
  if (claims.empty()) return {};
  OverlayFacts facts;
  OverlayAudit audit(facts);
  std::set<std::uint64_t> used;
  for (const StampPair& p : pairs) {
    if (!used.insert(p.overlay_page).second) continue;
    auto page = detail::page_dictionary(ovl, p.overlay_page);
    if (page) audit.page(*page);
  }
  std::vector<RemovedClaim> out;
  for (const std::string& c : claims) {
    if (facts.unembedded_font && claim_needs_embedded_fonts(c)) {
      out.push_back({c, "the overlay uses a font whose program is not embedded, which " + c + " forbids"});
    } else if (facts.unmapped_font && claim_needs_unicode(c)) {
      out.push_back({c, "the overlay uses a font whose codes have no Unicode mapping, which " + c + " forbids"});
    } else if (facts.transparency && claim_forbids_transparency(c)) {
      out.push_back({c, "the overlay uses transparency, which " + c + " forbids"});
    }
  }
  return out;
}

ComposeResult<StampResult> stamp_loaded(ComposeDoc& tpl, ComposeDoc& ovl, std::uint64_t t_count,
                                          std::uint64_t o_count,
                                          const std::optional<std::vector<StampPair>>& page_map, float dx,
                                          float dy, const std::string& out_path,
                                          const std::vector<std::string>& claims) {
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
  const bool artifact = is_tagged(*tpl.qpdf);
  StampResult result;
  result.pages_written = pairs.size();
  result.removed_claims = broken_claims(ovl, claims, pairs);
  // One form per overlay page, however many pairs draw it.
  std::map<std::uint64_t, QPDFObjectHandle> forms;
  std::set<QPDFObjGen> stripped;  // nested forms already stripped
  // Numbers go up by one per pair; a name the page already holds (a file
  // stamped before) is skipped so that its earlier stamp keeps drawing.
  std::uint64_t next = 1;
  std::map<std::uint64_t, PageEdit> edits;
  for (const StampPair& pair : pairs) {
    auto found = forms.find(pair.overlay_page);
    if (found == forms.end()) {
      auto ovl_page = detail::page_dictionary(ovl, pair.overlay_page);
      if (!ovl_page) return util::unexpected(ovl_page.error());
      auto content = detail::page_content(ovl, *ovl_page);
      if (!content) return util::unexpected(content.error());
      // In a tagged file the stamp is one artifact, with no marks of the
      // overlay's own structure inside it.
      if (artifact) *content = strip_marked_content(*content);
      found = forms.emplace(pair.overlay_page,
                            tpl.qpdf->copyForeignObject(detail::page_form_xobject(ovl, *ovl_page, *content)))
                  .first;
      if (artifact) strip_nested_forms(found->second.getDict().getKey("/Resources"), stripped, 0);
    }
    QPDFObjectHandle form = found->second;

    auto [edit, fresh] = edits.try_emplace(pair.template_page);
    if (fresh) {
      auto tpl_page = detail::page_dictionary(tpl, pair.template_page);
      if (!tpl_page) return util::unexpected(tpl_page.error());
      edit->second.page = *tpl_page;
      edit->second.resources = dictionary_copy(detail::inherited_entry(*tpl_page, "/Resources"));
      edit->second.xobjects = dictionary_copy(edit->second.resources.getKey("/XObject"));
    }
    PageEdit& e = edit->second;
    std::string name;
    do {
      name = "QV_OVL_" + std::to_string(next++);
    } while (e.xobjects.hasKey("/" + name));
    e.xobjects.replaceKey("/" + name, form);
    const std::string draw = "q 1 0 0 1 " + offset + " cm /" + name + " Do Q\n";
    e.streams.push_back(
        QPDFObjectHandle::newStream(tpl.qpdf.get(), artifact ? "/Artifact BMC\n" + draw + "EMC\n" : draw));
  }
  // Each stamped page is changed once, whatever the number of its stamps.
  for (auto& [index, e] : edits) {
    e.resources.replaceKey("/XObject", e.xobjects);
    e.page.replaceKey("/Resources", e.resources);
    add_page_contents(e.page, e.streams);
  }
  if (!result.removed_claims.empty()) remove_claims(tpl, result.removed_claims);
  auto saved = detail::save_pdf(*tpl.qpdf, out_path, std::nullopt);
  if (!saved) return util::unexpected(saved.error());
  return result;
}

}  // namespace

ComposeResult<StampResult> stamp_pdf(const std::string& template_path, const std::string& overlay_path,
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
    return stamp_loaded(**tpl, **ovl, t_check->page_count, o_check->page_count, page_map, dx, dy, out_path,
                        t_check->claims);
  } catch (const std::bad_alloc&) {
    throw;  // out of memory is reported as such, not as a file's fault
  } catch (const std::exception& e) {
    return util::unexpected(compose_error(e.what()));
  }
}

}  // namespace qv::pdfops
