/*
 * Turns lists of drawing commands into form XObjects and builds the resource and optional content
 * dictionaries as text. write_form_xobject renders the body first, fills in the object numbers of
 * the resources it used, then either reuses an identical form or writes a new one. Forms with
 * marked content of their own are kept in w.tagged_forms until write_tagged_forms is given their
 * parent tree keys. The optional content functions share no state with the forms and only build
 * strings or check pages.
 */
#include "pdf/forms.h"

#include <cstring>
#include <utility>
#include <vector>

#include "pdf/content_stream.h"
#include "pdf/objects.h"
#include "pdf/transparency.h"
#include "util/siphash.h"

namespace qv::pdf {

// The length goes in first, as eight bytes with the lowest first, so the hash does not depend on
// the byte order of the machine: 258 bytes start with 02 01 and six zero bytes.
std::uint64_t form_content_hash(std::string_view bytes) {
  util::SipHasher13 h;
  std::uint8_t len[8];
  const std::uint64_t n = bytes.size();
  for (int i = 0; i < 8; ++i) len[i] = static_cast<std::uint8_t>(n >> (8 * i));
  h.write(std::span<const std::uint8_t>(len, 8));
  h.write(bytes);
  return h.finish();
}

namespace {

// Object numbers of the names a form body used, from the document's lists.
void resolve_resource_ids(const PdfWriter& w, FormWalk& walk) {
  // Only names already in the form's map receive a number; a name missing from the list keeps the
  // value it had.
  const auto fill = [](std::map<std::string, std::uint64_t>& used, std::span<const NamedObject> known) {
    if (used.empty()) return;
    for (const NamedObject& o : known) {
      if (const auto it = used.find(o.name); it != used.end()) it->second = o.id;
    }
  };
  // Images and forms share the single /XObject name space of a resource dictionary, so one map is
  // filled from both lists.
  fill(walk.xobjects, w.image_resources);
  fill(walk.xobjects, w.form_resources);
  fill(walk.ext_gstates, w.ext_gstate_resources);
  fill(walk.shadings, w.shading_resources);
}

void append_subdict(std::string& s, std::string_view key, const std::map<std::string, std::uint64_t>& used) {
  std::vector<NamedObject> entries;
  for (const auto& [name, id] : used) {
    // Zero marks a name that was never resolved. Object 0 heads the free list in a PDF and cannot
    // be referenced, so such a name is left out.
    if (id != 0) entries.push_back({name, id});
  }
  if (entries.empty()) return;
  s += " /";
  s += key;
  s += " " + build_resource_subdict(entries, false);
}

}  // namespace

util::Result<std::optional<std::string>, util::IoError> write_form_xobject(
    PdfWriter& w, std::string_view resource_id, canvas::Pt width, canvas::Pt height,
    std::span<const canvas::Command> commands, bool isolated, FormWalk walk) {
  const std::string id(resource_id);
  // The first definition of an id wins: a later call with the same id gets the earlier name, and
  // its commands and size are not looked at.
  if (const auto it = w.form_names.find(id); it != w.form_names.end()) return std::optional(it->second);
  // Too deep a nesting is not an error: the caller receives an empty optional and no form is
  // written.
  if (w.form_depth >= kMaxFormDepth) return std::optional<std::string>();

  ++w.form_depth;
  auto body = write_content_stream(w, commands, height, false, 0, &walk);
  // Lowered before the result is examined, so a failed body leaves the depth as it was.
  --w.form_depth;
  if (!body) return util::unexpected(std::move(body).error());
  // Has to follow the body, because a form written during that walk joins w.form_resources only
  // then.
  resolve_resource_ids(w, walk);
  const bool self_marked = !walk.marked_elements.empty();
  // Drawn once, where its tagged form's content belongs.
  const bool holds_tags = self_marked || walk.draws_tagged_form;

  std::string hash_input;
  hash_input.reserve(body->size() + 1);
  // The flag is part of the hashed and compared bytes, so an isolated form is never shared with an
  // ordinary one of the same content.
  hash_input.push_back(isolated ? '\x01' : '\x00');
  hash_input += *body;
  const std::uint64_t h = form_content_hash(hash_input);
  bool hash_taken = false;
  // Marked content belongs to one place in the structure tree.
  if (w.options.reuse_xobjects && !holds_tags) {
    const auto it = w.form_by_hash.find(h);
    hash_taken = it != w.form_by_hash.end();
    // A hash match is shared only when the bytes are the same too.
    const auto bytes = w.form_hash_bytes.find(h);
    if (hash_taken && bytes != w.form_hash_bytes.end() && bytes->second == hash_input) {
      // The id becomes another name for the existing form. No object number is taken and the
      // resource list does not grow.
      w.form_names[id] = it->second.name;
      w.form_sizes[id] = {width, height};
      return std::optional(it->second.name);
    }
  }

  const std::uint64_t n = w.new_object_ids(1);
  std::string name = "Fm" + std::to_string(w.form_counter);
  w.form_counter = saturating_add(w.form_counter, 1);
  std::string extra = "/Type /XObject /Subtype /Form /FormType 1 /BBox [0 0 " + format_pt(width) + " " +
                      format_pt(height) + "] /Resources " + form_resource_dict(walk);
  // PDF/A-1 has no transparency groups. Its documents hold no transparency
  // (refused before any page), and opaque content draws the same ungrouped.
  if (isolated && !forbids_transparency(w.options.pdf_profile)) {
    extra += " /Group << /S /Transparency /I true /K false >>";
  }
  if (self_marked) {
    // Each element stores the index its form is about to get, which is the current size of
    // tagged_forms, so this loop must run before the push_back. Indexes beyond struct_elems are
    // skipped.
    for (std::uint64_t e : walk.marked_elements) {
      if (e < w.struct_elems.size()) w.struct_elems[e].form = w.tagged_forms.size();
    }
    // Held back instead of written, because the /StructParents key is not known yet.
    w.tagged_forms.push_back({n, std::move(extra), std::move(*body)});
    w.tagged_form_names.insert(name);
  } else if (Status st = w.write_stream(n, extra, *body); !st) {
    return util::unexpected(std::move(st).error());
  }
  if (walk.draws_tagged_form && !self_marked) w.tag_holding_form_names.insert(name);

  // The form is recorded only once the write has succeeded, so a failed one cannot be found by id
  // or shared.
  w.form_resources.push_back({name, n});
  w.form_names[id] = name;
  w.form_sizes[id] = {width, height};
  // When different bytes already hold this hash, the earlier form keeps the slot and the new one
  // is written but not offered for reuse.
  if (w.options.reuse_xobjects && !hash_taken && !holds_tags) {
    w.form_by_hash[h] = {name, n};
    w.form_hash_bytes[h] = std::move(hash_input);
  }
  return std::optional(std::move(name));
}


// Categories without a resolved entry are omitted, so a form that uses no resources gets "<< >>".
std::string form_resource_dict(const FormWalk& used) {
  std::string s = "<<";
  append_subdict(s, "Font", used.fonts);
  append_subdict(s, "XObject", used.xobjects);
  append_subdict(s, "ExtGState", used.ext_gstates);
  append_subdict(s, "Shading", used.shadings);
  append_subdict(s, "Properties", used.properties);
  s += " >>";
  return s;
}

// Keys follow the order of tagged_forms: with first_key 5, three forms get 5, 6 and 7. The bodies
// are released as they are written, so this can run only once.
Status write_tagged_forms(PdfWriter& w, std::uint64_t first_key) {
  for (std::size_t i = 0; i < w.tagged_forms.size(); ++i) {
    PdfWriter::TaggedForm& form = w.tagged_forms[i];
    const std::string extra = form.entries + " /StructParents " + std::to_string(saturating_add(first_key, i));
    if (Status st = w.write_stream(form.object, extra, form.body); !st) return st;
    form.body = std::string();  // the number stays, for the structure tree
  }
  return util::Ok{};
}

// With escape off the names are written as they stand, so the caller must pass names that are
// already valid in PDF syntax.
std::string build_resource_subdict(std::span<const NamedObject> entries, bool escape) {
  std::string s = "<< ";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) s.push_back(' ');
    s += "/" + (escape ? escape_pdf_name(entries[i].name) : entries[i].name) + " " + object_ref(entries[i].id);
  }
  s += " >>";
  return s;
}

