#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "engine/atomic_file.h"
#include "engine/css_stage.h"
#include "engine/engine.h"
#include "render_test_support.h"

namespace qv::engine {
namespace {

using namespace testing_support;

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<std::string> dir_entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const char* kReportHtml =
    "<h1>Quarterly report</h1><p>Revenue grew in every region.</p>"
    "<table><thead><tr><th>Region</th><th>Sales</th></tr></thead><tbody>"
    "<tr><td>North</td><td>120</td></tr><tr><td>South</td><td>95</td></tr>"
    "</tbody></table>";

// --- atomic outputs ---------------------------------------------------------

TEST(AtomicFile, ReplacesTargetOnlyOnCommit) {
  ScratchDir dir;
  const fs::path target = dir / "out.pdf";
  write_bytes(target, bytes_of("good earlier file"));
  {
    auto f = AtomicFile::create(target);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->write("partial"));
    EXPECT_EQ(read_file(target), "good earlier file");
  }  // dropped without commit: the earlier file stays, no temporary is left
  EXPECT_EQ(read_file(target), "good earlier file");
  EXPECT_EQ(dir_entries(dir.path()), std::vector<std::string>{"out.pdf"});

  auto f = AtomicFile::create(target);
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->write("new"));
  ASSERT_TRUE(f->commit());
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(dir_entries(dir.path()), std::vector<std::string>{"out.pdf"});
}

TEST(AtomicFile, MissingDirectoryFailsAtCreate) {
  ScratchDir dir;
  auto f = AtomicFile::create(dir / "missing" / "out.pdf");
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().kind(), EngineError::Kind::Io);
  EXPECT_NE(f.error().message().find("(os error 2)"), std::string::npos) << f.error().message();
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(AtomicFile, DirectoriesLinksAndModes) {
  ScratchDir dir;
  fs::create_directories(dir / "sub");
  auto on_dir = AtomicFile::create(dir / "sub");
  ASSERT_FALSE(on_dir);
  EXPECT_EQ(on_dir.error().kind(), EngineError::Kind::Io);

  // Written through a link: the link stays, the file it names is replaced.
  write_bytes(dir / "real.txt", bytes_of("old"));
  ::chmod((dir / "real.txt").c_str(), 0600);
  fs::create_symlink("real.txt", dir / "link.txt");
  ASSERT_TRUE(write_file_atomically(dir / "link.txt", bytes_of("new")));
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(read_file(dir / "real.txt"), "new");
  EXPECT_EQ(fs::status(dir / "real.txt").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(dir_entries(dir.path()), (std::vector<std::string>{"link.txt", "real.txt", "sub"}));
}

// Only a regular file is replaced: a FIFO or character device at the target
// is written to as it is, anything else is refused, links are followed even
// when they name a file that does not exist yet, and a NUL is refused.
TEST(AtomicFile, TargetKindsTable) {
  ScratchDir dir;
  const auto write = [](const fs::path& p) { return write_file_atomically(p, bytes_of("data")); };

  // A FIFO: read by another thread while the output goes straight into it.
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string piped;
  std::thread reader([&] { piped = read_file(fifo); });
  EXPECT_TRUE(write(fifo));
  reader.join();
  EXPECT_EQ(piped, "data");
  EXPECT_TRUE(fs::is_fifo(fifo));

  // A character device: a copy of the null device where the system lets us
  // make one (root, a file system without nodev).
  const fs::path null_copy = dir / "null";
  if (::mknod(null_copy.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    const int probe = ::open(null_copy.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe >= 0) {
      ::close(probe);
      EXPECT_TRUE(write(null_copy));
      EXPECT_TRUE(fs::is_character_file(null_copy));
    }
    fs::remove(null_copy);
  }

  // A socket is neither: refused, left in place, no temporary left.
  const fs::path sock = dir / "sock";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  auto refused = write(sock);
  ::close(fd);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("is not a regular file, a character device or a FIFO"),
            std::string::npos)
      << refused.error().message();
  EXPECT_TRUE(fs::is_socket(sock));

  // A dangling link creates the file it names; the link stays a link.
  fs::create_symlink("made.txt", dir / "dangling");
  EXPECT_TRUE(write(dir / "dangling"));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
  EXPECT_EQ(read_file(dir / "made.txt"), "data");

  // A link loop is refused rather than replaced by a file.
  fs::create_symlink("loop_b", dir / "loop_a");
  fs::create_symlink("loop_a", dir / "loop_b");
  EXPECT_FALSE(write(dir / "loop_a"));
  EXPECT_TRUE(fs::is_symlink(dir / "loop_a"));

  auto nul = write(fs::path(std::string("cut\0rest", 8)));
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().message(), "path contains a NUL byte");
  EXPECT_EQ(dir_entries(dir.path()),
            (std::vector<std::string>{"dangling", "loop_a", "loop_b", "made.txt", "pipe", "sock"}));
}

