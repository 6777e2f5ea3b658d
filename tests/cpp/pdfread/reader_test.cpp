/*
 * Builds small PDFs in memory from maps of object number to object text, loads them, and checks
 * what the reader makes of them. The usual path is `raw_pdf` to `load` to a query on the document;
 * a test that expects a refusal calls `PdfDocument::load` itself to read the error. Many cases
 * lower or raise one field of `ReadLimits` so that a chosen limit is the one that trips. Limits
 * are told apart by their full message text, so rewording an error breaks tests here. The last
 * tests cover reading files from disk and splitting content streams into operations.
 */
#include "pdfread/reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>


#include "pdfread/content.h"
#include "raw_pdf.h"

namespace qv::pdfread {
namespace {

using testing::bytes_of;
using testing::raw_pdf;

// For files that must load. A test that expects a refusal needs the error, so it does not go
// through here.
PdfDocument load(std::string_view pdf, const ReadLimits& limits = {}) {
  auto d = PdfDocument::load(bytes_of(pdf), limits);
  EXPECT_TRUE(d) << (d ? "" : d.error().message);
  return std::move(*d);
}

// Page 3 hangs directly from the root, pages 5 and 6 from the inner node 4. The root's /Count of 3
// therefore counts pages, not its two kids.
std::string three_pages() {
  return raw_pdf({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>"},
      {3, "<< /Type /Page /Parent 2 0 R >>"},
      {4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>"},
      {5, "<< /Type /Page /Parent 4 0 R >>"},
      {6, "<< /Type /Page /Parent 4 0 R >>"},
  });
}

TEST(Reader, PagesInTreeOrder) {
  PdfDocument d = load(three_pages());
  auto pages = d.pages();
  ASSERT_TRUE(pages);
  // Each id is object number and generation. Node 4 is absent because a /Pages node is walked but
  // not listed.
  EXPECT_EQ(*pages, (std::vector<ObjectId>{{3, 0}, {5, 0}, {6, 0}}));
  EXPECT_EQ(d.version(), "1.7");
  EXPECT_FALSE(d.encrypted());
}

TEST(Reader, KidsCycleVisitsEachNodeOnce) {
  // Node 4 names its parent, itself, a page already listed and an empty node, so each way of
  // reaching something twice is tried. Only page 3 may come out.
  PdfDocument d = load(raw_pdf({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
      {3, "<< /Type /Page /Parent 2 0 R >>"},
      {4, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 4 0 R 3 0 R 5 0 R] >>"},
      {5, "<< /Type /Pages /Parent 4 0 R >>"},  // no kids: no page
  }));
  auto pages = d.pages();
  ASSERT_TRUE(pages);
  EXPECT_EQ(*pages, (std::vector<ObjectId>{{3, 0}}));
}

// A chain of `levels` /Pages nodes above one page, objects 2 .. levels + 2.
std::map<int, std::string> page_chain(int levels) {
  std::map<int, std::string> objs{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
  // The loop writes objects 2 to levels + 1, each with the next as its only kid. With levels = 1,
  // object 2 is the one /Pages node and object 3 the page. No /Count or /Parent is written, so a
  // walk has only /Kids to go by.
  for (int n = 2; n < levels + 2; ++n) objs[n] = "<< /Type /Pages /Kids [" + std::to_string(n + 1) + " 0 R] >>";
  objs[levels + 2] = "<< /Type /Page >>";
  return objs;
}

TEST(Reader, DeepPageTreeIsWalkedWithoutRecursion) {
  constexpr int depth = 100'000;
  const std::string pdf = raw_pdf(page_chain(depth));
  // Refused when loaded: the object model's own page walk would recurse
  // once per level.
  auto refused = PdfDocument::load(bytes_of(pdf));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "page tree is deeper than the limit of 1000 levels");
  // Allowed that deep, our own walk does not recurse.
  ReadLimits deep;
  // Above the chain's 100,000 /Pages levels, so the depth check lets it through and the walk in
  // `pages()` is what gets tested.
  deep.max_page_tree_depth = depth + 1;
  PdfDocument d = load(pdf, deep);
  auto pages = d.pages();
  ASSERT_TRUE(pages);
  EXPECT_EQ(pages->size(), 1u);
  // A tighter node cap makes the same tree an error.
  ReadLimits small = deep;
  // Copied from `deep` so that the depth limit cannot trip first. The chain has 100,001 nodes
  // against this cap of 1000.
  small.max_page_tree_nodes = 1000;
  auto capped = PdfDocument::load(bytes_of(pdf), small);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().message, "page tree exceeds the limit of 1000 nodes");
}

TEST(Reader, PageTreeShapeIsCheckedWhenLoaded) {
  ReadLimits limits;
  limits.max_page_tree_depth = 10;
  limits.max_page_tree_nodes = 10'000;
  // Levels counted as the object model recurses: every dictionary holding
  // /Kids, whatever its /Type, one level per node on the way down.
  for (const auto& [levels, ok] : std::vector<std::pair<int, bool>>{{1, true}, {10, true}, {11, false}}) {
    auto d = PdfDocument::load(bytes_of(raw_pdf(page_chain(levels))), limits);
    EXPECT_EQ(static_cast<bool>(d), ok) << levels;
  }
  // Ten levels fill objects 2 to 11 and put the page at 12, which is just allowed. Giving 12 a
  // /Kids entry makes it an eleventh level although its /Type says /Page, so the file must now be
  // refused.
  std::map<int, std::string> typed = page_chain(10);
  typed[12] = "<< /Type /Page /Kids [13 0 R] >>";
  typed[13] = "<< /Type /Page >>";
  EXPECT_FALSE(PdfDocument::load(bytes_of(raw_pdf(typed)), limits));
  // Every node naming the next one twice: 2^30 paths through 31 objects.
  // Each path costs the object model's walk a visit, so this is refused
  // at once rather than walked for ever.
  std::map<int, std::string> shared{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
  for (int n = 2; n < 32; ++n) {
    shared[n] = "<< /Type /Pages /Kids [" + std::to_string(n + 1) + " 0 R " + std::to_string(n + 1) + " 0 R] >>";
  }
  shared[32] = "<< /Type /Page >>";
  // The shared tree is 30 levels deep, which the earlier depth limit of 10 would refuse first.
  // Raising it leaves the node budget as the only limit that can trip.
  limits.max_page_tree_depth = 1000;
  auto s = PdfDocument::load(bytes_of(raw_pdf(shared)), limits);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, "page tree exceeds the limit of 10000 nodes");
  // Sharing within the budget loads; our walk lists the shared page once.
  shared[8] = "<< /Type /Page >>";
  PdfDocument small = load(raw_pdf(shared), limits);
  auto pages = small.pages();
  ASSERT_TRUE(pages);
  EXPECT_EQ(pages->size(), 1u);
  // A /Kids loop is left to the page walk, which visits each node once.
  PdfDocument loop = load(raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                   {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>"},
                                   {3, "<< /Type /Pages /Kids [2 0 R] >>"},
                                   {4, "<< /Type /Page /Parent 2 0 R >>"}}),
                          limits);
  // Node 3 leads back to the root, which has already been visited, so the walk goes on to page 4
  // and lists it once.
  auto looped = loop.pages();
  ASSERT_TRUE(looped);
  EXPECT_EQ(*looped, (std::vector<ObjectId>{{4, 0}}));
}

TEST(Reader, ReferencesAndMissingObjects) {
  PdfDocument d = load(raw_pdf({
      {1, "<< /Type /Catalog /Pages 2 0 R /Miss 9 0 R /Self 5 0 R /N null /A [1 /x (s) 2.5 true] >>"},
      {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
      {5, "5 0 R"},
  }));
  // `get` hands back an entry as it stands, here a reference, and `resolve` follows it to the
  // object. The /Miss entry below shows the two steps apart: `get` succeeds and only `resolve`
  // fails.
  auto root = d.resolve(*d.get(d.trailer(), "Root"));
  ASSERT_TRUE(root);
  ASSERT_TRUE(root->is(PdfObjectKind::Dictionary));
  auto miss = d.get(*root, "Miss");
  ASSERT_TRUE(miss);
  EXPECT_TRUE(miss->is(PdfObjectKind::Reference));
  auto r = d.resolve(*miss);
  ASSERT_FALSE(r);
  // The PDF standard reads a reference to a missing object as null. This reader reports an error
  // instead, and the text chunk tests expect the same message.
  EXPECT_EQ(r.error().message, "object ID 9 0 not found");
  // An object whose body is a reference to itself ends, whatever it reads as.
  auto self = d.resolve(*d.get(*root, "Self"));
  // Passes when `resolve` fails and also when it gives some other kind of object; only a result
  // that is still a reference is wrong.
  EXPECT_FALSE(self && self->is(PdfObjectKind::Reference));
  // A null entry is present, and reads as null.
  auto n = d.get(*root, "N");
  ASSERT_TRUE(n);
  EXPECT_TRUE(n->is(PdfObjectKind::Null));
  // A key that is absent gives no value at all, unlike the null entry above.
  EXPECT_FALSE(d.get(*root, "Nope"));
  // One item of each simple kind. Names come back without their slash and strings without their
  // parentheses.
  const auto items = d.array_items(*d.get(*root, "A"));
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].integer(), 1);
  EXPECT_TRUE(items[1].is_name("x"));
  EXPECT_EQ(items[2].bytes(), "s");
  EXPECT_FLOAT_EQ(items[3].real(), 2.5f);
  EXPECT_TRUE(items[4].boolean());
  // An unknown object number gives an empty result from `lookup`.
  EXPECT_FALSE(d.lookup({77, 0}));
}

