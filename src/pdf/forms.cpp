#include "pdf/forms.h"

#include <cstring>

#include "pdf/content_stream.h"
#include "pdf/objects.h"
#include "pdf/transparency.h"
#include "util/siphash.h"

namespace qv::pdf {

std::uint64_t form_content_hash(std::string_view bytes) {
  util::SipHasher13 h;
  std::uint8_t len[8];
  const std::uint64_t n = bytes.size();
  for (int i = 0; i < 8; ++i) len[i] = static_cast<std::uint8_t>(n >> (8 * i));
  h.write(std::span<const std::uint8_t>(len, 8));
  h.write(bytes);
  return h.finish();
}

util::Result<std::optional<std::string>, util::IoError> write_form_xobject(
    PdfWriter& w, std::string_view resource_id, canvas::Pt width, canvas::Pt height,
    std::span<const canvas::Command> commands, bool isolated) {
  const std::string id(resource_id);
  if (const auto it = w.form_names.find(id); it != w.form_names.end()) return std::optional(it->second);
  if (w.form_depth >= kMaxFormDepth) return std::optional<std::string>();

  ++w.form_depth;
  auto body = write_content_stream(w, commands, height, false, 0);
  --w.form_depth;
  if (!body) return util::unexpected(std::move(body).error());

  std::string hash_input;
  hash_input.reserve(body->size() + 1);
  hash_input.push_back(isolated ? '\x01' : '\x00');
  hash_input += *body;
  const std::uint64_t h = form_content_hash(hash_input);
  bool hash_taken = false;
  if (w.options.reuse_xobjects) {
    const auto it = w.form_by_hash.find(h);
    hash_taken = it != w.form_by_hash.end();
    // A hash match is shared only when the bytes are the same too.
    const auto bytes = w.form_hash_bytes.find(h);
    if (hash_taken && bytes != w.form_hash_bytes.end() && bytes->second == hash_input) {
      w.form_names[id] = it->second.name;
      w.form_sizes[id] = {width, height};
      return std::optional(it->second.name);
    }
  }

  const std::uint64_t n = w.new_object_ids(1);
  std::string name = "Fm" + std::to_string(w.form_counter);
  w.form_counter = saturating_add(w.form_counter, 1);
  std::string extra = "/Type /XObject /Subtype /Form /FormType 1 /BBox [0 0 " + format_pt(width) + " " +
                      format_pt(height) + "] /Resources " + object_ref(kResourcesId);
  // PDF/A-1 has no transparency groups. Its documents hold no transparency
  // (refused before any page), and opaque content draws the same ungrouped.
  if (isolated && !forbids_transparency(w.options.pdf_profile)) {
    extra += " /Group << /S /Transparency /I true /K false >>";
  }
  if (Status st = w.write_stream(n, extra, *body); !st) return util::unexpected(std::move(st).error());

  w.form_resources.push_back({name, n});
  w.form_names[id] = name;
  w.form_sizes[id] = {width, height};
  if (w.options.reuse_xobjects && !hash_taken) {
    w.form_by_hash[h] = {name, n};
    w.form_hash_bytes[h] = std::move(hash_input);
  }
  return std::optional(std::move(name));
}

std::string build_resource_subdict(std::span<const NamedObject> entries, bool escape) {
  std::string s = "<< ";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) s.push_back(' ');
    s += "/" + (escape ? escape_pdf_name(entries[i].name) : entries[i].name) + " " + object_ref(entries[i].id);
  }
  s += " >>";
  return s;
}

std::string build_oc_properties(std::span<const std::uint64_t> groups) {
  if (groups.empty()) return {};
  std::string refs;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i > 0) refs.push_back(' ');
    refs += object_ref(groups[i]);
  }
  return "<< /OCGs [" + refs + "] /D << /Order [" + refs + "] /ON [" + refs +
         "] /AS [<< /Event /View /Category [/View] /OCGs [" + refs +
         "] >> << /Event /Print /Category [/Print] /OCGs [" + refs + "] >>] >> >>";
}

std::string ocg_object_body(std::string_view name) {
  return "<< /Type /OCG /Name " + pdf_text_string(name) +
         " /Intent [/View /Design] /Usage << /View << /ViewState /ON >> /Print << /PrintState /ON >> >> >>";
}

}  // namespace qv::pdf