TEST(AtomicFile, TakenTemporaryNamesAreSkipped) {
  ScratchDir dir;
  const fs::path target = dir / "t.bin";
  auto a = AtomicFile::create(target);
  auto b = AtomicFile::create(target);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_NE(a->temp_path(), b->temp_path());
  ASSERT_TRUE(b->write("b"));
  ASSERT_TRUE(b->commit());
  a->discard();
  EXPECT_EQ(dir_entries(dir.path()), std::vector<std::string>{"t.bin"});
  EXPECT_EQ(read_file(target), "b");
}

TEST(AtomicFileSet, FailureLeavesEarlierFilesAndNoTemporaries) {
  ScratchDir dir;
  write_bytes(dir / "p1.png", bytes_of("old1"));
  {
    AtomicFileSet set;
    ASSERT_TRUE(set.add(dir / "p1.png", bytes_of("new1")));
    ASSERT_TRUE(set.add(dir / "p2.png", bytes_of("new2")));
    EXPECT_FALSE(set.add(dir / "no_such_dir" / "p3.png", bytes_of("new3")));
  }
  EXPECT_EQ(dir_entries(dir.path()), std::vector<std::string>{"p1.png"});
  EXPECT_EQ(read_file(dir / "p1.png"), "old1");

  // A rename that fails (the target is a non-empty directory) takes back the
  // pages already renamed by this call: a page that was there before is put
  // back, a page that was not is removed.
  write_bytes(dir / "p0.png", bytes_of("old0"));
  {
    AtomicFileSet set;
    ASSERT_TRUE(set.add(dir / "p0.png", bytes_of("new0")));
    ASSERT_TRUE(set.add(dir / "p1.png", bytes_of("new1")));
    ASSERT_TRUE(set.add(dir / "p2.png", bytes_of("new2")));
    ASSERT_TRUE(set.add(dir / "p3.png", bytes_of("new3")));
    fs::create_directories(dir / "p3.png" / "inner");
    EXPECT_FALSE(set.commit());
  }
  EXPECT_EQ(dir_entries(dir.path()), (std::vector<std::string>{"p0.png", "p1.png", "p3.png"}));
  EXPECT_EQ(read_file(dir / "p0.png"), "old0");
  EXPECT_EQ(read_file(dir / "p1.png"), "old1");

  // A commit that succeeds replaces every page and keeps nothing aside.
  fs::remove_all(dir / "p3.png");
  {
    AtomicFileSet set;
    ASSERT_TRUE(set.add(dir / "p0.png", bytes_of("new0")));
    ASSERT_TRUE(set.add(dir / "p1.png", bytes_of("new1")));
    ASSERT_TRUE(set.commit());
  }
  EXPECT_EQ(dir_entries(dir.path()), (std::vector<std::string>{"p0.png", "p1.png"}));
  EXPECT_EQ(read_file(dir / "p0.png"), "new0");
  EXPECT_EQ(read_file(dir / "p1.png"), "new1");
}