// Compresses `data` written `repeat` times over as one zlib stream. The input is fed again each
// round instead of being joined first, so a gigabyte of input needs only one chunk in memory. With
// `repeat` 0 the loop does not run and the result is empty.
std::string deflate(std::string_view data, std::uint64_t repeat = 1) {
  // Must be zeroed: zlib reads null allocator fields as a request for its own defaults.
  z_stream z{};
  deflateInit(&z, 1);
  std::string out;
  std::vector<unsigned char> buf(1 << 16);
  for (std::uint64_t i = 0; i < repeat; ++i) {
    // zlib moves this pointer forward as it consumes input, so each round sets it back to the
    // start. The cast is there because `next_in` is not const by default; zlib does not write
    // through it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    // Only the last round may finish the stream. Finishing earlier would write the checksum and
    // end it, and the remaining rounds could not be added.
    const int flush = i + 1 == repeat ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = buf.data();
      z.avail_out = static_cast<uInt>(buf.size());
      // This is zlib's function, not a recursive call. The `z_stream` argument brings the global
      // namespace into the lookup, where a plain lookup would stop at this helper of the same
      // name.
      deflate(&z, flush);
      // Only the part of the buffer that was filled is kept. A completely filled buffer means more
      // output may be waiting, so the loop goes round again.
      out.append(reinterpret_cast<char*>(buf.data()), buf.size() - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in != 0));
  }
  deflateEnd(&z);
  return out;
}