bool allows_usage_application(PdfProfile p) { return p == PdfProfile::None || p == PdfProfile::Tagged; }

std::string build_oc_properties(std::span<const std::uint64_t> groups, PdfProfile profile) {
  // The empty string tells the caller that there is no dictionary to write.
  if (groups.empty()) return {};
  std::string refs;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i > 0) refs.push_back(' ');
    refs += object_ref(groups[i]);
  }
  std::string s = "<< /OCGs [" + refs + "] /D << /Name (Default) /Order [" + refs + "] /ON [" + refs + "]";
  // /AS makes a viewer apply the /Usage states from ocg_object_body when it shows or prints the
  // page. Other profiles get the groups without it.
  if (allows_usage_application(profile)) {
    s += " /AS [<< /Event /View /Category [/View] /OCGs [" + refs +
         "] >> << /Event /Print /Category [/Print] /OCGs [" + refs + "] >>]";
  }
  s += " >> >>";
  return s;
}

bool forbids_optional_content(PdfProfile p) { return p == PdfProfile::Pdfa1a || p == PdfProfile::Pdfa1b; }

Status check_optional_content(std::span<const canvas::Page> pages, PdfProfile profile) {
  if (!forbids_optional_content(profile)) return util::Ok{};
  // The callback receives the page index counted from zero, hence the added one in the message.
  return check_page_commands(pages, [profile](const canvas::Command& c, std::size_t n) -> Status {
    if (const auto* oc = c.get_if<canvas::cmd::BeginOptionalContent>()) {
      return util::unexpected(util::IoError{
          util::IoErrorKind::InvalidInput,
          std::string(profile_name(profile)) + " forbids optional content; optional content group '" + oc->name +
              "' on page " + std::to_string(n + 1) +
              ". use watermark_semantics \"artifact\" or a profile that allows optional content (pdfa2b or "
              "later)."});
    }
    return util::Ok{};
  });
}

// The view and print states are both on, matching the /ON list and the two /AS events of
// build_oc_properties.
std::string ocg_object_body(std::string_view name) {
  return "<< /Type /OCG /Name " + pdf_text_string(name) +
         " /Intent [/View /Design] /Usage << /View << /ViewState /ON >> /Print << /PrintState /ON >> >> >>";
}

}  // namespace qv::pdf