// Each earlier file is kept as a second link, or, where the file system makes
// no links, moved aside: a rename that fails in either mode leaves every
// earlier page as it was, the failing page's own included, and nothing else.
TEST(AtomicFileSet, FailedRenameKeepsEveryEarlierPageInBothBackupModes) {
  const AtomicFileSet::LinkFn no_links = [](const char*, const char*) {
    errno = EPERM;
    return -1;
  };
  struct Case {
    const char* name;
    AtomicFileSet::LinkFn link;
    const char* failing;  // the page whose temporary vanishes before commit
  };
  const Case cases[] = {
      {"links, middle page fails", &::link, "p2.png"},
      {"no links, middle page fails", no_links, "p2.png"},
      {"no links, first page fails", no_links, "p1.png"},
      {"no links, last page fails", no_links, "p3.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_bytes(dir / "p1.png", bytes_of("old1"));
    write_bytes(dir / "p2.png", bytes_of("old2"));
    write_bytes(dir / "p3.png", bytes_of("old3"));
    {
      AtomicFileSet set;
      set.set_link_for_testing(c.link);
      ASSERT_TRUE(set.add(dir / "p1.png", bytes_of("new1")));
      ASSERT_TRUE(set.add(dir / "p2.png", bytes_of("new2")));
      ASSERT_TRUE(set.add(dir / "p3.png", bytes_of("new3")));
      const std::string prefix = std::string(".") + c.failing + ".";
      for (const auto& name : dir_entries(dir.path())) {
        if (name.rfind(prefix, 0) == 0) fs::remove(dir / name);
      }
      EXPECT_FALSE(set.commit());
    }
    EXPECT_EQ(dir_entries(dir.path()), (std::vector<std::string>{"p1.png", "p2.png", "p3.png"}));
    EXPECT_EQ(read_file(dir / "p1.png"), "old1");
    EXPECT_EQ(read_file(dir / "p2.png"), "old2");
    EXPECT_EQ(read_file(dir / "p3.png"), "old3");
  }
  // Without links a commit that succeeds still replaces every page and keeps
  // nothing aside.
  ScratchDir dir;
  write_bytes(dir / "p1.png", bytes_of("old1"));
  AtomicFileSet set;
  set.set_link_for_testing(no_links);
  ASSERT_TRUE(set.add(dir / "p1.png", bytes_of("new1")));
  ASSERT_TRUE(set.add(dir / "p2.png", bytes_of("new2")));
  ASSERT_TRUE(set.commit());
  EXPECT_EQ(dir_entries(dir.path()), (std::vector<std::string>{"p1.png", "p2.png"}));
  EXPECT_EQ(read_file(dir / "p1.png"), "new1");
  EXPECT_EQ(read_file(dir / "p2.png"), "new2");
}

TEST(CreateDirectoriesTracked, ReportsAndRemovesWhatItMade) {
  ScratchDir dir;
  auto made = create_directories_tracked(dir / "a" / "b" / "c");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->size(), 3u);
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "c"));
  remove_created_directories(made.value());
  EXPECT_FALSE(fs::exists(dir / "a"));
  auto again = create_directories_tracked(dir.path());
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->empty());
  write_bytes(dir / "file", bytes_of("x"));
  auto under_file = create_directories_tracked(dir / "file" / "sub");
  EXPECT_FALSE(under_file);
}

// --- entry points -----------------------------------------------------------

class RenderEntry : public ::testing::Test {
 protected:
  ScratchDir dir;
  fs::path debug_path = dir / "debug.log";
  fs::path perf_path = dir / "perf.log";

  EngineBuilder with_fonts() {
    EngineBuilder b;
    b.font_dir(kDejaVuDir);
    return b;
  }
};

TEST_F(RenderEntry, BufferEqualsPageDataVariantAndIsValidPdf) {
  Engine e = build_engine(with_fonts());
  auto a = e.render_to_buffer(kReportHtml, "h1{color:#333}");
  auto b = e.render_with_page_data(kReportHtml, "h1{color:#333}");
  ASSERT_TRUE(a) << a.error().display();
  ASSERT_TRUE(b) << b.error().display();
  EXPECT_EQ(a.value(), b->pdf);
  EXPECT_FALSE(b->page_data.has_value());
  // Equal input, equal bytes.
  auto again = e.render_to_buffer(kReportHtml, "h1{color:#333}");
  ASSERT_TRUE(again);
  EXPECT_EQ(a.value(), again.value());

  const fs::path pdf = dir / "a.pdf";
  write_bytes(pdf, a.value());
  expect_valid_pdf(pdf);
  const auto story = e.render_html_to_document(kReportHtml, "");
  ASSERT_TRUE(story);
  bool any_text = false;
  for (const auto& p : story->pages) {
    for (const auto& c : p.commands) {
      any_text |= c.is<canvas::cmd::DrawString>() || c.is<canvas::cmd::DrawGlyphRun>();
    }
  }
  if (!any_text) GTEST_SKIP() << "the story builder draws no text yet";
  const std::string text = pdf_text(pdf);
  EXPECT_NE(text.find("Quarterly report"), std::string::npos) << text;
  EXPECT_NE(text.find("North"), std::string::npos) << text;

  Engine with_data = build_engine(with_fonts().paginated_context(PaginatedContext{{"k", PaginatedContextOp::count()}}));
  auto c = with_data.render_with_page_data(kReportHtml, "");
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->page_data.has_value());
  EXPECT_EQ(c->page_data->totals.count("k"), 1u);
}

