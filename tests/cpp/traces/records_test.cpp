/*
 * Checks the small parts that the trace reports are built from: owner records and their tallies,
 * text statistics and overlap detection, and the parsing of event and box markers. Most tests are
 * tables of inputs and expected results. Two compare a fast path with a slower reference: the
 * overlap sweep with a plain double loop, and the one-pass reader of known event fields with the
 * general parser. The references are there to be simple, so a mismatch points first at the fast
 * path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "traces/event_fields.h"
#include "traces/owner.h"
#include "traces/text_stats.h"

namespace qv::traces {
namespace {

TEST(Owner, ApplyMetaLabelAndKey) {
  OwnerRecord o;
  // Trimming covers Unicode space as well: the ideographic space U+3000 goes along with the ASCII
  // ones.
  o.apply_meta("qv.owner.role", "  main \u3000");
  EXPECT_EQ(o.role, "main");
  // A value that is blank after trimming clears the field rather than storing an empty string.
  o.apply_meta("qv.owner.role", "   ");
  EXPECT_FALSE(o.role);
  o.apply_meta("qv.owner.page", "3");
  o.apply_meta("QV.owner.role", "x");
  // The unknown field page and the upper-case QV prefix were both ignored, so with the role
  // cleared the record equals a new one.
  EXPECT_EQ(o, OwnerRecord{});

  struct Case {
    OwnerRecord owner;
    std::optional<std::string> label, key;
    bool identity;
  };
  // Classes alone identify nothing: there is no label, no key and no identity, so tallies have
  // nothing to file such an owner under.
  OwnerRecord classes_only;
  classes_only.classes = "a b";
  OwnerRecord tag_id;
  tag_id.tag = "p", tag_id.id = "x";
  OwnerRecord comp_sel;
  // Label and key are chosen separately. Here the component gives the label and the selector the
  // key; in the case above the tag gives the label and the id the key.
  comp_sel.component = "card", comp_sel.selector = "div";
  const Case cases[] = {{classes_only, std::nullopt, std::nullopt, false},
                        {tag_id, "p", "x", true},
                        {comp_sel, "card", "div", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.owner.label(), c.label);
    EXPECT_EQ(c.owner.key(), c.key);
    EXPECT_EQ(c.owner.has_identity(), c.identity);
  }
}

TEST(Owner, Tallies) {
  OwnerRecord a;
  a.selector = "k", a.role = "first";
  OwnerRecord b = a;
  b.role = "second";
  OwnerSumTally sums;
  sums.add_value(a, -3.0);
  sums.add_value(a, std::nan(""));
  ASSERT_EQ(sums.entries().size(), 1u);
  // Both -3 and NaN add 0, yet the entry for k exists. A NaN that got into the sum would spoil
  // each later addition.
  EXPECT_EQ(sums.entries().at("k").value, 0.0);
  sums.add_value(b, 2.5);
  EXPECT_EQ(sums.entries().at("k").value, 2.5);
  // Owners a and b share the key k, so their values are pooled, and the record met first is the
  // one kept.
  EXPECT_EQ(sums.entries().at("k").owner.role, "first");
  // An owner without a key is dropped, so the size stays 1.
  sums.add_value(OwnerRecord{}, 5.0);
  EXPECT_EQ(sums.entries().size(), 1u);

  OwnerCountTally counts;
  counts.increment(a);
  counts.increment(b);
  EXPECT_EQ(counts.entries().at("k").value, 2u);
}

TEST(TextStats, SampleText) {
  // The limit is 48 characters, not bytes. Exactly 48 pass unchanged, while 49 become 48 plus
  // three dots.
  const std::string s48(48, 'a');
  std::string cjk;
  // Each of these characters takes 3 bytes in UTF-8, so 49 of them are 147 bytes; a cut by bytes
  // would come far too early or split a character.
  for (int i = 0; i < 49; ++i) cjk += "\u4e2d";
  std::string cjk48;
  for (int i = 0; i < 48; ++i) cjk48 += "\u4e2d";
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {s48, s48},
      {s48 + "b", s48 + "..."},
      {cjk, cjk48 + "..."},
      {"a\tb\nc\u00a0d", "a b c\u00a0d"},
      {std::string("x\xff"), "x\uFFFD"},
  };
  // Tab and newline become spaces but the no-break space is kept, and a byte that is not valid
  // UTF-8 turns into U+FFFD.
  for (const auto& [in, want] : cases) EXPECT_EQ(sample_text(in), want) << in;
}

TEST(TextStats, TokenStats) {
  struct Case {
    std::string text;
    TextTokenStats want;  // tokens, single, max, chars, alpha, ws, upper
  };
  // Counts are of characters, not bytes: the case with U+3000 is 12 bytes long but has 4
  // characters, 3 of them letters and one white space, in two tokens. Letters without case never
  // count as upper.
  const Case cases[] = {
      {"", {}},
      {"   ", {0, 0, 0, 3, 0, 3, 0}},
      {"Abc  def", {2, 0, 3, 8, 6, 2, 1}},
      {"\u4e2d\u3000\u6587\u6587", {2, 1, 2, 4, 3, 1, 0}},
      {"a\tb", {2, 2, 1, 2, 2, 0, 0}},  // the tab separates but counts nowhere
      {"12,!", {1, 0, 4, 4, 0, 0, 0}},
      {"\u00c9t\u00e9", {1, 0, 3, 3, 3, 0, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(text_token_stats(c.text), c.want) << c.text;
}

TextDraw box_draw(float x0, float y0, float x1, float y1, std::uint64_t index) {
  TextDraw d;
  // command_index is twice index, so from the second draw on a mix-up of the two shows in the
  // results.
  d.x0 = x0, d.y0 = y0, d.x1 = x1, d.y1 = y1, d.index = index, d.command_index = index * 2;
  d.text = "t" + std::to_string(index);
  return d;
}

TEST(TextStats, OverlapSamples) {
  // Identical thin boxes overlap; edge-sharing ones do not.
  auto same = collect_text_overlap_samples({box_draw(0, 0, 10, 2, 0), box_draw(0, 0, 10, 2, 1)});
  EXPECT_EQ(same.count, 1u);
  ASSERT_EQ(same.samples.size(), 1u);
  EXPECT_EQ(same.samples[0].w, 10.0f);
  EXPECT_EQ(same.samples[0].h, 2.0f);
  // The second draw has index 1 and thus command index 2, which shows that b is the later draw of
  // the pair.
  EXPECT_EQ(same.samples[0].b.command_index, 2u);
  EXPECT_EQ(same.samples[0].a.text, "t0");
  EXPECT_EQ(collect_text_overlap_samples({box_draw(0, 0, 10, 10, 0), box_draw(10, 0, 20, 10, 1)}).count, 0u);

  std::vector<TextDraw> five;
  // Left edges run 5, 4, 3, 2, 1 while the right edge stays at 20, so all boxes overlap and give 5
  // * 4 / 2 = 10 pairs. A sweep by x meets draw 4 first, yet the four samples kept must be those
  // lowest in draw order: 0 with 1, 2, 3 and 4.
  for (std::uint64_t i = 0; i < 5; ++i) five.push_back(box_draw(5 - i, 0, 20, 10, i));  // x-order reversed
  auto many = collect_text_overlap_samples(five);
  EXPECT_EQ(many.count, 10u);
  ASSERT_EQ(many.samples.size(), 4u);
  for (std::uint64_t k = 0; k < 4; ++k) {
    EXPECT_EQ(many.samples[k].a.index, 0u);
    EXPECT_EQ(many.samples[k].b.index, k + 1);
  }
}

TEST(TextStats, OverlapSweepMatchesAllPairs) {
  // Pseudo-random boxes including NaN edges, scattered, in text lines (the
  // sweep runs along y) and in columns (along x): the sweep finds the same
  // pairs as the direct double loop.
  // "rows" puts the boxes on a few shared baselines, as justified words sit,
  // with an infinite edge now and then across the sweep axis; "page" is the
  // same in line order with no NaN along y, as a rendered page comes.
  struct Shape {
    const char* name;
    float sx, sy, w, h;  // spread and size of the boxes
    float row = 0;       // when set, y snaps down to a multiple of it
    bool in_line_order = false;
  };
  for (const Shape& shape : {Shape{"scattered", 200, 200, 30, 30}, Shape{"lines", 400, 600, 40, 10},
                             Shape{"columns", 600, 400, 10, 40}, Shape{"rows", 600, 600, 40, 10, 15},
                             Shape{"page", 600, 600, 40, 10, 15, true}}) {
    SCOPED_TRACE(shape.name);
    std::vector<SweepBox> boxes;
    std::uint32_t seed = 12345;
    auto next = [&] {
      // The fixed seed and unsigned wrap-around give the same boxes on each run, so a failure can
      // be repeated.
      seed = seed * 1664525u + 1013904223u;
      // Dropping 8 bits leaves 24, which a float holds exactly, so the result lies in [0, 1) and
      // never rounds up to 1.
      return static_cast<float>(seed >> 8) / static_cast<float>(1 << 24);
    };
    for (int i = 0; i < 300; ++i) {
      float x = next() * shape.sx, y = next() * shape.sy;
      // With a row of 15, y = 37 becomes floor(37 / 15) * 15 = 30, which puts many boxes on the
      // same top edge.
      if (shape.row > 0) y = std::floor(y / shape.row) * shape.row;
      SweepBox b{x, y, x + next() * shape.w, y + (shape.row > 0 ? shape.h : next() * shape.h)};
      if (shape.row > 0 && i % 47 == 5) b.x1 = INFINITY;
      // Box 0 meets this condition and the two below, so in the shapes not in line order it has
      // three NaN edges at once.
      if (i % 37 == 0) b.x0 = std::nanf("");
      if (i % 41 == 0 && !shape.in_line_order) b.y1 = std::nanf("");
      if (i % 43 == 0 && !shape.in_line_order) b.y0 = std::nanf("");
      boxes.push_back(b);
    }
    // The comparison on y0 is a valid ordering only without NaN, which is why the y edges of this
    // shape were spared above. A stable sort keeps the boxes of one row in the order they were
    // made.
    if (shape.in_line_order)
      std::stable_sort(boxes.begin(), boxes.end(), [](const SweepBox& p, const SweepBox& q) { return p.y0 < q.y0; });
    std::uint64_t count = 0;
    std::vector<std::pair<std::size_t, std::size_t>> first;
    // With j starting after i, each pair is seen once and in ascending order, so the first four
    // pairs are the ones the sweep has to return, whatever order it finds them in.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        const float l = nan_max(boxes[i].x0, boxes[j].x0), bt = nan_max(boxes[i].y0, boxes[j].y0);
        const float w = nan_min(boxes[i].x1, boxes[j].x1) - l, h = nan_min(boxes[i].y1, boxes[j].y1) - bt;
        // Both sides must be at least 1 and the area at least 4: 1 by 4 counts, 1 by 3 does not. A
        // NaN width or height fails the comparisons and leaves the pair out.
        if (w >= 1 && h >= 1 && w * h >= 4) {
          ++count;
          if (first.size() < 4) first.push_back({i, j});
        }
      }
    }
    // The 4 limits the pairs handed back, as in the loop above; the count goes on past it.
    const auto got = count_overlapping_pairs(boxes, 4);
    EXPECT_EQ(got.count, count);
    EXPECT_EQ(got.first, first);
    // Without this, a shape that yields no overlaps would pass by comparing two empty results.
    EXPECT_GT(count, 10u);
  }
}

TEST(TextStats, ManyTinyDrawsSweepQuickly) {
  std::vector<TextDraw> draws;
  for (std::uint64_t i = 0; i < 100000; ++i) {
    // Boxes are 2 wide and start 3 apart, so a gap of 1 separates neighbours. The largest x is
    // 299997, which a float holds exactly, so rounding cannot close a gap. Comparing all pairs
    // would take about 5 billion steps.
    const float x = static_cast<float>(i) * 3.0f;
    draws.push_back(box_draw(x, 0, x + 2, 2, i));
  }
  EXPECT_EQ(collect_text_overlap_samples(draws).count, 0u);
}

TEST(EventFields, ParseAndTypedGetters) {
  const std::string value = "event=layout|a=1|a=2|junk|=x|empty=|b=c=d|n=+7|z=-0|flag=1|f2=01|sp= 1";
  const EventFields f = parse_event_fields(value);
  // The last of several equal names wins. A part without an equals sign is no field, an empty name
  // is a legal one, and a value runs from the first equals sign to the next bar.
  EXPECT_EQ(event_field(f, "a"), "2");
  EXPECT_EQ(event_field(f, ""), "x");
  EXPECT_EQ(event_field(f, "b"), "c=d");
  EXPECT_FALSE(event_field(f, "junk"));
  EXPECT_EQ(event_field(f, "empty"), "");
  // An empty value is present but is neither a number nor a set flag, while as base64 it decodes
  // to an empty string.
  EXPECT_FALSE(event_int_field(f, "empty"));
  EXPECT_FALSE(event_flag_field(f, "empty"));
  EXPECT_EQ(decode_b64_field(f, "empty"), "");
  EXPECT_EQ(event_int_field(f, "n"), 7);
  EXPECT_EQ(event_int_field(f, "z"), 0);
  EXPECT_FALSE(event_int_field(f, "sp"));
  EXPECT_TRUE(event_flag_field(f, "flag"));
  // The flag is matched as text: 01 does not set it, though it is 1 as a number.
  EXPECT_FALSE(event_flag_field(f, "f2"));
  EXPECT_FALSE(event_flag_field(f, "missing"));

  // Eighteen digits stay below 10^18 and so fit in 64 bits; from nineteen on the range matters, as
  // the pair around 9223372036854775807 shows. The characters / and : sit directly before 0 and
  // after 9 in ASCII, which catches a digit test that is off by one.
  const std::pair<std::string, std::optional<std::int64_t>> ints[] = {
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN}, {"9223372036854775808", std::nullopt},
      {"-", std::nullopt},   {"+", std::nullopt},  {"1.5", std::nullopt}, {"1 ", std::nullopt},
      {"", std::nullopt}, {"99999999999999999999999", std::nullopt},
      // Around the 18 digits that are read without range checks.
      {"999999999999999999", 999999999999999999}, {"-999999999999999999", -999999999999999999},
      {"+000000000000000000", 0}, {"1000000000000000000", 1000000000000000000}, {"12345678901234567a", std::nullopt},
      {"1234567890123456789a", std::nullopt}, {"+-1", std::nullopt}, {"-0", 0}, {"1/", std::nullopt},
      {":", std::nullopt}};
  for (const auto& [text, want] : ints) EXPECT_EQ(parse_strict_int(text), want) << text;
}

TEST(EventFields, OwnerFields) {
  // "main|x" and "div#a" in URL-safe base64; padded and non-UTF-8 values drop.
  const std::string value = "event=layout|owner_role_b64=bWFpbnx4|owner_selector_b64=ZGl2I2E|owner_tag_b64=cA==|owner_id_b64=_w";
  const EventFields f = parse_event_fields(value);
  const OwnerRecord o = decode_owner_b64_fields(f);
  // The decoded role contains a bar, the separator of event fields; written plainly it would have
  // ended the field early.
  EXPECT_EQ(o.role, "main|x");
  EXPECT_EQ(o.selector, "div#a");
  EXPECT_FALSE(o.tag);
  EXPECT_FALSE(o.id);
  EXPECT_FALSE(o.classes);
}

TEST(EventFields, KnownFieldsReadAsTheGeneralParser) {
  // The one-pass reader of the trace's own fields gives what the general
  // parser gives for each of them: writer order, shuffled, repeated, junk.
  const std::string values[] = {
      "event=layout|source_order=3|segment_index=0|flowable=P|frame_index=0|is_last_frame=1|placed_on_page_before=0|"
      "result=split|reason=r|overflow_severity=none|cursor_y_before=10|avail_w=500|avail_h=700|frame_x=36000|"
      "frame_y=36000|frame_w=1|frame_h=2|wrapped_w=3|wrapped_h=4|placed_x=5|placed_y=6|placed_w=7|placed_h=8|"
      "owner_role_b64=bWFpbnx4|owner_id_b64=_w",
      "event=transition|to_page=3|from_page=2|reason=a=b|reason=frame_overflow|flowable=|junk|=x|to_frame_index=-1",
      "owner_selector_b64=ZGl2I2E|event=layout|event|event=|placed_w=1|placed_w=2|unknown=7|source_order=+4|",
      "", "|||", "event", "=", "placed_h==5|frame_x",
      // The expected next name as a prefix of another name, without '=',
      // cut short, and with '=' in its value.
      "event=layout|source_orderx=5|source_order|source_ord=1|segment_index=1=2|flowable|frame_index=7",
      "event=layout|sou", "event=layout|source_order=", "event=layout|source_order=9|",
      "from_page=1|to_page=2|from_frame_index=3|to_frame_index=4|reason=x|flowable=y|source_order=5"};
  for (const std::string& v : values) {
    SCOPED_TRACE(v);
    const EventFields general = parse_event_fields(v);
    const KnownEventFields known(v);
    // The enum value is also the index into kEventFieldNames, so both must keep the same order. A
    // field added to both is compared here without a change to the test.
    for (std::size_t i = 0; i < kEventFieldCount; ++i) {
      const auto f = static_cast<EventField>(i);
      EXPECT_EQ(known.text(f), event_field(general, kEventFieldNames[i])) << kEventFieldNames[i];
      EXPECT_EQ(known.int_value(f), event_int_field(general, kEventFieldNames[i])) << kEventFieldNames[i];
      EXPECT_EQ(known.flag(f), event_flag_field(general, kEventFieldNames[i])) << kEventFieldNames[i];
    }
    // Owner fields are decoded from base64 on both sides, so this also covers values that are
    // dropped.
    EXPECT_EQ(known.owner(), decode_owner_b64_fields(general));
  }
}

TEST(EventFields, BboxMarkers) {
  const auto five = parse_bbox_marker("1000,-2500,300,4,9");
  ASSERT_TRUE(five);
  // Marker numbers are thousandths: 1000 reads as 1.0 and 300 as 0.3. The fifth number is ignored,
  // but fewer than four, an empty one or a fraction rejects the whole marker.
  EXPECT_EQ(five->x, 1.0f);
  EXPECT_EQ(five->y, -2.5f);
  EXPECT_EQ(five->w, 0.3f);
  EXPECT_EQ(five->h, 0.004f);
  for (const char* bad : {"1,2,3", "1,,3,4", "1,2.5,3,4", "", "a,b,c,d"}) EXPECT_FALSE(parse_bbox_marker(bad)) << bad;
}

TEST(EventFields, BoxOverlaps) {
  struct Case {
    std::vector<Box> boxes;
    std::uint64_t want;
  };
  // Boxes are x, y, width and height, not edges: the second box of the first case spans x from 10
  // to 20 and only touches its neighbour. In the third case y runs from 0 to 10 and from 9.5 to
  // 19.5, so the overlap is 0.5 high, under the minimum of 1.
  const Case cases[] = {
      {{{0, 0, 10, 10}, {10, 0, 10, 10}}, 0},                  // touching edge
      {{{0, 0, 2, 2}, {0, 0, 2, 2}}, 1},                       // area exactly 4
      {{{0, 0, 10, 10}, {0, 9.5f, 10, 10}}, 0},                // 10 x 0.5
      {{{0, 0, 10, 10}, {1, 1, 10, 10}, {2, 2, 10, 10}}, 3},   // three mutual
      {{{0, 0, 0, 10}, {0, 0, 10, 10}}, 0},                    // width 0 never counts
      {{{0, 0, std::nanf(""), 10}, {0, 0, 10, 10}}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(count_box_overlaps(c.boxes), c.want);
}

}  // namespace
}  // namespace qv::traces
