#include "pdf/structure.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <utility>
#include <vector>

#include "pdf/objects.h"

namespace qv::pdf {
namespace {

void append_u64(std::string& out, std::uint64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

constexpr std::uint64_t kMinSlotLimit = 1 << 16;

using ColumnKey = std::pair<std::uint32_t, std::uint16_t>;

std::optional<ColumnKey> column_of(const StructElemRecord& r) {
  if (!r.table_id || !r.col_index) return std::nullopt;
  return ColumnKey{*r.table_id, *r.col_index};
}

}  // namespace

Status check_figure_alternates(std::span<const canvas::Page> pages, PdfProfile profile) {
  if (!claims_accessibility(profile)) return util::Ok{};
  return check_page_commands(pages, [profile](const canvas::Command& c, std::size_t n) -> Status {
    if (const auto* t = c.get_if<canvas::cmd::BeginTag>(); t != nullptr && t->role == "Figure" && !t->alt) {
      return util::unexpected(util::IoError{
          util::IoErrorKind::InvalidInput,
          std::string(profile_name(profile)) + " requires alternative text for every figure; a figure on page " +
              std::to_string(n + 1) +
              " has none (an <img> without alt, or an <svg> without aria-label or title). describe it with "
              "alt, aria-label or title, or mark it decorative with alt=\"\"."});
    }
    return util::Ok{};
  });
}

std::string table_header_id(std::uint32_t table_id, std::uint16_t col_index) {
  std::string s = "TH-";
  append_u64(s, table_id);
  s.push_back('-');
  append_u64(s, col_index);
  return s;
}

util::Result<std::optional<std::uint64_t>, util::IoError> write_structure_tree(PdfWriter& w) {
  const std::vector<StructElemRecord> records = std::move(w.struct_elems);
  w.struct_elems.clear();
  const std::uint64_t n = records.size();
  const bool document_element = uses_pdf2_structure_namespace(w.options.pdf_profile);
  const std::uint64_t base = w.new_object_ids(saturating_add(n, document_element ? 4 : 2));
  const std::uint64_t parent_tree = base + n;
  const std::uint64_t root = base + n + 1;
  const std::uint64_t document = base + n + 2;
  const std::uint64_t name_space = base + n + 3;
  const std::uint64_t page_count = w.pages.size();
  const auto written = [&](std::uint64_t i) { return records[i].page_index < page_count; };
  const auto parent_of = [&](std::uint64_t i) -> std::optional<std::uint64_t> {
    const auto& p = records[i].parent;
    if (p && *p < n) return *p;
    return std::nullopt;
  };

  std::vector<std::vector<std::uint64_t>> children(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (const auto p = parent_of(i); p && written(i)) children[*p].push_back(i);
  }

  // The first header of each table column, across pages; those that a data
  // cell names get an element identifier.
  std::map<ColumnKey, std::uint64_t> headers;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (records[i].role != "TH" || !written(i)) continue;
    if (const auto key = column_of(records[i])) headers.emplace(*key, i);
  }
  std::map<std::uint64_t, std::string> header_ids;  // element index -> ID
  for (std::uint64_t i = 0; i < n; ++i) {
    if (records[i].role != "TD" || !written(i)) continue;
    const auto key = column_of(records[i]);
    if (!key) continue;
    if (const auto h = headers.find(*key); h != headers.end()) {
      header_ids.emplace(h->second, table_header_id(key->first, key->second));
    }
  }