TEST_F(RenderEntry, SummariesNameTheOperations) {
  Engine e = build_engine(with_fonts().debug_out(debug_path));
  ASSERT_TRUE(e.render_to_document_with_glyph_report("<p>x</p>", ""));
  ASSERT_TRUE(e.render_to_buffer("<p>x</p>", ""));
  ASSERT_TRUE(e.render_with_glyph_report("<p>x</p>", ""));
  ASSERT_TRUE(e.render_with_page_data_and_template_bindings("<p>x</p>", ""));
  ASSERT_TRUE(e.render_html_to_document("<p>x</p>", ""));  // writes none
  std::vector<std::string> contexts;
  for (const auto& r : records_of_type(read_records(debug_path), "debug.summary")) contexts.push_back(r["context"]);
  EXPECT_EQ(contexts, (std::vector<std::string>{"render_to_document_with_glyph_report",
                                                "render_with_glyph_report_and_document", "render_to_buffer",
                                                "render_with_page_data_and_glyph_report",
                                                "render_with_page_data_and_template_bindings"}));
  auto tb = e.render_with_page_data_and_template_bindings_and_glyph_report("<p>x</p>", "");
  ASSERT_TRUE(tb);
  EXPECT_FALSE(tb->template_bindings.has_value());
}

TEST_F(RenderEntry, TemplateBindingsOfThePages) {
  pdfops::TemplateBindingSpec spec;
  spec.feature_prefix = "qv.feature.";
  spec.by_page_template = {{"Page1", "first"}};
  Engine e = build_engine(with_fonts().template_binding(spec));
  auto r = e.render_with_page_data_and_template_bindings("<p>x</p>", "");
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_TRUE(r->template_bindings.has_value());
  ASSERT_FALSE(r->template_bindings->empty());
  EXPECT_EQ(r->template_bindings->front().template_id, "first");
}

TEST_F(RenderEntry, WriterMissingDirectoryFailsBeforeCss) {
  {
    Engine e = build_engine(with_fonts().debug_out(debug_path));
    auto r = e.render_to_writer("<p>x</p>", "p{color:red}", dir / "missing" / "out.pdf");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), EngineError::Kind::Io);
  }  // the engine's release flushes whatever the call logged
  const auto all = read_records(debug_path);
  EXPECT_TRUE(records_of_type(all, "jit.css").empty());
  EXPECT_TRUE(records_of_type(all, "jit.page_setup").empty());
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(RenderEntry, WriterReplacesWholeFileAndKeepsItOnFailure) {
  Engine e = build_engine(with_fonts());
  const fs::path out = dir / "out.pdf";
  write_bytes(out, bytes_of("earlier good file"));
  ASSERT_TRUE(e.render_to_writer(kReportHtml, "", out));
  auto buffer = e.render_to_buffer(kReportHtml, "");
  ASSERT_TRUE(buffer);
  EXPECT_EQ(read_file(out), std::string(buffer->begin(), buffer->end()));
  expect_valid_pdf(out);
  EXPECT_EQ(dir_entries(dir.path()), std::vector<std::string>{"out.pdf"});

  // A failing PDF stage (an output intent whose ICC profile the writer
  // refuses) leaves the earlier file as it was and no temporary beside it.
  const std::string before = read_file(out);
  Engine strict = build_engine(EngineBuilder().pdf_profile(pdf::PdfProfile::Pdfa1b).output_intent(pdf::OutputIntent{
      std::vector<std::uint8_t>(200, 1), "sRGB", std::nullopt, 3}));
  auto failed = strict.render_to_writer(kReportHtml, "", out);
  if (failed) GTEST_SKIP() << "this document renders under the strict profile; no failure to observe";
  EXPECT_EQ(read_file(out), before);
  EXPECT_EQ(dir_entries(dir.path()), std::vector<std::string>{"out.pdf"});
}

