#pragma once
// Binding of rendered pages to PDF template ids, decided from the markers
// that layout leaves in each page's command stream: the page template's name
// ("qv.page_template") and feature markers (Meta keys under a prefix). The
// engine holds a TemplateBindingSpec; resolution only reads the commands.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/command.h"
#include "error/engine_error.h"
#include "util/result.h"

namespace qv::pdfops {

// How rendered pages are bound to template ids. Map keys are compared by
// their bytes, exactly (case-sensitive, no trimming).
struct TemplateBindingSpec {
  std::string feature_prefix;                       // Meta keys starting with it name features
  std::optional<std::string> default_template_id;   // pages nothing else binds
  std::map<std::string, std::string> by_page_template;  // page template name -> template id
  std::map<std::string, std::string> by_feature;        // feature name -> template id
  bool operator==(const TemplateBindingSpec&) const = default;
};

enum class TemplateBindingSource : std::uint8_t { Feature, PageTemplate, Default };

// "feature", "page_template", "default".
std::string_view template_binding_source_name(TemplateBindingSource source);

// The template chosen for one page.
struct TemplateBinding {
  std::uint64_t page_index = 0;
  std::optional<std::string> page_template_name;  // for every source
  std::vector<std::string> feature_hits;          // ascending; empty unless source is Feature
  std::string template_id;
  TemplateBindingSource source = TemplateBindingSource::Default;
  bool operator==(const TemplateBinding&) const = default;
};

// Per page: the value of the first "qv.page_template" Meta that is not blank,
// as stored (not trimmed).
std::vector<std::optional<std::string>> page_template_names(const std::vector<canvas::Page>& pages);

// Per page: the features switched on by a truthy Meta under `feature_prefix`
// ("1", "on", "yes", "true" after trimming, ASCII case ignored); names are the
// key's rest, trimmed, and empty names are skipped.
std::vector<std::set<std::string>> page_feature_sets(const std::vector<canvas::Page>& pages,
                                                     std::string_view feature_prefix);

// One binding per page, in page order. A feature binding wins over the page
// template's, which wins over the default. Fails (InvalidConfig) on the first
// page whose features name two template ids, or that nothing binds.
util::Result<std::vector<TemplateBinding>, engine::EngineError> resolve_page_template_bindings(
    const std::vector<canvas::Page>& pages, const TemplateBindingSpec& spec);

// The text in double quotes, with \" \\ \n \r \t and \u{hex} for other
// characters that do not print: how the binding messages show names.
std::string debug_quoted(std::string_view text);

}  // namespace qv::pdfops