  // Marked-content ids come from the commands; a page's parent-tree array
  // is as long as its largest id, so far-off ids get no slot (the element
  // still names its content), which bounds the array by the input.
  std::vector<std::vector<std::optional<std::uint64_t>>> slots(page_count);
  std::vector<std::uint64_t> slot_limit(page_count, 0);
  const std::size_t form_count = w.tagged_forms.size();
  std::vector<std::vector<std::optional<std::uint64_t>>> form_slots(form_count);
  std::vector<std::uint64_t> form_slot_limit(form_count, 0);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!records[i].mcid || !written(i)) continue;
    const std::uint64_t ids = 2 * (1 + records[i].more_mcids.size());
    if (records[i].form && *records[i].form < form_count) {
      form_slot_limit[*records[i].form] += ids;
    } else {
      slot_limit[records[i].page_index] += ids;
    }
  }
  for (std::uint64_t& limit : slot_limit) limit = std::max<std::uint64_t>(limit, kMinSlotLimit);
  for (std::uint64_t& limit : form_slot_limit) limit = std::max<std::uint64_t>(limit, kMinSlotLimit);
  std::vector<std::uint64_t> top_level;
  const auto fail = [](Status st) { return util::unexpected(std::move(st).error()); };

  for (std::uint64_t i = 0; i < n; ++i) {
    const StructElemRecord& r = records[i];
    if (!written(i)) continue;

    std::vector<std::string> items;
    const bool in_form = r.form && *r.form < w.tagged_forms.size();
    // The element's content ids: its own, then those of the sequences its
    // content was split into.
    std::vector<std::uint32_t> mcids;
    if (r.mcid) {
      mcids.push_back(*r.mcid);
      mcids.insert(mcids.end(), r.more_mcids.begin(), r.more_mcids.end());
    }
    for (std::uint32_t m : mcids) {
      if (in_form) {
        // Content in a form's stream is named by a marked-content reference.
        items.push_back("<< /Type /MCR /Pg " + object_ref(w.pages[r.page_index]) + " /Stm " +
                        object_ref(w.tagged_forms[*r.form].object) + " /MCID " + std::to_string(m) + " >>");
      } else {
        items.push_back(std::to_string(m));
      }
    }
    for (std::uint64_t c : children[i]) items.push_back(object_ref(base + c));
    std::string kids;
    if (items.empty()) {
      kids = "[]";
    } else if (items.size() == 1) {
      kids = items.front();
    } else {
      kids = "[";
      for (std::size_t k = 0; k < items.size(); ++k) {
        if (k > 0) kids.push_back(' ');
        kids += items[k];
      }
      kids += "]";
    }

    const std::optional<std::uint64_t> parent = parent_of(i);
    const std::uint64_t parent_id = parent ? base + *parent : (document_element ? document : root);
    std::string body = "<< /Type /StructElem /S /" + escape_pdf_name(r.role) + " /P " + object_ref(parent_id) +
                       " /Pg " + object_ref(w.pages[r.page_index]) + " /K " + kids;
    if (const auto id = header_ids.find(i); id != header_ids.end()) body += " /ID " + pdf_text_string(id->second);
    if (r.alt) body += " /Alt " + pdf_text_string(*r.alt);
    if (r.lang) body += " /Lang " + pdf_text_string(*r.lang);

    // Table attributes: where readers look for a header's scope and for the
    // headers of a data cell.
    std::string table_attributes;
    if (r.scope) table_attributes += " /Scope /" + escape_pdf_name(*r.scope);
    if (r.role == "TD") {
      if (const auto key = column_of(r)) {
        if (const auto h = headers.find(*key); h != headers.end()) {
          table_attributes += " /Headers [" + pdf_text_string(header_ids.at(h->second)) + "]";
        }
      }
    }
    if (!table_attributes.empty()) body += " /A << /O /Table" + table_attributes + " >>";
    body += " >>";
    if (Status st = w.write_object(base + i, body); !st) return fail(std::move(st));

    if (!parent) top_level.push_back(base + i);
    for (std::uint32_t id : mcids) {
      const std::size_t m = id;
      auto& list = in_form ? form_slots[*r.form] : slots[r.page_index];
      const std::uint64_t limit = in_form ? form_slot_limit[*r.form] : slot_limit[r.page_index];
      if (m >= limit) continue;
      if (list.size() < m + 1) list.resize(m + 1);
      list[m] = base + i;
    }
  }

  std::string nums;
  for (std::uint64_t p = 0; p < page_count; ++p) {
    if (p > 0) nums.push_back(' ');
    append_u64(nums, p);
    nums += " [";
    for (std::size_t m = 0; m < slots[p].size(); ++m) {
      if (m > 0) nums.push_back(' ');
      nums += slots[p][m] ? object_ref(*slots[p][m]) : std::string("null");
    }
    nums += "]";
  }
  // The forms' keys follow the pages' (write_tagged_forms).
  for (std::size_t f = 0; f < form_count; ++f) {
    if (!nums.empty()) nums.push_back(' ');
    append_u64(nums, saturating_add(page_count, f));
    nums += " [";
    for (std::size_t m = 0; m < form_slots[f].size(); ++m) {
      if (m > 0) nums.push_back(' ');
      nums += form_slots[f][m] ? object_ref(*form_slots[f][m]) : std::string("null");
    }
    nums += "]";
  }
  if (Status st = w.write_object(parent_tree, "<< /Nums [" + nums + "] >>"); !st) return fail(std::move(st));

  std::string top;
  for (std::size_t k = 0; k < top_level.size(); ++k) {
    if (k > 0) top.push_back(' ');
    top += object_ref(top_level[k]);
  }
  std::string root_kids;
  if (document_element) {
    if (Status st = w.write_object(name_space, "<< /Type /Namespace /NS (" + std::string(kPdf2StructureNamespace) +
                                                   ") >>");
        !st) {
      return fail(std::move(st));
    }
    if (Status st = w.write_object(document, "<< /Type /StructElem /S /Document /P " + object_ref(root) + " /NS " +
                                                 object_ref(name_space) + " /K [" + top + "] >>");
        !st) {
      return fail(std::move(st));
    }
    root_kids = "[" + object_ref(document) + "]";
  } else {
    root_kids = "[" + top + "]";
  }

  std::string root_body = "<< /Type /StructTreeRoot /K " + root_kids + " /ParentTree " + object_ref(parent_tree);
  // Every namespace an element names is listed on the root.
  if (document_element) root_body += " /Namespaces [" + object_ref(name_space) + "]";
  if (!header_ids.empty()) {
    // Name-tree keys in byte order.
    std::vector<std::pair<std::string, std::uint64_t>> ids;
    for (const auto& [index, id] : header_ids) ids.emplace_back(id, base + index);
    std::sort(ids.begin(), ids.end());
    root_body += " /IDTree << /Names [";
    for (std::size_t k = 0; k < ids.size(); ++k) {
      if (k > 0) root_body.push_back(' ');
      root_body += pdf_text_string(ids[k].first) + " " + object_ref(ids[k].second);
    }
    root_body += "] >>";
  }
  root_body += " >>";
  if (Status st = w.write_object(root, root_body); !st) return fail(std::move(st));
  return std::optional(root);
}

}  // namespace qv::pdf