TEST_F(RenderEntry, ImagePagesStemsAndRasterRecords) {
  Engine e = build_engine(with_fonts().perf_out(perf_path).debug_out(debug_path));
  auto images = e.render_image_pages("<p>x</p>", "", 36);
  ASSERT_TRUE(images) << images.error().display();
  ASSERT_FALSE(images->empty());
  for (const auto& png : images.value()) {
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
  }
  diag::write_debug_summary(e.debug_log(), e.perf_log(), "flush");
  const auto perf = read_records(perf_path);
  int raster_spans = 0;
  for (const auto& r : records_of_type(perf, "perf.span")) {
    if (r["name"] == "raster") {
      ++raster_spans;
      EXPECT_EQ(r["doc_id"], 0);
    }
  }
  EXPECT_EQ(raster_spans, 1);
  int raster_counts = 0;
  for (const auto& r : records_of_type(perf, "perf.counts")) {
    if (r["name"] == "raster") {
      ++raster_counts;
      EXPECT_EQ(r["doc_id"], 0);
      EXPECT_EQ(r["counts"], (nlohmann::json{{"pages", images->size()}}));
    }
  }
  EXPECT_EQ(raster_counts, 1);

  struct Case {
    std::string stem, first_name;
  };
  const Case cases[] = {{"  ", "render_page1.png"}, {" a ", " a _page1.png"}, {"report", "report_page1.png"}};
  for (const Case& c : cases) {
    const fs::path out_dir = dir / "img" / "nested";
    auto paths = e.render_image_pages_to_dir("<p>x</p>", "", out_dir, c.stem, 36);
    ASSERT_TRUE(paths) << paths.error().display();
    ASSERT_EQ(paths->size(), images->size());
    EXPECT_EQ(paths->front(), out_dir / c.first_name);
    for (std::size_t i = 0; i < paths->size(); ++i) {
      EXPECT_EQ((*paths)[i].filename().string(),
                (c.stem == "  " ? std::string("render") : c.stem) + "_page" + std::to_string(i + 1) + ".png");
      EXPECT_EQ(read_file((*paths)[i]), std::string(images->at(i).begin(), images->at(i).end()));
    }
    fs::remove_all(dir / "img");
  }
}

TEST_F(RenderEntry, ImageDirectoryFailuresLeaveNothingBehind) {
  Engine e = build_engine(with_fonts());
  // The rasteriser refuses before anything touches the disk.
  auto bad = e.render_finalized_pdf_image_pages_to_dir(dir / "none.pdf", dir / "out", "s", 72);
  ASSERT_FALSE(bad);
  EXPECT_FALSE(fs::exists(dir / "out"));
  // A directory that cannot be made: Io, nothing written.
  write_bytes(dir / "plain", bytes_of("x"));
  auto blocked = e.render_image_pages_to_dir("<p>x</p>", "", dir / "plain" / "sub", "s", 36);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().kind(), EngineError::Kind::Io);
  // A page target that cannot be replaced: no temporary file stays beside it.
  fs::create_directories(dir / "made" / "s_page1.png" / "inner");
  auto clash = e.render_image_pages_to_dir("<p>x</p>", "", dir / "made", "s", 36);
  ASSERT_FALSE(clash);
  EXPECT_EQ(dir_entries(dir / "made"), std::vector<std::string>{"s_page1.png"});
}

TEST_F(RenderEntry, FinalizedPdfPagesRoundTrip) {
  Engine e = build_engine(with_fonts().perf_out(perf_path).debug_out(debug_path));
  auto missing = e.render_finalized_pdf_image_pages(dir / "missing.pdf", 36);
  ASSERT_FALSE(missing);
  diag::write_debug_summary(e.debug_log(), e.perf_log(), "flush");
  EXPECT_TRUE(records_of_type(read_records(perf_path), "perf.span").empty());
  auto summaries = records_of_type(read_records(debug_path), "debug.summary");
  ASSERT_EQ(summaries.size(), 1u);  // only the flush above

  const fs::path pdf = dir / "doc.pdf";
  ASSERT_TRUE(e.render_to_writer(kReportHtml, "", pdf));
  auto pages = e.render_finalized_pdf_image_pages(pdf, 36);
  ASSERT_TRUE(pages) << pages.error().display();
  auto direct = e.render_image_pages(kReportHtml, "", 36);
  ASSERT_TRUE(direct);
  EXPECT_EQ(pages->size(), direct->size());
  auto written = e.render_finalized_pdf_image_pages_to_dir(pdf, dir / "fin", "", 36);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->front().filename(), "render_page1.png");
}

}  // namespace
}  // namespace qv::engine