TEST(Reader, DecodedStreamsAndTheirCaps) {
  const std::string small = deflate("BT (Hi) Tj ET");
  PdfDocument d = load(raw_pdf({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [] >>"},
      {3, testing::stream_object("/Filter /FlateDecode", small)},
      {4, testing::stream_object("/Filter /JBIG2Decode", "xx")},
      {5, testing::stream_object("", "raw")},
  }));
  auto s = d.decoded_stream(*d.lookup({3, 0}));
  ASSERT_TRUE(s);
  EXPECT_EQ(std::string(s->begin(), s->end()), "BT (Hi) Tj ET");
  // A filter the reader does not decode gives an error, not the undecoded bytes.
  EXPECT_FALSE(d.decoded_stream(*d.lookup({4, 0})));
  // Object 1 is a plain dictionary, so there is no stream to decode.
  EXPECT_FALSE(d.decoded_stream(*d.lookup({1, 0})));
  // Without a /Filter the data comes back unchanged.
  auto raw = d.decoded_stream(*d.lookup({5, 0}));
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->size(), 3u);
}

TEST(Reader, FlateBombStopsAtTheStreamCap) {
  // 1 GiB of zeros in about a megabyte.
  const std::string chunk(1 << 20, '\0');
  const std::string bomb = deflate(chunk, 1024);
  // The same bomb is stored twice, so that decoding object 4 meets a budget that object 3 has
  // already used.
  const std::string pdf = raw_pdf({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [] >>"},
      {3, testing::stream_object("/Filter /FlateDecode", bomb)},
      {4, testing::stream_object("/Filter /FlateDecode", bomb)},
  });
  ReadLimits limits;
  // 300 MiB lies between one and two times the 256 MiB stream limit, which is left at its default.
  // The first stream therefore trips the stream limit and the second the document's. This works
  // only because a failed decode still counts against the document; otherwise the second message
  // would equal the first.
  limits.max_decoded_bytes = std::uint64_t{300} << 20;
  PdfDocument d = load(pdf, limits);
  auto r = d.decoded_stream(*d.lookup({3, 0}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "decoded stream data exceeds the limit of 268435456 bytes");
  // The document's budget is spent: the next stream stops at once.
  auto again = d.decoded_stream(*d.lookup({4, 0}));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "decoded data of the document exceeds the limit of 314572800 bytes");
}

