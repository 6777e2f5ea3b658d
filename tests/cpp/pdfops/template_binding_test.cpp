/*
 * Checks which template a page gets from the key and value markers among its commands. Cases give
 * pages as plain pairs; pages_of turns them into canvas pages, resolve_page_template_bindings
 * binds them under a spec, and describe flattens each binding to text, so one comparison covers
 * index, name, template, source and feature hits. Errors are compared by their exact message,
 * which pins wording and quoting too.
 */
#include "pdfops/template_binding.h"

#include <gtest/gtest.h>

namespace qv::pdfops {
namespace {

using canvas::cmd::Meta;
using Metas = std::vector<std::pair<std::string, std::string>>;

// Puts a SaveState before the markers, so the resolver has to pass over commands that are not
// Meta. An empty list still gives a page, which is how a case writes a page without markers.
std::vector<canvas::Page> pages_of(const std::vector<Metas>& pages) {
  std::vector<canvas::Page> out;
  for (const Metas& metas : pages) {
    canvas::Page p;
    p.commands.push_back(canvas::cmd::SaveState{});
    for (const auto& [k, v] : metas) p.commands.push_back(Meta{k, v});
    out.push_back(std::move(p));
  }
  return out;
}

// The arguments run from default to page template to feature, the reverse of their precedence in
// resolution. With nullopt as the default, a page that matches nothing is an error.
TemplateBindingSpec spec(std::optional<std::string> def, std::map<std::string, std::string> by_template = {},
                         std::map<std::string, std::string> by_feature = {}) {
  return TemplateBindingSpec{"qv.feature.", std::move(def), std::move(by_template), std::move(by_feature)};
}

// A missing page template name prints as a bare -, while a present one stands in quotes, so blanks
// around it stay visible. A page bound by feature i9 and without a name reads "0 - invoice feature
// [i9;]".
std::string describe(const TemplateBinding& b) {
  std::string s = std::to_string(b.page_index) + " " + (b.page_template_name ? "'" + *b.page_template_name + "'" : "-") +
                  " " + b.template_id + " " + std::string(template_binding_source_name(b.source)) + " [";
  for (const auto& f : b.feature_hits) s += f + ";";
  return s + "]";
}

// A bound feature wins over the page template, which wins over the default. In the fall-through
// case zzz is not in the feature map, so page 0 takes body from its name and page 1, which has no
// name, takes base; neither lists zzz as a hit.
TEST(TemplateBinding, Resolution) {
  const struct {
    const char* name;
    std::vector<Metas> pages;
    TemplateBindingSpec spec;
    std::vector<std::string> expected;
  } cases[] = {
      {"default only, names still reported",
       {{{"qv.page_template", "Cover"}}, {{"qv.page_template", "Body"}}, {}},
       spec("base"),
       {"0 'Cover' base default []", "1 'Body' base default []", "2 - base default []"}},
      {"a blank marker is passed over",
       {{{"qv.page_template", "  "}, {"qv.page_template", "Cover"}}},
       spec("base", {{"Cover", "cover"}}),
       {"0 'Cover' cover page_template []"}},
      {"blanks around a name are kept and do not match",
       {{{"qv.page_template", " Cover "}}},
       spec("base", {{"Cover", "cover"}}),
       {"0 ' Cover ' base default []"}},
      {"page template lookup is case-sensitive",
       {{{"qv.page_template", "cover"}}},
       spec("base", {{"Cover", "cover"}}),
       {"0 'cover' base default []"}},
      {"feature names are trimmed and counted once",
       {{{"qv.feature.i9", "Yes"}, {"qv.feature. i9 ", "1"}}},
       spec(std::nullopt, {}, {{"i9", "invoice"}}),
       {"0 - invoice feature [i9;]"}},
      {"falsy and empty values do not count",
       {{{"qv.feature.a", "0"}, {"qv.feature.a", "no"}, {"qv.feature.a", "false"}, {"qv.feature.a", ""},
         {"qv.page_template", "Body"}}},
       spec(std::nullopt, {{"Body", "body"}}, {{"a", "fa"}}),
       {"0 'Body' body page_template []"}},
      {"truthy values after trimming and lower-casing",
       {{{"qv.feature.a", " ON "}}, {{"qv.feature.a", "TRUE"}}, {{"qv.feature.a", "yes"}}},
       spec(std::nullopt, {}, {{"a", "fa"}}),
       {"0 - fa feature [a;]", "1 - fa feature [a;]", "2 - fa feature [a;]"}},
      {"the prefix is case-sensitive and an empty name is skipped",
       {{{"QV.feature.a", "1"}, {"qv.feature.  ", "1"}}},
       spec("base", {}, {{"a", "fa"}, {"", "empty"}}),
       {"0 - base default []"}},
      {"two features naming the same template",
       {{{"qv.feature.b", "1"}, {"qv.feature.a", "1"}, {"qv.page_template", "Body"}}},
       spec("base", {{"Body", "body"}}, {{"a", "same"}, {"b", "same"}}),
       {"0 'Body' same feature [a;b;]"}},
      {"an unbound feature falls through",
       {{{"qv.feature.zzz", "1"}, {"qv.page_template", "Body"}}, {{"qv.feature.zzz", "1"}}},
       spec("base", {{"Body", "body"}}, {{"a", "fa"}}),
       {"0 'Body' body page_template []", "1 - base default []"}},
      {"no pages", {}, spec(std::nullopt), {}},
  };
  for (const auto& c : cases) {
    auto r = resolve_page_template_bindings(pages_of(c.pages), c.spec);
    // ASSERT ends the test here because after an error r holds no bindings to walk through.
    ASSERT_TRUE(r) << c.name << ": " << r.error().display();
    std::vector<std::string> got;
    for (const auto& b : *r) got.push_back(describe(b));
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// Messages count pages from 1, while page_index counts from 0. The ambiguous case fails although
// it has a default. Its two lists are sorted separately: a maps to x and b to w, but the ids print
// as w, x, so positions do not pair up.
TEST(TemplateBinding, Errors) {
  const struct {
    std::vector<Metas> pages;
    TemplateBindingSpec spec;
    std::string message;
  } cases[] = {
      {{{}}, spec(std::nullopt), "no template binding for page 1 (template_name=None)"},
      {{{{"qv.page_template", "Body"}}, {{"qv.page_template", "Tab\t\"q\"\\"}}},
       spec(std::nullopt, {{"Body", "body"}}),
       "no template binding for page 2 (template_name=Some(\"Tab\\t\\\"q\\\"\\\\\"))"},
      {{{}, {{"qv.feature.b", "1"}, {"qv.feature.a", "1"}}},
       spec("base", {}, {{"a", "x"}, {"b", "w"}}),
       "ambiguous feature bindings on page 2: features=[\"a\", \"b\"] template_ids={\"w\", \"x\"}"},
      {{{{"qv.page_template", "A\x01\n"}}}, spec(std::nullopt),
       "no template binding for page 1 (template_name=Some(\"A\\u{1}\\n\"))"},
  };
  for (const auto& c : cases) {
    auto r = resolve_page_template_bindings(pages_of(c.pages), c.spec);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().kind(), engine::EngineError::Kind::InvalidConfig);
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(TemplateBinding, FailureStopsAtFirstBadPage) {
  // Page 2 is unbound and page 3 ambiguous: only page 2 is reported.
  auto r = resolve_page_template_bindings(
      pages_of({{{"qv.page_template", "Body"}}, {}, {{"qv.feature.a", "1"}, {"qv.feature.b", "1"}}}),
      spec(std::nullopt, {{"Body", "body"}}, {{"a", "x"}, {"b", "y"}}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "no template binding for page 2 (template_name=None)");
}

// The form's marker comes first in command order and both names are bound, so a resolver that
// looked inside forms would pick i instead of o.
TEST(TemplateBinding, OnlyTopLevelCommandsAreRead) {
  canvas::Page p;
  p.commands.push_back(canvas::cmd::DefineForm{"f", canvas::Pt{}, canvas::Pt{}, {Meta{"qv.page_template", "Inner"}}});
  p.commands.push_back(Meta{"qv.page_template", "Outer"});
  auto r = resolve_page_template_bindings({p}, spec(std::nullopt, {{"Outer", "o"}, {"Inner", "i"}}));
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[0].template_id, "o");
}

}  // namespace
}  // namespace qv::pdfops
