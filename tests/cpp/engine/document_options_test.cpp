/*
 * Feeds small HTML strings to html_document_metadata and checks the title and language it returns:
 * runs of whitespace in a title collapse to one space, entities are decoded, and tags inside a
 * title stay as text.
 */
#include "engine/document_options.h"

#include <gtest/gtest.h>

namespace qv::engine {
namespace {

TEST(DocumentOptions, TitleAndLanguageOfTheHtml) {
  const struct {
    const char* html;
    // A value that is blank after trimming counts as absent, so those rows expect nullopt, not an
    // empty string.
    std::optional<std::string> title;
    std::optional<std::string> lang;
  } cases[] = {
      {"<html lang=\"en-GB\"><head><title>  A \n\t title  </title></head></html>", "A title", "en-GB"},
      {"<p>no head</p>", std::nullopt, std::nullopt},
      {"<html lang=\"  \"><title> </title>", std::nullopt, std::nullopt},
      // The first title counts; a drawing's title is not the document's.
      {"<svg><title>Drawing</title></svg><title>First</title><title>Second</title>", "First", std::nullopt},
      {"<body><svg><title>Drawing</title></svg></body>", std::nullopt, std::nullopt},
      {"<title>Tom &amp; <b>Jerry</b></title>", "Tom & <b>Jerry</b>", std::nullopt},
  };
  for (const auto& c : cases) {
    const DocumentMetadata m = html_document_metadata(c.html);
    EXPECT_EQ(m.title, c.title) << c.html;
    EXPECT_EQ(m.lang, c.lang) << c.html;
  }
}

}  // namespace
}  // namespace qv::engine