TEST(Reader, HostileFilesLoadOrFailFast) {
  const std::string good = three_pages();
  // Damage of several kinds: a file cut in half, a /Length far past the data, a /Prev that repeats
  // the startxref offset, a million open brackets, and two inputs with no PDF in them.
  std::vector<std::pair<std::string, std::string>> files = {
      {"truncated", good.substr(0, good.size() / 2)},
      {"length lie", testing::one_page_pdf("BT /F1 12 Tf (x) Tj ET", "<< >>", {{4, "<< /Length 99999 >>\nstream\nBT ET\nendstream"}})},
      {"xref loop", "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\nxref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 2 /Root 1 0 R /Prev 9 >>\nstartxref\n9\n%%EOF\n"},
      {"deep array", "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /A " + std::string(1'000'000, '[') + " >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n"},
      {"empty", ""},
      {"text", "hello world\n"},
  };
  // A hang or a blow-up is caught by the test's time limit, not a clock here.
  for (const auto& [name, bytes] : files) {
    auto d = PdfDocument::load(bytes_of(bytes));
    // Either outcome is accepted. A file that loads must also get through the page walk, whose
    // result does not matter, and a refusal must carry a message.
    if (d) (void)d->pages();
    else EXPECT_FALSE(d.error().message.empty()) << name;
  }
  // The loop above would also accept a successful load, so these two inputs are pinned here as
  // refusals.
  EXPECT_FALSE(PdfDocument::load(bytes_of("")));
  EXPECT_FALSE(PdfDocument::load(bytes_of("hello world\n")));
}

TEST(Reader, RegularFilesOnly) {
  const auto p = testing::write_temp("plain", "abc");
  auto ok = read_regular_file(p);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), 3u);
  // The second argument is a size limit in bytes: a file of 3 bytes is over a limit of 2.
  EXPECT_FALSE(read_regular_file(p, 2));
  // Reading this device would never reach an end, so it has to be refused by its type before any
  // reading.
  EXPECT_EQ(read_regular_file("/dev/zero").error().message, "not a regular file");
  EXPECT_EQ(read_regular_file("/nonexistent/x.pdf").error().message, "No such file or directory");
  EXPECT_EQ(read_regular_file(p.parent_path()).error().message, "Is a directory");
  const auto fifo = testing::temp_file("fifo", "");
  // `mkfifo` fails if the path exists, so `temp_file` must only have chosen a name.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Without a writer a blocking open or read would wait for ever.
  EXPECT_EQ(read_regular_file(fifo).error().message, "not a regular file");
  std::filesystem::remove(fifo);
  std::filesystem::remove(p);
}

TEST(Content, OperationsAndOperands) {
  const std::string c =
      "q 1 0 0 1 10 20 cm BT /F1 12 Tf [(A) -250 (B)] TJ << /MCID 3 /X [1 2] >> BDC ET Q\n"
      "BI /W 2 /H 2 /CS /G /BPC 8 ID \x01\x02\x03\x04 EI\n(after) Tj % comment\n";
  auto ops = decode_content_operations(bytes_of(c));
  ASSERT_TRUE(ops) << ops.error().message;
  std::vector<std::string> names;
  for (const auto& op : *ops) names.push_back(op.op);
  // The inline image from BI to EI leaves no operation, and its raw bytes are not taken for
  // operators. The Tj after it shows that reading resumes at the right place. The comment at the
  // end is dropped too.
  EXPECT_EQ(names, (std::vector<std::string>{"q", "cm", "BT", "Tf", "TJ", "BDC", "ET", "Q", "Tj"}));
  EXPECT_EQ((*ops)[1].operands.size(), 6u);
  EXPECT_EQ((*ops)[3].operands[0].bytes, "F1");
  const auto& tj = (*ops)[4].operands[0];
  ASSERT_EQ(tj.items.size(), 3u);
  EXPECT_EQ(tj.items[1].integer, -250);
  // A dictionary is one operand, with its entries in the order written; the array under /X is
  // nested inside the second entry.
  const auto& bdc = (*ops)[5].operands[0];
  ASSERT_EQ(bdc.entries.size(), 2u);
  EXPECT_EQ(bdc.entries[0].key, "MCID");
  EXPECT_EQ(bdc.entries[1].value.items.size(), 2u);
  EXPECT_EQ((*ops)[8].operands[0].bytes, "after");
}

TEST(Content, NestingAndOperationCaps) {
  // The brackets are never closed, but the depth limit is reached at the 65th, so that is the
  // error reported.
  auto deep = decode_content_operations(bytes_of(std::string(1'000'000, '[') + " TJ"));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message, "content stream: operands nested deeper than 64");
  ReadLimits limits;
  // Eight operators against a limit of three: exceeding it is an error, and the first three are
  // not returned as a partial result.
  limits.max_operations_per_stream = 3;
  auto many = decode_content_operations(bytes_of("q q q q Q Q Q Q"), limits);
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error().message, "content stream: more than 3 operations");
}

}  // namespace
}  // namespace qv::pdfread
