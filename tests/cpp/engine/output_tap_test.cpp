/*
 * Checks that an OutputTap passed to a function that writes a PDF reports the size and SHA-256 of
 * what was written. Each writer runs three times: to a regular file, to /dev/null and with hashing
 * off. The file read back after the first run supplies the expected values for all three, so the
 * test also relies on a writer giving the same bytes on each run.
 */
#include "engine/output_tap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/batch.h"
#include "engine/engine.h"
#include "render_test_support.h"
#include "util/sha256.h"

namespace qv::engine {
namespace {

using namespace testing_support;

// Every file entry point shows the tap exactly the bytes that reach the
// file: the count is the file's size and the digest the file's digest, and
// a character device gets the digest of the same bytes.
TEST(OutputTap, EveryFileEntrySeesTheBytesItWrites) {
  EngineBuilder b;
  b.font_dir(kDejaVuDir);
  const Engine e = build_engine(std::move(b));
  const std::string html = "<h1>Title</h1>" + std::string(200, 'x') + "<p>more</p>";
  const std::vector<std::string> docs{html, html};
  using Write = std::function<bool(const fs::path&, OutputTap*)>;
  // Gives the entry points one common signature. The lambdas hold references to the engine, the
  // HTML and the document list, which therefore have to outlive this table.
  const std::vector<std::pair<const char*, Write>> writers{
      {"render_to_writer", [&](const fs::path& p, OutputTap* t) { return e.render_to_writer(html, "", p, t).has_value(); }},
      {"render_many_to_writer",
       [&](const fs::path& p, OutputTap* t) { return render_many_to_writer(e, docs, "", p, t).has_value(); }},
      {"render_many_with_css_to_writer",
       [&](const fs::path& p, OutputTap* t) {
         // The second document has CSS of its own, so this output need not match the other
         // writers'; expected bytes are read anew for each writer.
         return render_many_with_css_to_writer(e, {{html, ""}, {html, "p{color:red}"}}, p, t).has_value();
       }},
      {"render_many_parallel_to_writer",
       [&](const fs::path& p, OutputTap* t) { return render_many_parallel_to_writer(e, docs, "", p, t).has_value(); }},
      {"render_many_parallel_to_writer_with_page_data",
       [&](const fs::path& p, OutputTap* t) {
         return render_many_parallel_to_writer_with_page_data(e, docs, "", p, t).has_value();
       }},
  };
  ScratchDir dir;
  for (const auto& [name, write] : writers) {
    const fs::path out = dir / "out.pdf";
    OutputTap tap(true);
    ASSERT_TRUE(write(out, &tap)) << name;
    const std::string bytes = read_file(out);
    EXPECT_EQ(tap.bytes(), bytes.size()) << name;
    EXPECT_EQ(tap.finish_hex(), util::sha256_hex(bytes)) << name;

    // Nothing can be read back from the null device, so the tap is compared with the file from the
    // run before.
    OutputTap device(true);
    ASSERT_TRUE(write("/dev/null", &device)) << name;
    EXPECT_EQ(device.bytes(), bytes.size()) << name;
    EXPECT_EQ(device.finish_hex(), util::sha256_hex(bytes)) << name;

    // With false the tap still counts bytes, but its digest is an empty string.
    OutputTap count_only(false);
    ASSERT_TRUE(write(out, &count_only)) << name;
    EXPECT_EQ(count_only.bytes(), bytes.size()) << name;
    EXPECT_EQ(count_only.finish_hex(), "") << name;
  }
}

}  // namespace
}  // namespace qv::engine
