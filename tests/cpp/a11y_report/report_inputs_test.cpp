/*
 * Checks how optional report inputs are read: two Python dicts that become records, a
 * comma-separated list, and the UTC suffix of a timestamp. The dict tests parse an evaluated
 * expression, turn the record back into a dict and compare its repr, so one table row covers the
 * accepted types, the skipped keys and the output order. A parser reports failure by returning
 * false with a Python error pending, and a missing input is a success that leaves the optional
 * empty.
 */
#include "a11y/report/report_inputs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "python_env.h"

namespace qv::a11y {
namespace {

using python::PyRef;
using python::testing::eval;
using python::testing::pending_error_type;
using python::testing::take_error;

std::string repr_of(PyObject* o) {
  PyRef r = PyRef::steal(PyObject_Repr(o));
  if (!r) return "<repr failed: " + take_error() + ">";
  return PyUnicode_AsUTF8(r.get());
}

// The echo of the parsed summary, "none" without a record, or the error
// as "Type: message".
std::string summary_outcome(const std::string& expression) {
  PyRef value = eval(expression);
  if (!value) return "<bad test expression>";
  std::optional<PaginationTraceSummary> summary;
  if (!parse_pagination_trace_summary(value.get(), summary)) {
    // The type has to be read before take_error, which clears the pending error. Its own statement
    // fixes that order, since the operands of + may be evaluated in either order.
    const std::string type = pending_error_type();
    return type + ": " + take_error();
  }
  // Kept apart from "{}": None gives no record at all, while an empty dict gives a record with no
  // field set.
  if (!summary) return "none";
  PyRef echo = PyRef::steal(to_py_dict(*summary));
  return echo ? repr_of(echo.get()) : "<echo failed>";
}

// Follows the same steps as summary_outcome for the other record: evaluate, parse, then echo the
// result or name the error.
std::string signals_outcome(const std::string& expression) {
  PyRef value = eval(expression);
  if (!value) return "<bad test expression>";
  std::optional<DiagnosticSignals> signals;
  if (!parse_diagnostic_signals(value.get(), signals)) {
    const std::string type = pending_error_type();
    return type + ": " + take_error();
  }
  if (!signals) return "none";
  PyRef echo = PyRef::steal(to_py_dict(*signals));
  return echo ? repr_of(echo.get()) : "<echo failed>";
}

TEST(PaginationTraceSummaryParse, Table) {
  struct Case {
    const char* input;
    const char* outcome;
  };
  // A field takes anything Python can index with, so True becomes 1 while 3.0 and '3' are refused.
  // None counts as not given and unknown keys are skipped. The range is that of a signed 64-bit
  // integer: 2**63 - 1 is the largest value that fits, and 2**63 overflows. Negative numbers pass
  // unchanged.
  const Case cases[] = {
      {"None", "none"},
      {"{}", "{}"},
      {"{'page_count': 3, 'unknown': 'x'}", "{'page_count': 3}"},
      {"{'page_count': None}", "{}"},
      {"{'page_count': True}", "{'page_count': 1}"},
      {"{'page_count': -5, 'split_count': 0}", "{'page_count': -5, 'split_count': 0}"},
      {"{'page_count': 2**63 - 1}", "{'page_count': 9223372036854775807}"},
      {"{'page_count': -2**63}", "{'page_count': -9223372036854775808}"},
      // Any object with an index conversion counts.
      {"{'page_count': type('I', (), {'__index__': lambda self: 7})()}", "{'page_count': 7}"},
      {"{'page_count': '3'}", "TypeError: 'str' object cannot be interpreted as an integer"},
      {"{'page_count': 3.0}", "TypeError: 'float' object cannot be interpreted as an integer"},
      {"{'page_count': 2**63}", "OverflowError: int too big to convert"},
      // Echo in field order, not the caller's.
      {"{'text_overlap_count': 1, 'page_count': 2}", "{'page_count': 2, 'text_overlap_count': 1}"},
      // The first bad field in field order wins: page_count is read before
      // event_count.
      {"{'event_count': 'x', 'page_count': 1.5}", "TypeError: 'float' object cannot be interpreted as an integer"},
      {"[('page_count', 1)]", "ValueError: pagination_trace_summary must be a dict when supplied"},
      {"'page_count'", "ValueError: pagination_trace_summary must be a dict when supplied"},
      {"__import__('types').MappingProxyType({'page_count': 1})",
       "ValueError: pagination_trace_summary must be a dict when supplied"},
      {"__import__('collections').OrderedDict(page_count=4)", "{'page_count': 4}"},
      // The plain lookup: a subclass's own item access is not consulted.
      {"type('D', (dict,), {'__getitem__': lambda self, k: 99})(page_count=4)", "{'page_count': 4}"},
  };
  for (const Case& c : cases) EXPECT_EQ(summary_outcome(c.input), c.outcome) << c.input;
  // The failing rows had their errors taken in summary_outcome, so an error still pending here
  // would come from a row that claimed success.
  EXPECT_FALSE(PyErr_Occurred());
}

TEST(PaginationTraceSummaryParse, EveryFieldRoundTripsInOrder) {
  const char* const keys[] = {"page_count",           "event_count",           "transition_count",
                              "page_transition_count", "frame_transition_count", "placement_count",
                              "split_count",           "overflow_event_count",  "recoverable_overflow_count",
                              "fatal_overflow_count",  "low_coverage_page_count", "flowable_overlap_count",
                              "text_overlap_count"};
  // The trailing ", " that the loop below leaves before the closing brace is valid in a Python
  // dict literal, so the input needs no special case for its last item. The expected text does
  // need one, because repr prints no trailing comma.
  std::string input = "{";
  std::string expected = "{";
  // Given in reverse; each value is its position.
  for (int i = 12; i >= 0; --i) input += "'" + std::string(keys[i]) + "': " + std::to_string(i) + ", ";
  for (int i = 0; i <= 12; ++i) {
    if (i != 0) expected += ", ";
    expected += "'" + std::string(keys[i]) + "': " + std::to_string(i);
  }
  input += "}";
  expected += "}";
  EXPECT_EQ(summary_outcome(input), expected);
}

TEST(DiagnosticSignalsParse, Table) {
  struct Case {
    const char* input;
    const char* outcome;
  };
  // Flags are stricter than counts. A flag must be a real bool or a NumPy one, so 1, 0.0 and
  // 'true' are type errors, while None leaves it unset. A count follows the integer rules, which
  // is why True given for low_coverage_page_count comes back as 1. When several fields are bad,
  // the error reported is that of the first one read.
  const Case cases[] = {
      {"None", "none"},
      {"{}", "{}"},
      {"{'page_count_mismatch': False}", "{'page_count_mismatch': False}"},
      {"{'page_count_mismatch': None}", "{}"},
      {"{'page_count_mismatch': 1}", "TypeError: 'int' object cannot be converted to 'PyBool'"},
      {"{'layout_collapse_detected': 'true'}", "TypeError: 'str' object cannot be converted to 'PyBool'"},
      {"{'layout_collapse_detected': 0.0}", "TypeError: 'float' object cannot be converted to 'PyBool'"},
      {"{'semantic_table_alignment_drift': __import__('numpy').bool_(True)}",
       "{'semantic_table_alignment_drift': True}"},
      {"{'semantic_table_alignment_drift': __import__('numpy').bool_(False)}",
       "{'semantic_table_alignment_drift': False}"},
      // Only NumPy's own type counts, not one that merely shares its name.
      {"{'semantic_table_alignment_drift': type('numpy.bool_', (), {'__bool__': lambda self: True})()}",
       "TypeError: 'numpy.bool_' object cannot be converted to 'PyBool'"},
      // Counts come after the flags, whatever the caller's order.
      {"{'fragmented_table_cell_count': 2, 'low_coverage_page_count': True, 'page_count_mismatch': True}",
       "{'page_count_mismatch': True, 'low_coverage_page_count': 1, 'fragmented_table_cell_count': 2}"},
      {"{'missing_header_cell_count': 2**64}", "OverflowError: int too big to convert"},
      // All flags are read before any count.
      {"{'wrap_drift_block_count': 'x', 'typography_wrap_drift_detected': 1}",
       "TypeError: 'int' object cannot be converted to 'PyBool'"},
      {"[]", "ValueError: diagnostic_signals must be a dict when supplied"},
      {"'x'", "ValueError: diagnostic_signals must be a dict when supplied"},
      {"__import__('types').MappingProxyType({})", "ValueError: diagnostic_signals must be a dict when supplied"},
  };
  for (const Case& c : cases) EXPECT_EQ(signals_outcome(c.input), c.outcome) << c.input;
  EXPECT_FALSE(PyErr_Occurred());
}

TEST(DiagnosticSignalsParse, RecordHoldsValues) {
  PyRef value = eval("{'token_fragmentation_detected': True, 'pagination_overflow_detected': False, "
                     "'semantic_table_row_risk_count': -3}");
  ASSERT_TRUE(value);
  std::optional<DiagnosticSignals> signals;
  ASSERT_TRUE(parse_diagnostic_signals(value.get(), signals));
  ASSERT_TRUE(signals);
  // Fields not set here stay empty, so the comparison also shows that keys missing from the dict
  // were not filled with False or 0.
  DiagnosticSignals expected;
  expected.token_fragmentation_detected = true;
  expected.pagination_overflow_detected = false;
  expected.semantic_table_row_risk_count = -3;
  EXPECT_EQ(*signals, expected);
}

TEST(DictGetOpt, LookupErrorPassesThroughUnchanged) {
  // A key equal in hash to the wanted one whose comparison raises makes the
  // dict lookup itself fail.
  PyRef value = eval("(lambda K: {K(): 1})(type('K', (), {'__hash__': lambda self: hash('page_count'), "
                     "'__eq__': lambda self, o: 1/0}))");
  ASSERT_TRUE(value);
  std::optional<std::int64_t> n;
  // The getter must return false here and not treat the failed lookup as an absent key, which
  // would silently drop the field.
  EXPECT_FALSE(dict_get_opt_i64(value.get(), "page_count", n));
  EXPECT_EQ(pending_error_type(), "ZeroDivisionError");
  // Clears the first error, so the check on the second call cannot be met by what the first one
  // left behind.
  take_error();
  std::optional<PaginationTraceSummary> summary;
  EXPECT_FALSE(parse_pagination_trace_summary(value.get(), summary));
  EXPECT_EQ(pending_error_type(), "ZeroDivisionError");
  take_error();
  // A failed parse leaves the caller's optional empty; no half-filled record gets out.
  EXPECT_FALSE(summary);
}

TEST(SplitCommaList, Table) {
  using List = std::optional<std::vector<std::string>>;
  struct Case {
    std::optional<std::string> text;
    List expected;
  };
  // Text is cut at each comma, the pieces are trimmed and empty ones dropped: "a, b,,a" gives "a",
  // " b", "" and "a", hence a, b, a with the duplicate kept. If no piece is left the result is
  // nullopt, not an empty list. Quotes do not protect a comma. The no-break space literal is
  // closed before "a b" because the hex escape would otherwise swallow the letter a.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {" , ", std::nullopt},
      {",,,", std::nullopt},
      {"x", List{{"x"}}},
      {"a, b,,a", List{{"a", "b", "a"}}},
      // Unicode white space (no-break space, ideographic space) is trimmed,
      // inner blanks stay.
      {"\xc2\xa0" "a b\xe3\x80\x80,\tc\n", List{{"a b", "c"}}},
      {"\"a,b\"", List{{"\"a", "b\""}}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_comma_list(c.text), c.expected) << c.text.value_or("<none>");
}

TEST(UtcOffsetToZ, Table) {
  // The replacement is not tied to the end of the text: each "+00:00" becomes "Z", so two in a row
  // give "ZZ" and "+00:00:00" gives "Z:00". Other offsets such as "+01:00" stay as they are.
  const std::pair<const char*, const char*> cases[] = {
      {"2024-03-01T08:00:00.250000+00:00", "2024-03-01T08:00:00.250000Z"},
      {"2024-03-01T08:00:00+00:00", "2024-03-01T08:00:00Z"},
      {"2024-03-01T08:00:00+01:00", "2024-03-01T08:00:00+01:00"},
      {"+00:00+00:00", "ZZ"},
      {"+00:00:00", "Z:00"},
      {"++00:00", "+Z"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utc_offset_to_z(in), out) << in;
}

}  // namespace
}  // namespace qv::a11y
