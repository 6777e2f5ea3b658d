/*
 * Turns the flat list of recorded elements into the PDF structure tree. Element i gets object
 * number base + i, so parents, kids and headers can be referred to before their objects are
 * written. write_structure_tree first gathers child lists, table headers and slot limits from all
 * records, then writes the elements while filling a slot array per page and per form. The parent
 * tree, namespaces and root come last because they need what that pass collected. Records whose
 * page does not exist get no object. The figure check stands apart: it reads page commands, not
 * records.
 */
#include "pdf/structure.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "pdf/objects.h"

namespace qv::pdf {
namespace {

// The largest 64-bit value has 20 digits, so the buffer is long enough and to_chars cannot fail
// here.
void append_u64(std::string& out, std::uint64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// The least slot limit of a page or form: ids up to 65535 get a slot even where few elements were
// recorded.
constexpr std::uint64_t kMinSlotLimit = 1 << 16;

using ColumnKey = std::pair<std::uint32_t, std::uint16_t>;

// A cell takes part in header linking only when both its table and its column are known.
std::optional<ColumnKey> column_of(const StructElemRecord& r) {
  if (!r.table_id || !r.col_index) return std::nullopt;
  return ColumnKey{*r.table_id, *r.col_index};
}

// The standard structure types of PDF 2.0.
bool is_pdf2_type(std::string_view role) {
  // Names are compared exactly, case included. A role found neither here nor in the 1.7 map below
  // is written without an /NS entry.
  static constexpr std::string_view kTypes[] = {
      "Document", "DocumentFragment", "Part",  "Sect",   "Div",   "Aside", "NonStruct", "P",       "H",
      "Title",    "FENote",           "Sub",   "Lbl",    "Span",  "Em",    "Strong",    "Link",    "Annot",
      "Form",     "Ruby",             "RB",    "RT",     "RP",    "Warichu", "WT",      "WP",      "L",
      "LI",       "LBody",            "Table", "TR",     "TH",    "TD",    "THead",     "TBody",   "TFoot",
      "Caption",  "Figure",           "Formula", "Artifact"};
  if (std::find(std::begin(kTypes), std::end(kTypes), role) != std::end(kTypes)) return true;
  // H1, H2, ... (any level).
  if (role.size() >= 2 && role[0] == 'H' &&
      std::all_of(role.begin() + 1, role.end(), [](char c) { return c >= '0' && c <= '9'; }) && role[1] != '0') {
    // H1 and H10 pass, H0 and H01 do not; a plain H was already found in the list.
    return true;
  }
  return false;
}

// The types of PDF 1.7 that PDF 2.0 does not define, each with the 2.0
// type that stands for it.
std::optional<std::string_view> pdf17_type_in_pdf2(std::string_view role) {
  // Each target on the right must be in the 2.0 list above, because the role map points it at the
  // 2.0 namespace.
  static constexpr std::pair<std::string_view, std::string_view> kMap[] = {
      {"Art", "Sect"},       {"BlockQuote", "Div"}, {"Code", "P"},   {"Quote", "Span"},  {"Note", "FENote"},
      {"Reference", "Span"}, {"BibEntry", "P"},     {"TOC", "L"},    {"TOCI", "LI"},     {"Index", "Sect"},
      {"Private", "NonStruct"}};
  for (const auto& [from, to] : kMap) {
    if (from == role) return to;
  }
  return std::nullopt;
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

// Table 3, column 0 gives "TH-3-0".
std::string table_header_id(std::uint32_t table_id, std::uint16_t col_index) {
  std::string s = "TH-";
  append_u64(s, table_id);
  s.push_back('-');
  append_u64(s, col_index);
  return s;
}

util::Result<std::optional<std::uint64_t>, util::IoError> write_structure_tree(PdfWriter& w) {
  // Taking the records out leaves the writer with none, so a second call would not write the same
  // elements again. They stay unchanged in this local until the function returns.
  const std::vector<StructElemRecord> records = std::move(w.struct_elems);
  w.struct_elems.clear();
  const std::uint64_t n = records.size();
  const bool document_element = uses_pdf2_structure_namespace(w.options.pdf_profile);
  // Besides the n elements, the block holds the parent tree and the root, and under the 2.0
  // namespace profiles also the Document element and two namespaces. With n = 3 and base = 10, the
  // elements are 10 to 12, the parent tree 13, the root 14, the Document element 15 and the
  // namespaces 16 and 17. The numbers past the root are computed in either case but belong to this
  // block only when document_element is true.
  const std::uint64_t base = w.new_object_ids(saturating_add(n, document_element ? 5 : 2));
  const std::uint64_t parent_tree = base + n;
  const std::uint64_t root = base + n + 1;
  const std::uint64_t document = base + n + 2;
  const std::uint64_t name_space = base + n + 3;
  // The PDF 1.7 namespace, for the types PDF 2.0 lacks, mapped onto 2.0's.
  const std::uint64_t name_space_17 = base + n + 4;
  // The views point into the role strings of records, so records must outlive this set and not be
  // changed.
  std::set<std::string_view> pdf17_roles;
  const std::uint64_t page_count = w.pages.size();
  // Guards each use of w.pages[page_index] and of the per-page arrays below.
  const auto written = [&](std::uint64_t i) { return records[i].page_index < page_count; };
  // A parent index outside the records counts as no parent, which makes the element a top-level
  // one.
  const auto parent_of = [&](std::uint64_t i) -> std::optional<std::uint64_t> {
    const auto& p = records[i].parent;
    if (p && *p < n) return *p;
    return std::nullopt;
  };

  std::vector<std::vector<std::uint64_t>> children(n);
  // Walking the records upwards keeps each child list in record order, which the placing of kids
  // below relies on.
  for (std::uint64_t i = 0; i < n; ++i) {
    if (const auto p = parent_of(i); p && written(i)) children[*p].push_back(i);
  }

  // The first column header of each table column, across pages (a header
  // heads every column it spans); those that a data cell names get an
  // element identifier. A row header heads the data cells of its own row
  // instead.
  const auto is_row_header = [&](std::uint64_t i) { return records[i].scope == std::optional<std::string>("Row"); };
  // Filled with emplace, so the first header to claim a column keeps it and later ones, such as a
  // header repeated on the next page, are ignored.
  std::map<ColumnKey, std::uint64_t> headers;
  std::map<std::uint64_t, std::vector<std::uint64_t>> row_headers;  // row element -> its row headers
  for (std::uint64_t i = 0; i < n; ++i) {
    if (records[i].role != "TH" || !written(i)) continue;
    const auto key = column_of(records[i]);
    if (!key) continue;
    // Row headers are filed under their parent record, since a data cell finds them through the
    // parent they share. One without a parent heads nothing.
    if (is_row_header(i)) {
      if (const auto row = parent_of(i)) row_headers[*row].push_back(i);
      continue;
    }
    // A span of 0 counts as 1. A header at column 2 with span 3 claims columns 2, 3 and 4. The end
    // is capped at 65536 so that the cast back to 16 bits cannot wrap round to column 0.
    const std::uint32_t end = std::min<std::uint32_t>(key->second + std::max<std::uint32_t>(records[i].col_span, 1), 65536);
    for (std::uint32_t c = key->second; c < end; ++c) headers.emplace(ColumnKey{key->first, static_cast<std::uint16_t>(c)}, i);
  }
  // Each data cell's headers: the column headers of the columns it spans,
  // then the row headers of its row, each once.
  std::map<std::uint64_t, std::vector<std::uint64_t>> cell_headers;
  std::map<std::uint64_t, std::string> header_ids;  // element index -> ID
  std::map<std::uint32_t, std::uint64_t> row_header_counts;  // table -> row headers named so far
  for (std::uint64_t i = 0; i < n; ++i) {
    if (records[i].role != "TD" || !written(i)) continue;
    const auto key = column_of(records[i]);
    if (!key) continue;
    // This makes an entry even for a cell that ends up with no headers, which is why the list is
    // tested for emptiness before /Headers is written.
    std::vector<std::uint64_t>& named = cell_headers[i];
    // A header spanning several of the cell's columns is met once per column but listed once. The
    // emplace keeps the first ID given to a header, so all cells refer to it by the same one.
    const auto name = [&](std::uint64_t h, std::string id) {
      if (std::find(named.begin(), named.end(), h) != named.end()) return;
      named.push_back(h);
      header_ids.emplace(h, std::move(id));
    };
    const std::uint32_t end = std::min<std::uint32_t>(key->second + std::max<std::uint32_t>(records[i].col_span, 1), 65536);
    for (std::uint32_t c = key->second; c < end; ++c) {
      const ColumnKey column{key->first, static_cast<std::uint16_t>(c)};
      if (const auto h = headers.find(column); h != headers.end()) {
        // The ID comes from the column where the header starts, not the one looked up: a header at
        // column 2 of table 3, found through column 4, is still "TH-3-2". The value exists because
        // only records with a key were entered in headers.
        const auto at = column_of(records[h->second]);
        name(h->second, table_header_id(at->first, at->second));
      }
    }
    if (const auto row = parent_of(i)) {
      if (const auto found = row_headers.find(*row); found != row_headers.end()) {
        for (std::uint64_t h : found->second) {
          // A row header already named by an earlier cell keeps its ID, and the count does not
          // advance.
          if (header_ids.count(h) != 0) {
            name(h, header_ids.at(h));
            continue;
          }
          // In table 3, the first row header named at column 0 becomes "TH-3-0-r1" and the next
          // "TH-3-0-r2". The suffix also keeps them apart from the column header "TH-3-0".
          const auto at = column_of(records[h]);
          // Row headers share their column: a count keeps their IDs apart.
          name(h, table_header_id(at->first, at->second) + "-r" + std::to_string(++row_header_counts[at->first]));
        }
      }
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
    // Each content id adds two to the limit, so an element with its own id and two more adds 6. A
    // page with 40000 ids gets a limit of 80000, while one with 100 falls back to the minimum of
    // 65536.
    const std::uint64_t ids = 2 * (1 + records[i].more_mcids.size());
    // A form index out of range counts as page content. The element pass below applies the same
    // test, so limits and slots are taken from the same side.
    if (records[i].form && *records[i].form < form_count) {
      form_slot_limit[*records[i].form] += ids;
    } else {
      slot_limit[records[i].page_index] += ids;
    }
  }
  for (std::uint64_t& limit : slot_limit) limit = std::max<std::uint64_t>(limit, kMinSlotLimit);
  for (std::uint64_t& limit : form_slot_limit) limit = std::max<std::uint64_t>(limit, kMinSlotLimit);
  std::vector<std::uint64_t> top_level;
  // Carries a failed Status over into this function's Result type.
  const auto fail = [](Status st) { return util::unexpected(std::move(st).error()); };

  for (std::uint64_t i = 0; i < n; ++i) {
    const StructElemRecord& r = records[i];
    if (!written(i)) continue;

    std::vector<std::string> items;
    const bool in_form = r.form && *r.form < w.tagged_forms.size();
    // The element's content ids: its own, then those of the sequences its
    // content was split into.
    std::vector<std::uint32_t> mcids;
    // Further ids count only when the element has an id of its own, as in the limit pass above.
    if (r.mcid) {
      mcids.push_back(*r.mcid);
      mcids.insert(mcids.end(), r.more_mcids.begin(), r.more_mcids.end());
    }
    // Kids in reading order: a child that began inside this element's
    // content stands between the content ids around it.
    std::size_t placed = 0;
    // Takes the next children that began after at most this many content parts. With ids 4 and 7,
    // a child A that began after part 1 and a child B without a position, the kids come out as 4,
    // A, 7, B. The loop stops at the first child that must wait, so those behind it wait too and
    // record order holds. The shared index places each child once.
    const auto place_children_after = [&](std::size_t parts) {
      for (; placed < children[i].size(); ++placed) {
        const auto& after = records[children[i][placed]].after_parent_parts;
        if (!after || *after > parts) break;
        items.push_back(object_ref(base + children[i][placed]));
      }
    };
    for (std::size_t k = 0; k < mcids.size(); ++k) {
      const std::uint32_t m = mcids[k];
      if (in_form) {
        // Content in a form's stream is named by a marked-content reference.
        items.push_back("<< /Type /MCR /Pg " + object_ref(w.pages[r.page_index]) + " /Stm " +
                        object_ref(w.tagged_forms[*r.form].object) + " /MCID " + std::to_string(m) + " >>");
      } else {
        items.push_back(std::to_string(m));
      }
      place_children_after(k + 1);
    }
    // Children without a position, or with one beyond the last content id, follow all the content.
    for (; placed < children[i].size(); ++placed) items.push_back(object_ref(base + children[i][placed]));
    std::string kids;
    if (items.empty()) {
      kids = "[]";
    } else if (items.size() == 1) {
      // /K may hold a single kid without an array.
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
    // An element without a parent hangs from the Document element where there is one, else
    // straight from the root.
    const std::uint64_t parent_id = parent ? base + *parent : (document_element ? document : root);
    std::string body = "<< /Type /StructElem /S /" + escape_pdf_name(r.role) + " /P " + object_ref(parent_id) +
                       " /Pg " + object_ref(w.pages[r.page_index]) + " /K " + kids;
    // Under the 2.0 namespace profiles each element names the namespace
    // that defines its type.
    if (document_element) {
      if (is_pdf2_type(r.role)) {
        body += " /NS " + object_ref(name_space);
      } else if (pdf17_type_in_pdf2(r.role)) {
        body += " /NS " + object_ref(name_space_17);
        // Only the 1.7 types that were really used end up in the role map.
        pdf17_roles.insert(r.role);
      }
    }
    // Only headers that some data cell named have an entry here, and the same strings are repeated
    // in /Headers and in the ID tree.
    if (const auto id = header_ids.find(i); id != header_ids.end()) body += " /ID " + pdf_text_string(id->second);
    if (r.alt) body += " /Alt " + pdf_text_string(*r.alt);
    if (r.lang) body += " /Lang " + pdf_text_string(*r.lang);

    // Table attributes: where readers look for a header's scope and for the
    // headers of a data cell.
    std::string table_attributes;
    if (r.scope) table_attributes += " /Scope /" + escape_pdf_name(*r.scope);
    // A span of 1 is the default and is left out; spans recorded on other roles are ignored.
    if (r.col_span > 1 && (r.role == "TH" || r.role == "TD")) {
      table_attributes += " /ColSpan " + std::to_string(r.col_span);
    }
    if (const auto found = cell_headers.find(i); found != cell_headers.end() && !found->second.empty()) {
      table_attributes += " /Headers [";
      for (std::size_t k = 0; k < found->second.size(); ++k) {
        if (k > 0) table_attributes.push_back(' ');
        table_attributes += pdf_text_string(header_ids.at(found->second[k]));
      }
      table_attributes += "]";
    }
    if (!table_attributes.empty()) body += " /A << /O /Table" + table_attributes + " >>";
    body += " >>";
    if (Status st = w.write_object(base + i, body); !st) return fail(std::move(st));

    // Collected in record order, these become the kids of the Document element or of the root.
    if (!parent) top_level.push_back(base + i);
    for (std::uint32_t id : mcids) {
      const std::size_t m = id;
      auto& list = in_form ? form_slots[*r.form] : slots[r.page_index];
      const std::uint64_t limit = in_form ? form_slot_limit[*r.form] : slot_limit[r.page_index];
      if (m >= limit) continue;
      // Ids that are skipped leave empty slots, written as null: if only id 2 is used, the array
      // is null, null, reference.
      if (list.size() < m + 1) list.resize(m + 1);
      // If two elements claim the same id in one stream, the later record takes the slot.
      list[m] = base + i;
    }
  }

  // The keys of a number tree must ascend. Pages take 0 to page_count - 1 and forms go on from
  // there, so two pages and one form use keys 0, 1 and 2. A page without tagged content still gets
  // an empty array, so its key exists.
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
    std::string role_map;
    // The set is sorted, so the entries come in a fixed order. A used Note becomes /Note [/FENote
    // ref], with ref the 2.0 namespace. The lookup cannot come back empty, since only roles it had
    // found were put into the set.
    for (std::string_view role : pdf17_roles) {
      role_map += " /" + escape_pdf_name(role) + " [/" + std::string(*pdf17_type_in_pdf2(role)) + " " +
                  object_ref(name_space) + "]";
    }
    // Without any 1.7 types in use the object is still written, because the root lists it, but
    // /RoleMapNS is left out.
    if (Status st = w.write_object(name_space_17, "<< /Type /Namespace /NS (" + std::string(kPdf17StructureNamespace) +
                                                      ")" + (role_map.empty() ? "" : " /RoleMapNS <<" + role_map + " >>") +
                                                      " >>");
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
  if (document_element) root_body += " /Namespaces [" + object_ref(name_space) + " " + object_ref(name_space_17) + "]";
  if (!header_ids.empty()) {
    // Name-tree keys in byte order.
    std::vector<std::pair<std::string, std::uint64_t>> ids;
    for (const auto& [index, id] : header_ids) ids.emplace_back(id, base + index);
    // header_ids is ordered by element index, while a reader searches the name tree by key. As
    // text, "TH-3-10" comes before "TH-3-2".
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
  // Returned even when there were no records; the tree then has no elements but its root exists
  // for the catalog.
  return std::optional(root);
}

}  // namespace qv::pdf
