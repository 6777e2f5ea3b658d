// The structure walk of the render-time structure trace over hand-built
// command lists: marked-content nesting, tags across pages, form bodies and
// the sampled events.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "python/trace_reports.h"

namespace qv::python {
namespace {

using canvas::Command;
using namespace canvas::cmd;

Command text(const char* s = "x") { return DrawString{canvas::Pt(), canvas::Pt(), s}; }
Command tag(const char* role) { return BeginTag{.role = role}; }
Command artifact() { return BeginArtifact{std::string("Pagination")}; }
Command optional_content() { return BeginOptionalContent{"OC"}; }
// One command closes both artifacts and optional content, and it does not say which, so the walk
// must remember the kind of each open sequence in order.
Command end_mc() { return EndMarkedContent{}; }
Command end_tag() { return EndTag{}; }

canvas::Document document(std::vector<std::vector<Command>> pages) {
  canvas::Document d;
  for (auto& commands : pages) d.pages.push_back(canvas::Page{std::move(commands)});
  return d;
}

// The three counts are disjoint: a text draw adds to exactly one of them, and their sum is the
// page's text draw count.
struct TextCase {
  const char* name;
  std::vector<Command> commands;
  std::uint64_t tagged, untagged, artifact;
};

TEST(StructureTrace, TextDrawsByMarkedContentAndTags) {
  const std::vector<TextCase> cases = {
      // Closing optional content inside an artifact leaves the artifact open.
      {"optional content inside an artifact", {artifact(), optional_content(), end_mc(), text(), end_mc(), text()}, 0, 1, 1},
      {"artifact inside optional content", {optional_content(), artifact(), text(), end_mc(), text(), end_mc()}, 0, 1, 1},
      // Inside a tag, artifact text is artifact text only.
      {"artifact inside a tag", {tag("P"), artifact(), text(), end_mc(), text(), end_tag()}, 1, 0, 1},
      {"unmatched ends change nothing", {end_mc(), end_mc(), artifact(), text(), end_mc(), end_mc(), text()}, 0, 1, 1},
      {"nested artifacts", {artifact(), artifact(), end_mc(), text(), end_mc(), text()}, 0, 1, 1},
  };
  // In the first case the first end closes the optional content, so the next text is still
  // artifact text. The second end closes the artifact, and the last text is untagged, giving 0, 1
  // and 1.
  for (const TextCase& c : cases) {
    const StructureTrace t = structure_trace_of(document({c.commands}));
    EXPECT_EQ(t.tagged_text_draw_count, c.tagged) << c.name;
    EXPECT_EQ(t.untagged_text_draw_count, c.untagged) << c.name;
    EXPECT_EQ(t.artifact_text_draw_count, c.artifact) << c.name;
    EXPECT_EQ(t.pages.at(0).text_draw_count, c.tagged + c.untagged + c.artifact) << c.name;
    EXPECT_EQ(t.pages.at(0).tagged_text_draw_count, c.tagged) << c.name;
  }
}

TEST(StructureTrace, TagsDoNotCarryAcrossPages) {
  // The tag opened on the first page is never closed there, and the end on the second page finds
  // nothing open. That end is still counted as an end tag and also as one underflow.
  const StructureTrace t = structure_trace_of(document({{tag("Div"), text()}, {text(), end_tag()}}));
  EXPECT_EQ(t.begin_tag_count, 1u);
  EXPECT_EQ(t.end_tag_count, 1u);
  EXPECT_EQ(t.tag_balance_underflow_count, 1u);
  // The second page's text is outside any tag.
  EXPECT_EQ(t.tagged_text_draw_count, 1u);
  EXPECT_EQ(t.untagged_text_draw_count, 1u);
  EXPECT_EQ(t.tagged_pages, 1u);
  EXPECT_EQ(t.pages.at(1).begin_tag_count, 0u);
}

TEST(StructureTrace, ArtifactsDoNotCarryAcrossPages) {
  // The artifact is left open at the end of the first page. If that state carried over, the text
  // on the second page would count as artifact text.
  const StructureTrace t = structure_trace_of(document({{artifact()}, {text()}}));
  EXPECT_EQ(t.artifact_text_draw_count, 0u);
  EXPECT_EQ(t.untagged_text_draw_count, 1u);
  EXPECT_EQ(t.end_marked_content_count, 0u);
}

TEST(StructureTrace, FormBodiesAreNotVisited) {
  // Walking this body would count one tag, one artifact and one text draw, so the zeros below show
  // that neither defining nor drawing the form enters it.
  std::vector<Command> body = {tag("P"), text(), end_tag(), artifact(), end_mc()};
  const StructureTrace t = structure_trace_of(
      document({{DefineForm{"f", canvas::Pt(), canvas::Pt(), body}, DrawForm{{}, {}, {}, {}, "f"}}}));
  EXPECT_EQ(t.begin_tag_count, 0u);
  EXPECT_EQ(t.begin_artifact_count, 0u);
  EXPECT_EQ(t.pages.at(0).text_draw_count, 0u);
  EXPECT_TRUE(t.token_counts.empty());
}

TEST(StructureTrace, SamplesTokensAndCommandIndexes) {
  std::vector<Command> page = {text()};
  page.push_back(BeginTag{.role = "Figure", .mcid = 7u, .alt = std::string("a picture"), .scope = std::string("Row")});
  page.push_back(end_tag());
  page.push_back(BeginArtifact{std::nullopt});
  page.push_back(end_mc());
  // Forty more tags, 20 of each role, join the Figure tag to make 41, enough to fill the sample
  // list while the counters run on.
  for (int i = 0; i < 40; ++i) {
    page.push_back(tag(i % 2 ? "Span" : "P"));
    page.push_back(end_tag());
  }
  const StructureTrace t = structure_trace_of(document({page}));
  ASSERT_EQ(t.pages.size(), 1u);
  const auto& samples = t.pages[0].samples;
  ASSERT_EQ(samples.size(), kMaxStructureSamples);
  EXPECT_EQ(t.pages[0].begin_tag_count, 41u);
  // The index is the position among all commands of the page, not among samples: text is 0, Figure
  // 1, its end 2, the artifact 3, its end 4 and the first P 5.
  EXPECT_EQ(samples[0].command_index, 1u);
  EXPECT_TRUE(samples[0].begin_tag);
  EXPECT_EQ(samples[0].role_or_subtype, "Figure");
  EXPECT_EQ(samples[0].mcid, 7u);
  EXPECT_TRUE(samples[0].alt_present);
  EXPECT_EQ(samples[0].scope, "Row");
  EXPECT_EQ(samples[1].command_index, 3u);
  EXPECT_FALSE(samples[1].begin_tag);
  EXPECT_EQ(samples[1].role_or_subtype, std::nullopt);
  EXPECT_EQ(samples[2].command_index, 5u);
  EXPECT_FALSE(samples[2].alt_present);
  // Token counts cover every tag, including those past the sample limit, and the artifact without
  // a subtype adds no entry.
  const std::vector<std::pair<std::string, std::uint64_t>> tokens = {{"Figure", 1}, {"P", 20}, {"Span", 20}};
  EXPECT_EQ(t.token_counts, tokens);
  // Only the artifact's end counts here; the 41 tag ends are kept apart.
  EXPECT_EQ(t.end_marked_content_count, 1u);
  EXPECT_EQ(t.tag_balance_underflow_count, 0u);
}

}  // namespace
}  // namespace qv::python
