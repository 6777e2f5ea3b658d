#include "pdfops/ua_seed.h"

#include <array>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <utility>
#include <vector>
#include <string_view>

#include "audit_contract/registry.h"
#include "pdfops/inspection.h"
#include "pdfread/content.h"
#include "pdfread/reader.h"
#include "pdfread/text_chunks.h"
#include "pdfread/to_unicode.h"
#include "util/ascii.h"

namespace qv::pdfops {

namespace {


struct CheckRow {
  const char* id;
  const char* pass_verdict;
  const char* other_verdict;
  const char* severity;
  bool critical;
  const char* pass_message;
  const char* other_message;
};

constexpr CheckRow kRows[7] = {
    {"pdf.mark_info.present", "pass", "fail", "error", true, "PDF MarkInfo token present",
     "PDF MarkInfo token not found"},
    {"pdf.mark_info.marked_true", "pass", "fail", "error", true, "PDF /Marked true present",
     "PDF /Marked true not found"},
    {"pdf.structure_root.present", "pass", "fail", "error", true, "PDF StructTreeRoot present",
     "PDF StructTreeRoot not found"},
    {"pdf.catalog.lang.present_seed", "pass", "warn", "warn", false, "PDF /Lang present", "PDF /Lang not found"},
    {"pdf.metadata.title.present_seed", "pass", "warn", "warn", false, "PDF title metadata token present",
     "PDF title metadata token not found"},
    {"pdf.trace.reading_order.emitted", "pass", "manual_needed", "warn", false,
     "Reading-order trace contains extractable text chunks",
     "Reading-order trace emitted but no text chunks extracted; manual verification required"},
    {"pdf.trace.structure.emitted", "pass", "manual_needed", "warn", false,
     "Structure trace indicates tagged structure",
     "Structure trace emitted but tagged structure not detected; manual verification required"},
};

constexpr std::array<std::string_view, 15> kMarkingOperators = {"S",  "s",  "f",  "F",  "f*", "B",  "B*", "b",
                                                                "b*", "sh", "Do", "Tj", "TJ", "'",  "\""};

bool is_marking(std::string_view op) {
  for (std::string_view m : kMarkingOperators) {
    if (op == m) return true;
  }
  return false;
}

// Whether a BMC or BDC opens a sequence whose content is accounted for.
bool covers(const pdfread::PdfOperation& o) {
  if (o.operands.empty() || !o.operands[0].is_name()) return false;
  if (o.operands[0].bytes == "Artifact") return true;
  if (o.op != "BDC" || o.operands.size() < 2 || o.operands[1].kind != pdfread::PdfObjectKind::Dictionary) {
    return false;
  }
  for (const pdfread::PdfOperandEntry& e : o.operands[1].entries) {
    if (e.key == "MCID" && e.value.kind == pdfread::PdfObjectKind::Integer) return true;
  }
  return false;
}

// The content check's record, after the seven presence checks.
UaSeedCheck content_check(const std::optional<UnmarkedContent>& found) {
  UaSeedCheck c{"pdf.content.tagged_or_artifact", "pass", "error", true,
                "Every page content mark is tagged or an artifact", std::nullopt};
  UaSeedEvidence e{pdfread::kExtractorName, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt, std::nullopt};
  if (!found) {
    c.verdict = "manual_needed";
    c.message = "Page content could not be read; manual verification required";
  } else if (found->bounded) {
    c.verdict = "manual_needed";
    c.message = "More than 100000 forms drawn on a page; manual verification required";
  } else if (found->operator_count > 0) {
    c.verdict = "fail";
    c.message = "Page content found that is neither tagged nor an artifact";
    e.unmarked_operator_count = found->operator_count;
    e.first_unmarked_page = found->first_page;
  } else {
    e.unmarked_operator_count = 0;
  }
  c.evidence = std::move(e);
  return c;
}

UaSeedEvidence fault_evidence(std::string key, std::uint64_t count) {
  return UaSeedEvidence{pdfread::kExtractorName, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, std::move(key), count};
}

// A check that counts definite faults: pass at 0, fail above; manual when
// the evidence could not be gathered whole. The count is the evidence.
UaSeedCheck counted_check(const char* id, std::optional<std::uint64_t> count, const char* key,
                          const char* pass_message, const char* fail_message, const char* manual_message) {
  UaSeedCheck c{id, "pass", "error", true, pass_message, std::nullopt};
  if (!count) {
    c.verdict = "manual_needed";
    c.message = manual_message;
    return c;
  }
  if (*count > 0) {
    c.verdict = "fail";
    c.message = fail_message;
  }
  c.evidence = fault_evidence(key, *count);
  return c;
}

// The content checks that follow from the same walk, after the claim checks.
std::vector<UaSeedCheck> content_fault_checks(const std::optional<UnmarkedContent>& found) {
  const bool whole = found && !found->bounded;
  const char* manual = !found ? "Page content could not be read; manual verification required"
                              : "More than 100000 forms drawn on a page; manual verification required";
  std::vector<UaSeedCheck> out;
  out.push_back(counted_check("pdf.content.mcid_not_nested",
                              whole ? std::optional(found->nested_mcid_count) : std::nullopt, "nested_mcid_count",
                              "No marked-content sequence with an MCID lies inside another",
                              "Marked-content sequence with an MCID found inside another", manual));
  out.push_back(counted_check("pdf.content.no_notdef_glyph",
                              whole ? std::optional(found->glyph_zero_count) : std::nullopt, "glyph_zero_count",
                              "No text shows glyph 0 (.notdef)", "Text showing glyph 0 (.notdef) found", manual));
  return out;
}

}  // namespace

namespace {

constexpr unsigned kMaxFormDepth = 32;

// The content id of a BDC that opens a tagged sequence.
std::optional<std::int64_t> mcid_of(const pdfread::PdfOperation& o) {
  if (o.op != "BDC" || o.operands.size() < 2 || o.operands[1].kind != pdfread::PdfObjectKind::Dictionary) {
    return std::nullopt;
  }
  for (const pdfread::PdfOperandEntry& e : o.operands[1].entries) {
    if (e.key == "MCID" && e.value.kind == pdfread::PdfObjectKind::Integer) return e.value.integer;
  }
  return std::nullopt;
}

bool opens_artifact(const pdfread::PdfOperation& o) {
  return !o.operands.empty() && o.operands[0].is_name() && o.operands[0].bytes == "Artifact";
}

// Whether a BDC gives its content a replacement text.
bool has_actual_text(const pdfread::PdfOperation& o) {
  if (o.op != "BDC" || o.operands.size() < 2 || o.operands[1].kind != pdfread::PdfObjectKind::Dictionary) {
    return false;
  }
  for (const pdfread::PdfOperandEntry& e : o.operands[1].entries) {
    if (e.key == "ActualText" && e.value.is_string()) return true;
  }
  return false;
}

// What one walk of a stream adds to the counts.
struct WalkCounts {
  std::uint64_t unmarked = 0;
  std::uint64_t nested_mcid = 0;
  std::uint64_t glyph_zero = 0;
  std::uint64_t mcid_in_artifact = 0;
  std::uint64_t unmapped = 0;
};

std::uint64_t saturating(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

void add(WalkCounts& into, const WalkCounts& c) {
  into.unmarked = saturating(into.unmarked, c.unmarked);
  into.nested_mcid = saturating(into.nested_mcid, c.nested_mcid);
  into.glyph_zero = saturating(into.glyph_zero, c.glyph_zero);
  into.mcid_in_artifact = saturating(into.mcid_in_artifact, c.mcid_in_artifact);
  into.unmapped = saturating(into.unmapped, c.unmapped);
}

// The state a stream is drawn in, as far as the checks care.
struct DrawState {
  bool covered = false;  // inside a tagged or /Artifact sequence
  bool in_mcid = false;  // inside a tagged sequence
  bool in_artifact = false;
  bool in_actual_text = false;  // inside a sequence with /ActualText
  auto operator<=>(const DrawState&) const = default;
};

// How a composite font with an Identity encoding maps CIDs to glyph ids;
// other fonts are not judged (nothing).
struct CidGlyphs {
  bool identity = true;
  std::vector<std::uint8_t> table;  // two bytes per CID
  // The codes the font's /ToUnicode gives a text; none without one.
  std::shared_ptr<const std::set<std::uint16_t>> mapped;
  bool maps(std::uint32_t code) const { return mapped && mapped->contains(static_cast<std::uint16_t>(code)); }
  bool glyph_zero(std::uint32_t cid) const {
    if (identity) return cid == 0;
    const std::size_t at = std::size_t{cid} * 2;
    return at + 1 < table.size() && table[at] == 0 && table[at + 1] == 0;
  }
};

// Walks content streams. A form drawn outside every covering sequence is
// judged by its own content, which may be tagged inside its stream; an
// image so drawn is a mark.
class ContentWalk {
 public:
  ContentWalk(pdfread::PdfDocument& doc, UnmarkedContent& r) : doc_(doc), r_(r) {}

  // False when a stream cannot be read or the page draws too many forms.
  bool page(std::span<const std::uint8_t> content, const std::optional<pdfread::PdfObject>& resources,
            std::uint64_t number, pdfread::ObjectId id) {
    draws_ = 0;
    page_ = number;
    WalkCounts c;
    if (!run(content, resources, DrawState{}, 0, c, id)) return false;
    add_counts(c);
    return true;
  }

 private:
  void add_counts(const WalkCounts& c) {
    r_.operator_count = saturating(r_.operator_count, c.unmarked);
    r_.nested_mcid_count = saturating(r_.nested_mcid_count, c.nested_mcid);
    r_.glyph_zero_count = saturating(r_.glyph_zero_count, c.glyph_zero);
    r_.mcid_in_artifact_count = saturating(r_.mcid_in_artifact_count, c.mcid_in_artifact);
    r_.unmapped_glyph_count = saturating(r_.unmapped_glyph_count, c.unmapped);
    if (c.unmarked > 0 && !r_.first_page) r_.first_page = page_;
  }

  bool run(std::span<const std::uint8_t> content, const std::optional<pdfread::PdfObject>& resources,
           DrawState state, unsigned depth, WalkCounts& out, std::optional<pdfread::ObjectId> stream) {
    auto ops = pdfread::decode_content_operations(content, doc_.limits());
    if (!ops) return false;
    struct Open {
      bool covers;
      bool mcid;
      bool artifact;
      bool actual;
    };
    std::vector<Open> open;
    std::size_t covering = state.covered ? 1 : 0;
    std::size_t mcids = state.in_mcid ? 1 : 0;
    std::size_t artifacts = state.in_artifact ? 1 : 0;
    std::size_t actuals = state.in_actual_text ? 1 : 0;
    std::optional<CidGlyphs> font;
    for (const pdfread::PdfOperation& o : *ops) {
      if (o.op == "BMC" || o.op == "BDC") {
        const std::optional<std::int64_t> mcid = mcid_of(o);
        const bool tagged = mcid.has_value();
        if (tagged && mcids > 0) ++out.nested_mcid;
        if (tagged && artifacts > 0) ++out.mcid_in_artifact;
        if (tagged && stream) r_.content_ids.emplace(*stream, *mcid);
        open.push_back({covers(o), tagged, opens_artifact(o), has_actual_text(o)});
        if (open.back().covers) ++covering;
        if (tagged) ++mcids;
        if (open.back().artifact) ++artifacts;
        if (open.back().actual) ++actuals;
      } else if (o.op == "EMC") {
        if (open.empty()) continue;
        if (open.back().covers) --covering;
        if (open.back().mcid) --mcids;
        if (open.back().artifact) --artifacts;
        if (open.back().actual) --actuals;
        open.pop_back();
      } else if (o.op == "Tf") {
        font = !o.operands.empty() && o.operands[0].is_name() ? cid_glyphs(resources, o.operands[0].bytes)
                                                              : std::nullopt;
      } else if (o.op == "Do") {
        const DrawState inner{covering > 0, mcids > 0, artifacts > 0, actuals > 0};
        if (!drawn(o, resources, inner, depth, out)) return false;
      } else if (is_marking(o.op)) {
        if (covering == 0) mark(out);
        if (font) {
          out.glyph_zero = saturating(out.glyph_zero, glyph_zeros(o, *font));
          if (actuals == 0) out.unmapped = saturating(out.unmapped, unmapped_codes(o, *font));
        }
      }
    }
    return true;
  }

  static void mark(WalkCounts& out) { out.unmarked = saturating(out.unmarked, 1); }

  // Glyphs with id 0 that a text operator shows in a two-byte font.
  static std::uint64_t glyph_zeros(const pdfread::PdfOperation& o, const CidGlyphs& font) {
    return count_codes(o, [&](std::uint32_t cid) { return font.glyph_zero(cid); });
  }
  // Codes shown in a two-byte font that its /ToUnicode gives no text.
  static std::uint64_t unmapped_codes(const pdfread::PdfOperation& o, const CidGlyphs& font) {
    // Glyph 0 has a check of its own.
    return count_codes(o, [&](std::uint32_t cid) { return !font.maps(cid) && !font.glyph_zero(cid); });
  }
  template <class Pred>
  static std::uint64_t count_codes(const pdfread::PdfOperation& o, Pred pred) {
    std::uint64_t n = 0;
    const auto count = [&](const std::string& bytes) {
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const std::uint32_t cid = (static_cast<std::uint8_t>(bytes[i]) << 8) | static_cast<std::uint8_t>(bytes[i + 1]);
        if (pred(cid)) ++n;
      }
    };
    if (o.op == "TJ") {
      if (!o.operands.empty() && o.operands[0].kind == pdfread::PdfObjectKind::Array) {
        for (const pdfread::PdfOperand& item : o.operands[0].items) {
          if (item.is_string()) count(item.bytes);
        }
      }
    } else if (o.op == "Tj" || o.op == "'" || o.op == "\"") {
      if (!o.operands.empty() && o.operands.back().is_string()) count(o.operands.back().bytes);
    }
    return n;
  }

  std::optional<pdfread::PdfObject> resolved(const std::optional<pdfread::PdfObject>& o) {
    if (!o) return std::nullopt;
    auto r = doc_.resolve(*o);
    if (!r) return std::nullopt;
    return *r;
  }

  // The glyph map of the named font when it is a composite font with an
  // Identity encoding; read once per font object.
  std::optional<CidGlyphs> cid_glyphs(const std::optional<pdfread::PdfObject>& resources, const std::string& name) {
    if (!resources) return std::nullopt;
    const auto fonts = resolved(doc_.get(*resources, "Font"));
    if (!fonts || !fonts->is_dictionary_like()) return std::nullopt;
    const auto entry = doc_.get(*fonts, name);
    if (!entry) return std::nullopt;
    std::optional<pdfread::ObjectId> id;
    if (entry->is(pdfread::PdfObjectKind::Reference)) {
      id = entry->reference();
      if (auto it = fonts_.find(*id); it != fonts_.end()) return it->second;
    }
    std::optional<CidGlyphs> glyphs = read_cid_glyphs(resolved(entry));
    if (id) fonts_.emplace(*id, glyphs);
    return glyphs;
  }

  std::optional<CidGlyphs> read_cid_glyphs(const std::optional<pdfread::PdfObject>& font) {
    if (!font || !font->is_dictionary_like()) return std::nullopt;
    const auto subtype = doc_.get(*font, "Subtype");
    const auto encoding = resolved(doc_.get(*font, "Encoding"));
    if (!subtype || !subtype->is_name("Type0") || !encoding ||
        !(encoding->is_name("Identity-H") || encoding->is_name("Identity-V"))) {
      return std::nullopt;
    }
    const auto kids = resolved(doc_.get(*font, "DescendantFonts"));
    if (!kids || !kids->is(pdfread::PdfObjectKind::Array) || doc_.array_size(*kids) == 0) return std::nullopt;
    const auto cid_font = resolved(doc_.array_items(*kids).front());
    if (!cid_font || !cid_font->is_dictionary_like()) return std::nullopt;
    CidGlyphs g;
    if (const auto to_unicode = resolved(doc_.get(*font, "ToUnicode"));
        to_unicode && to_unicode->is(pdfread::PdfObjectKind::Stream)) {
      if (auto cmap = doc_.decoded_stream(*to_unicode)) {
        auto mapped = std::make_shared<std::set<std::uint16_t>>();
        for (const auto& [code, text] : pdfread::parse_to_unicode_cmap(*cmap)) {
          if (!text.empty()) mapped->insert(code);
        }
        g.mapped = std::move(mapped);
      }
    }
    const auto map = resolved(doc_.get(*cid_font, "CIDToGIDMap"));
    if (map && map->is(pdfread::PdfObjectKind::Stream)) {
      auto data = doc_.decoded_stream(*map);
      if (!data) return std::nullopt;
      g.identity = false;
      g.table = std::move(*data);
    } else if (map && !map->is_name("Identity")) {
      return std::nullopt;
    }
    return g;
  }

  bool drawn(const pdfread::PdfOperation& o, const std::optional<pdfread::PdfObject>& resources, DrawState state,
             unsigned depth, WalkCounts& out) {
    std::optional<pdfread::PdfObject> form;
    std::optional<pdfread::ObjectId> id;
    if (!o.operands.empty() && o.operands[0].is_name() && resources) {
      auto xobjects = doc_.get(*resources, "XObject");
      if (xobjects) {
        auto r = doc_.resolve(*xobjects);
        xobjects = r && r->is_dictionary_like() ? std::optional(*r) : std::nullopt;
      }
      if (xobjects) {
        if (auto x = doc_.get(*xobjects, o.operands[0].bytes)) {
          if (x->is(pdfread::PdfObjectKind::Reference)) id = x->reference();
          auto resolved = doc_.resolve(*x);
          if (resolved && resolved->is(pdfread::PdfObjectKind::Stream)) {
            auto subtype = doc_.get(*resolved, "Subtype");
            if (subtype && subtype->is_name("Form")) form = *resolved;
          }
        }
      }
    }
    // An image, a form too deep, or a form that draws itself, is judged by
    // its Do.
    if (!form || depth >= kMaxFormDepth || (id && active_.contains(*id))) {
      if (!state.covered) mark(out);
      return true;
    }
    // Forms drawing forms multiply: past the bound the page is left to a
    // person, as the rasteriser leaves it undrawn. A reused result counts
    // every draw it stands for.
    const std::uint64_t bound = doc_.limits().max_form_draws_per_page;
    if (id) {
      if (auto it = memo_.find({*id, state}); it != memo_.end()) {
        draws_ = saturating(draws_, it->second.draws);
        if (draws_ > bound) {
          r_.bounded = true;
          return false;
        }
        add(out, it->second.counts);
        return true;
      }
    }
    const std::uint64_t draws_before = draws_;
    if (++draws_ > bound) {
      r_.bounded = true;
      return false;
    }
    auto data = doc_.decoded_stream(*form);
    if (!data) return false;
    if (id) active_.insert(*id);
    std::optional<pdfread::PdfObject> own = doc_.get(*form, "Resources");
    if (own) {
      auto resolved = doc_.resolve(*own);
      own = resolved ? std::optional(*resolved) : std::nullopt;
    }
    WalkCounts mine;
    const bool ok = run(*data, own ? own : resources, state, depth + 1, mine, id);
    if (id) active_.erase(*id);
    if (!ok) return false;
    if (id) memo_.emplace(std::pair{*id, state}, Judged{mine, draws_ - draws_before});
    add(out, mine);
    return true;
  }

  pdfread::PdfDocument& doc_;
  std::set<pdfread::ObjectId> active_;  // forms being walked, outermost first
  // A form's counts in one state, and the form draws one draw of it makes
  // (itself included).
  struct Judged {
    WalkCounts counts;
    std::uint64_t draws = 0;
  };
  std::map<std::pair<pdfread::ObjectId, DrawState>, Judged> memo_;
  std::map<pdfread::ObjectId, std::optional<CidGlyphs>> fonts_;
  std::uint64_t draws_ = 0;
  std::uint64_t page_ = 0;
  UnmarkedContent& r_;
};

}  // namespace

std::optional<UnmarkedContent> find_unmarked_content(const std::string& pdf_path) {
  auto bytes = pdfread::read_regular_file(pdf_path);
  if (!bytes) return std::nullopt;
  auto doc = pdfread::PdfDocument::load(std::move(*bytes));
  if (!doc) return std::nullopt;
  auto pages = doc->pages();
  if (!pages) return std::nullopt;
  UnmarkedContent r;
  ContentWalk walk(*doc, r);
  for (std::size_t i = 0; i < pages->size(); ++i) {
    auto page = doc->lookup((*pages)[i]);
    if (!page) return std::nullopt;
    auto content = doc->page_contents(*page);
    if (!content) return std::nullopt;
    std::optional<pdfread::PdfObject> resources = doc->get(*page, "Resources");
    if (resources) {
      auto resolved = doc->resolve(*resources);
      resources = resolved ? std::optional(*resolved) : std::nullopt;
    }
    if (!walk.page(*content, resources, i + 1, (*pages)[i])) {
      if (r.bounded) return r;
      return std::nullopt;
    }
  }
  return r;
}

namespace {

constexpr std::size_t kMaxStructureElements = 1u << 20;
constexpr unsigned kMaxStructureDepth = 256;

// What the structure walk finds; `truncated` when it stopped at a cap
// before the whole tree was seen.
struct StructureFacts {
  std::uint64_t figures_without_alt = 0;
  std::uint64_t invalid_tr_children = 0;  // TR children other than TH and TD
  // Elements out of place in a list (an L child other than LI and Caption,
  // an LI outside an L or with a child other than Lbl and LBody, an LBody
  // outside an LI) and in a table (a TR outside Table, THead, TBody and
  // TFoot; a row group outside a Table; TH or TD outside a TR; a Table
  // child other than those; a Caption that is neither its first nor its
  // last child).
  std::uint64_t invalid_list_elements = 0;
  std::uint64_t invalid_table_elements = 0;
  // The content ids the elements refer to: (page, or form of an /Stm, MCID).
  std::set<std::pair<pdfread::ObjectId, std::int64_t>> referenced_ids;
  std::uint64_t namespaced_elements = 0;  // elements with /NS
  bool namespaces_present = false;        // /Namespaces array on the StructTreeRoot
  bool truncated = false;
};

// What the claim checks read from a file; nothing when it cannot be loaded.
struct ClaimFacts {
  bool ua_claim = false;
  // A claim whose text must map to Unicode (the a, u and UA levels).
  bool unicode_claim = false;
  // 1 when the catalog's /Lang is blank, or no language is declared where
  // the file's claims need one (inspection's blocker), else 0.
  std::uint64_t lang_faults = 0;
  bool xmp_title = false;
  bool display_doc_title = false;
  bool optional_content_conforms = true;  // every configuration named, none with /AS
  StructureFacts structure;
};

std::optional<pdfread::PdfObject> resolved(pdfread::PdfDocument& doc, const std::optional<pdfread::PdfObject>& o) {
  if (!o) return std::nullopt;
  auto r = doc.resolve(*o);
  if (!r) return std::nullopt;
  return *r;
}

std::optional<pdfread::PdfObject> entry(pdfread::PdfDocument& doc, const std::optional<pdfread::PdfObject>& dict,
                                        std::string_view key) {
  if (!dict || !dict->is_dictionary_like()) return std::nullopt;
  return resolved(doc, doc.get(*dict, key));
}

bool configuration_conforms(pdfread::PdfDocument& doc, const std::optional<pdfread::PdfObject>& config) {
  if (!config || !config->is_dictionary_like()) return true;
  const auto name = entry(doc, config, "Name");
  return name && name->is(pdfread::PdfObjectKind::String) && !doc.get(*config, "AS");
}

// The standard type a structure type stands for through the role map
// (a few steps; a loop ends where it is).
std::string standard_type(pdfread::PdfDocument& doc, const std::optional<pdfread::PdfObject>& role_map,
                          std::string type) {
  for (int i = 0; i < 8 && role_map && role_map->is_dictionary_like(); ++i) {
    const auto next = resolved(doc, doc.get(*role_map, type));
    if (!next || !next->is(pdfread::PdfObjectKind::Name) || next->bytes() == type) break;
    type = next->bytes();
  }
  return type;
}

// Whether an element of type `type` may stand where it does in a list: L
// holds LI and Caption, LI stands in an L and holds Lbl and LBody, LBody
// stands in an LI.
bool list_shape_holds(const std::string& parent, const std::string& type) {
  if (parent == "L" && type != "LI" && type != "Caption") return false;
  if (parent == "LI" && type != "Lbl" && type != "LBody") return false;
  if (type == "LI" && parent != "L") return false;
  if (type == "LBody" && parent != "LI") return false;
  return true;
}

bool is_row_group(const std::string& type) { return type == "THead" || type == "TBody" || type == "TFoot"; }

// The same for tables: TR in a Table or a row group, row groups in a Table,
// TH and TD in a TR, a Table holding rows, row groups and a Caption that is
// its first or last child.
bool table_shape_holds(const std::string& parent, const std::string& type, bool first, bool last) {
  if (type == "TR" && parent != "Table" && !is_row_group(parent)) return false;
  if (is_row_group(type) && parent != "Table") return false;
  if ((type == "TH" || type == "TD") && parent != "TR") return false;
  if (parent == "Table") {
    if (type == "Caption") return first || last;
    if (type != "TR" && !is_row_group(type)) return false;
  }
  return true;
}

// One walk of the structure tree from the StructTreeRoot, each element
// once, within the element and depth caps.
StructureFacts walk_structure(pdfread::PdfDocument& doc, const std::optional<pdfread::PdfObject>& root) {
  StructureFacts f;
  if (!root || !root->is_dictionary_like()) return f;
  const auto ns = entry(doc, root, "Namespaces");
  f.namespaces_present = ns && ns->is(pdfread::PdfObjectKind::Array);
  const auto role_map = entry(doc, root, "RoleMap");
  std::set<pdfread::ObjectId> seen;
  std::size_t visited = 0;
  // (item, depth, the standard type of its parent element, the page its
  // content ids lie on, and where it stands among its parent's children)
  struct Work {
    pdfread::PdfObject item;
    unsigned depth;
    bool in_tr;
    std::string parent;
    std::optional<pdfread::ObjectId> page;
    bool first = true;
    bool last = true;
  };
  std::vector<Work> work;
  if (auto k = doc.get(*root, "K")) work.push_back({*k, 0, false, std::string(), std::nullopt});
  const auto page_of = [&](const pdfread::PdfObject& dict, std::optional<pdfread::ObjectId> inherited) {
    const auto pg = doc.get(dict, "Pg");
    return pg && pg->is(pdfread::PdfObjectKind::Reference) ? std::optional(pg->reference()) : inherited;
  };
  while (!work.empty()) {
    if (visited >= kMaxStructureElements) {
      f.truncated = true;
      break;
    }
    auto [item, depth, in_tr, parent, page, first, last] = std::move(work.back());
    work.pop_back();
    if (item.is(pdfread::PdfObjectKind::Reference)) {
      if (!seen.insert(item.reference()).second) continue;
      auto r = doc.resolve(item);
      if (!r) continue;
      item = *r;
    }
    if (depth >= kMaxStructureDepth) {
      f.truncated = true;
      continue;
    }
    if (item.is(pdfread::PdfObjectKind::Array)) {
      std::vector<pdfread::PdfObject> items = doc.array_items(item);
      // Children are taken from the back of the list: pushed in reverse,
      // they are seen in order.
      for (std::size_t n = items.size(); n-- > 0;) {
        work.push_back({std::move(items[n]), depth + 1, in_tr, parent, page, first && n == 0,
                        last && n + 1 == items.size()});
      }
      continue;
    }
    if (item.is(pdfread::PdfObjectKind::Integer)) {
      if (page) f.referenced_ids.emplace(*page, item.integer());
      continue;
    }
    if (!item.is_dictionary_like()) continue;
    ++visited;
    const auto type = doc.get(item, "Type");
    if (type && type->is_name("MCR")) {
      const auto id = resolved(doc, doc.get(item, "MCID"));
      const auto stm = doc.get(item, "Stm");
      const std::optional<pdfread::ObjectId> holder =
          stm && stm->is(pdfread::PdfObjectKind::Reference) ? std::optional(stm->reference()) : page_of(item, page);
      if (id && id->is(pdfread::PdfObjectKind::Integer) && holder) f.referenced_ids.emplace(*holder, id->integer());
      continue;
    }
    if (type && type->is_name("OBJR")) continue;
    const auto role = doc.get(item, "S");
    const std::string standard =
        role && role->is(pdfread::PdfObjectKind::Name) ? standard_type(doc, role_map, role->bytes()) : std::string();
    if (in_tr && standard != "TH" && standard != "TD") ++f.invalid_tr_children;
    if (!list_shape_holds(parent, standard)) ++f.invalid_list_elements;
    if (!table_shape_holds(parent, standard, first, last)) ++f.invalid_table_elements;
    if ((standard == "Figure" || (role && role->is_name("Figure"))) && !doc.get(item, "Alt") &&
        !doc.get(item, "ActualText")) {
      ++f.figures_without_alt;
    }
    if (doc.get(item, "NS")) ++f.namespaced_elements;
    if (auto k = doc.get(item, "K")) work.push_back({*k, depth + 1, standard == "TR", standard, page_of(item, page)});
  }
  return f;
}

std::optional<ClaimFacts> read_claim_facts(const std::string& pdf_path) {
  auto bytes = pdfread::read_regular_file(pdf_path);
  if (!bytes) return std::nullopt;
  ClaimFacts f;
  auto inspected = inspect_pdf_bytes(*bytes);
  if (!inspected) return std::nullopt;
  for (const std::string& c : inspected->claims) {
    if (c == "pdfua1" || c == "pdfua2" || c == "wtpdf1r" || c == "wtpdf1a") f.ua_claim = true;
    if (f.ua_claim || c == "pdfa1a" || c == "pdfa2a" || c == "pdfa2u" || c == "pdfa3a" || c == "pdfa3u" ||
        c.starts_with("pdfa4")) {
      f.unicode_claim = true;
    }
  }
  bool lang_blocked = false;
  for (const std::string& b : inspected->seed_blockers) {
    if (b == "pdfua_missing_lang" || b == "pdfa_missing_lang") lang_blocked = true;
  }
  auto doc = pdfread::PdfDocument::load(std::move(*bytes));
  if (!doc) return std::nullopt;
  const auto catalog = resolved(*doc, doc->get(doc->trailer(), "Root"));
  if (!catalog || !catalog->is_dictionary_like()) return std::nullopt;
  // The title as the XMP gives it, read from the catalog's /Metadata.
  if (const auto facts = read_catalog_facts(*doc)) {
    f.xmp_title = xmp_has_title(facts->xmp);
    f.lang_faults = lang_blocked || (facts->lang && !facts->lang_text) ? 1 : 0;
  }
  const auto display = entry(*doc, entry(*doc, catalog, "ViewerPreferences"), "DisplayDocTitle");
  f.display_doc_title = display && display->is(pdfread::PdfObjectKind::Boolean) && display->boolean();
  if (const auto oc = entry(*doc, catalog, "OCProperties")) {
    f.optional_content_conforms = configuration_conforms(*doc, entry(*doc, oc, "D"));
    if (const auto configs = entry(*doc, oc, "Configs"); configs && configs->is(pdfread::PdfObjectKind::Array)) {
      for (const pdfread::PdfObject& c : doc->array_items(*configs)) {
        f.optional_content_conforms = f.optional_content_conforms && configuration_conforms(*doc, resolved(*doc, c));
      }
    }
  }
  f.structure = walk_structure(*doc, entry(*doc, catalog, "StructTreeRoot"));
  return f;
}

UaSeedCheck claim_check(const char* id, const std::optional<ClaimFacts>& facts, bool (*holds)(const ClaimFacts&),
                        const char* pass_message, const char* fail_message) {
  UaSeedCheck c{id, "pass", "error", true, pass_message, std::nullopt};
  if (!facts) {
    c.verdict = "manual_needed";
    c.message = "PDF could not be read; manual verification required";
  } else if (!holds(*facts)) {
    c.verdict = "fail";
    c.message = fail_message;
  }
  return c;
}

constexpr const char* kUnreadable = "PDF could not be read; manual verification required";
constexpr const char* kTruncated =
    "Structure tree exceeds the walk's element or depth limit; manual verification required";

// A structure check over the walk's count: manual when the file could not
// be read or the walk was cut short.
UaSeedCheck structure_check(const char* id, const std::optional<ClaimFacts>& facts,
                            std::uint64_t (*count)(const ClaimFacts&), const char* key, const char* pass_message,
                            const char* fail_message) {
  std::optional<std::uint64_t> n;
  if (facts && !facts->structure.truncated) n = count(*facts);
  return counted_check(id, n, key, pass_message, fail_message, facts ? kTruncated : kUnreadable);
}

// The checks that a claim of accessible output adds, after the content check.
std::vector<UaSeedCheck> claim_checks(const std::optional<ClaimFacts>& facts) {
  std::vector<UaSeedCheck> out;
  // Figures are judged where the file claims a profile that requires
  // alternative text, as the render refuses them only there.
  UaSeedCheck figures = structure_check(
      "pdf.structure.figure_alt", facts,
      [](const ClaimFacts& f) { return f.ua_claim ? f.structure.figures_without_alt : 0; },
      "figures_without_alt", "Every Figure structure element has /Alt or /ActualText",
      "Figure structure element without /Alt or /ActualText found");
  figures.evidence.reset();  // shown as before: verdict and message alone
  out.push_back(std::move(figures));
  out.push_back(claim_check(
      "pdf.metadata.ua_title", facts,
      [](const ClaimFacts& f) { return !f.ua_claim || (f.xmp_title && f.display_doc_title); },
      "PDF/UA title requirements met (dc:title and /DisplayDocTitle true, or no PDF/UA claim)",
      "PDF/UA claim without dc:title or without /DisplayDocTitle true"));
  out.push_back(claim_check(
      "pdf.optional_content.ua_config", facts,
      [](const ClaimFacts& f) { return !f.ua_claim || f.optional_content_conforms; },
      "Optional content configurations have /Name and no /AS, or no PDF/UA claim",
      "PDF/UA claim with an optional content configuration without /Name or with /AS"));
  return out;
}

// The structure checks of definite faults, after the content fault checks.
std::vector<UaSeedCheck> structure_fault_checks(const std::optional<ClaimFacts>& facts) {
  std::vector<UaSeedCheck> out;
  out.push_back(structure_check(
      "pdf.structure.table_rows", facts, [](const ClaimFacts& f) { return f.structure.invalid_tr_children; },
      "invalid_tr_child_count", "Every TR structure element holds only TH and TD elements",
      "TR structure element with a child other than TH or TD found"));
  out.push_back(structure_check(
      "pdf.structure.namespaces", facts,
      [](const ClaimFacts& f) { return f.structure.namespaces_present ? 0 : f.structure.namespaced_elements; },
      "elements_without_declared_namespace", "Every namespace named by a structure element is declared in /Namespaces",
      "Structure element names a namespace but the StructTreeRoot has no /Namespaces array"));
  return out;
}

// The checks of definite faults added after the structure fault checks:
// marks and content ids against artifacts and the tree, the catalog's
// language, list and table shapes, and text without Unicode.
std::vector<UaSeedCheck> reference_checks(const std::optional<UnmarkedContent>& found,
                                          const std::optional<ClaimFacts>& facts) {
  const bool whole = found && !found->bounded;
  const char* manual = !found ? "Page content could not be read; manual verification required"
                              : "More than 100000 forms drawn on a page; manual verification required";
  std::vector<UaSeedCheck> out;
  out.push_back(counted_check("pdf.content.mcid_outside_artifact",
                              whole ? std::optional(found->mcid_in_artifact_count) : std::nullopt,
                              "mcid_in_artifact_count", "No marked-content sequence with an MCID lies inside an Artifact",
                              "Marked-content sequence with an MCID found inside an Artifact", manual));
  std::optional<std::uint64_t> unreferenced;
  if (whole && facts && !facts->structure.truncated) {
    std::uint64_t n = 0;
    for (const auto& id : found->content_ids) {
      if (!facts->structure.referenced_ids.contains(id)) ++n;
    }
    unreferenced = n;
  }
  out.push_back(counted_check("pdf.structure.mcid_referenced", unreferenced, "unreferenced_mcid_count",
                              "Every MCID of the content is referred to by a structure element",
                              "MCID found that no structure element refers to",
                              !whole ? manual : facts ? kTruncated : kUnreadable));
  out.push_back(counted_check("pdf.catalog.lang.valid", facts ? std::optional(facts->lang_faults) : std::nullopt,
                              "lang_fault_count",
                              "Catalog /Lang names a language, or no claim of the file needs one",
                              "Catalog /Lang is blank, or missing where a claim of the file needs it", kUnreadable));
  out.push_back(structure_check(
      "pdf.structure.list_shapes", facts, [](const ClaimFacts& f) { return f.structure.invalid_list_elements; },
      "invalid_list_element_count", "Every L holds LI and Caption, every LI holds Lbl and LBody",
      "List structure element out of place found"));
  out.push_back(structure_check(
      "pdf.structure.table_shapes", facts, [](const ClaimFacts& f) { return f.structure.invalid_table_elements; },
      "invalid_table_element_count",
      "Every Table holds rows, row groups and a first or last Caption; every TH and TD stands in a TR",
      "Table structure element out of place found"));
  std::optional<std::uint64_t> unmapped;
  if (whole && facts) unmapped = facts->unicode_claim ? found->unmapped_glyph_count : 0;
  out.push_back(counted_check("pdf.content.unicode_mapping", unmapped, "unmapped_glyph_count",
                              "Every glyph shown maps to Unicode, or no claim of the file needs it",
                              "Glyph shown without a Unicode mapping under a claim that needs one",
                              !whole ? manual : kUnreadable));
  return out;
}

}  // namespace

util::Result<UaSeedReport, std::string> verify_pdf_ua_seed(const std::string& pdf_path, const std::string& mode) {
  auto structure = build_pdf_structure_trace(pdf_path);
  if (!structure) return util::unexpected(structure.error());
  const ReadingOrderTrace reading = build_pdf_reading_order_trace(pdf_path);
  const StructureSummary& s = structure->summary;
  const std::uint64_t total_blocks = reading.summary.total_blocks;

  UaSeedReport r;
  r.pdf_path = pdf_path;
  r.mode = mode;
  const bool tests[7] = {s.mark_info_present,   s.marked_true_present, s.struct_tree_root_present,
                         s.lang_token_present,  s.title_token_present, total_blocks > 0,
                         s.struct_tree_root_present};
  for (std::size_t i = 0; i < 7; ++i) {
    const CheckRow& row = kRows[i];
    UaSeedCheck c{row.id, tests[i] ? row.pass_verdict : row.other_verdict, row.severity, row.critical,
                  tests[i] ? row.pass_message : row.other_message, std::nullopt};
    if (i == 5) c.evidence = UaSeedEvidence{reading.extractor, total_blocks, std::nullopt, std::nullopt, {}, {}, {}, {}};
    if (i == 6) {
      c.evidence = UaSeedEvidence{pdfread::kExtractorName, std::nullopt, s.struct_tree_root_present,
                                  s.marked_true_present, {}, {}, {}, {}};
    }
    if (c.critical && c.verdict == "fail") ++r.gate.critical_fail_count;
    if (c.verdict != "pass") ++r.gate.nonpass_count;
    r.checks.push_back(std::move(c));
  }
  const std::optional<UnmarkedContent> unmarked = find_unmarked_content(pdf_path);
  const std::optional<ClaimFacts> facts = read_claim_facts(pdf_path);
  std::vector<UaSeedCheck> more;
  more.push_back(content_check(unmarked));
  for (UaSeedCheck& c : claim_checks(facts)) more.push_back(std::move(c));
  for (UaSeedCheck& c : content_fault_checks(unmarked)) more.push_back(std::move(c));
  for (UaSeedCheck& c : structure_fault_checks(facts)) more.push_back(std::move(c));
  for (UaSeedCheck& c : reference_checks(unmarked, facts)) more.push_back(std::move(c));
  for (UaSeedCheck& c : more) {
    if (c.critical && c.verdict == "fail") ++r.gate.critical_fail_count;
    if (c.verdict != "pass") ++r.gate.nonpass_count;
    r.checks.push_back(std::move(c));
  }
  r.gate.ok = r.gate.critical_fail_count == 0 || !util::ascii_iequals(mode, "error");
  r.gate.mode = mode;
  r.ok = r.gate.ok;
  r.warnings = structure->warnings;
  r.warnings.insert(r.warnings.end(), reading.warnings.begin(), reading.warnings.end());
  r.generated_at_unix_ms = unix_ms_now();
  const audit_contract::AuditContractInfo info = audit_contract::audit_contract_info();
  r.tooling = UaSeedTooling{info.contract_id, info.contract_version, info.contract_fingerprint};
  return r;
}

}  // namespace qv::pdfops
