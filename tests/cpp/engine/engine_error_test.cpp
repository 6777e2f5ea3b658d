/*
 * Pins the exact display text of errors made by the EngineError factories, including the fixed
 * prefix that goes before a caller's detail.
 */
#include "engine/engine_error.h"

#include <gtest/gtest.h>

namespace qv::engine {
namespace {

TEST(EngineError, DisplayTexts) {
  EXPECT_EQ(EngineError::no_page_template().display(), "no page template available");
  EXPECT_EQ(EngineError::unplaceable("Paragraph").display(), "flowable cannot fit on any page: Paragraph");
  EXPECT_EQ(EngineError::no_documents().display(), "no documents provided to merge");
  EXPECT_EQ(EngineError::inconsistent_page_sizes().display(), "documents have inconsistent page sizes");
  EXPECT_EQ(EngineError::invalid_config("dpi must be positive").display(),
            "invalid configuration: dpi must be positive");
  EXPECT_EQ(EngineError::asset("invalid font data for X").display(), "asset error: invalid font data for X");
  // An io error keeps its kind beside the message, so callers can branch on io_kind() without
  // parsing the text.
  auto io = EngineError::io({util::IoErrorKind::NotFound, "no such file"});
  EXPECT_EQ(io.display(), "io error: no such file");
  EXPECT_EQ(io.kind(), EngineError::Kind::Io);
  EXPECT_EQ(io.io_kind(), util::IoErrorKind::NotFound);
}

}  // namespace
}  // namespace qv::engine
