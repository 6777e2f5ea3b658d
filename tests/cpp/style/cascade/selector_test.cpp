/*
 * Compiles selector texts and turns the result back into a canonical string, so that one table row
 * pins down a whole compiled structure. The three describe() overloads call one another in a
 * circle: selector, compound, pseudo, and back to selector for the arguments of :not(). The
 * remaining tests read the compiled data directly: interned names, specificity counts, nth
 * formulas, keyword cursors, and the sibling and position queries. Selectors are compiled against
 * a NameTable, and name ids are compared within the table that issued them.
 */
#include "style/cascade/selector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "css/parser.h"

namespace qv::style {
namespace {

// Declared ahead because the pseudo overload below calls it for :not() arguments, while its
// definition has to follow the compound overload that it uses itself.
std::string describe(const CompiledSelector& s);

std::string describe(const PseudoSelector& p) {
  // Used by the Nth kinds alone, with the two flags in a fixed order: nth-last-of-type(2) sets
  // both and prints "last-of-type-index(2)".
  std::string prefix = std::string(p.from_end ? "last-" : "") + (p.of_type ? "of-type-" : "");
  switch (p.kind) {
    case PseudoKind::Root: return "root";
    // The child and of-type forms share one kind, so the flag has to be printed here or a mix-up
    // of the two would go unnoticed.
    case PseudoKind::FirstChild: return p.of_type ? "first-of-type" : "first-child";
    case PseudoKind::LastChild: return p.of_type ? "last-of-type" : "last-child";
    case PseudoKind::OnlyOfType: return "only-of-type";
    case PseudoKind::NthEven: return prefix + "even";
    case PseudoKind::NthOdd: return prefix + "odd";
    case PseudoKind::NthIndex: return prefix + "index(" + std::to_string(p.index) + ")";
    case PseudoKind::NthFormula:
      return prefix + "formula(" + std::to_string(p.a) + "," + std::to_string(p.b) + ")";
    case PseudoKind::Hover: return "hover";
    case PseudoKind::Before: return "before";
    case PseudoKind::After: return "after";
    case PseudoKind::Marker: return "marker";
    case PseudoKind::Unsupported: return "unsupported";
    case PseudoKind::Not: {
      std::string out = "not(";
      for (std::size_t i = 0; i < p.arguments.size(); ++i) {
        if (i > 0) out += ", ";
        out += describe(p.arguments[i]);
      }
      return out + ")";
    }
  }
  // Reached when the kind is none of the enumerators above. The switch has no default, so a
  // compiler that warns about unhandled enumerators can point at a newly added kind.
  return "?";
}

std::string describe(const CompoundSelector& c) {
  // Indexed by the numeric value of AttributeOperator, so the strings must stay in the order of
  // the enumerators. The empty first entry belongs to a bare test such as [href].
  static constexpr const char* kOps[] = {"", "=", "~=", "|=", "^=", "$=", "*="};
  std::string out = c.tag.value_or("");
  if (c.id) out += "#" + *c.id;
  for (const std::string& k : c.classes) out += "." + k;
  for (const AttributeTest& a : c.attributes) {
    out += "[" + a.name + kOps[static_cast<int>(a.op)];
    if (a.op != AttributeOperator::Exists) out += a.value ? "<" + *a.value + ">" : "<none>";
    out += "]";
  }
  for (const PseudoSelector& p : c.pseudos) out += ":" + describe(p);
  return out;
}

std::string describe(const CompiledSelector& s) {
  // Indexed by the numeric value of the combinator, with the same dependence on enumerator order
  // as the operator strings.
  static constexpr const char* kCombinators[] = {" ", " > ", " + ", " ~ ", " ? "};
  std::string out;
  for (std::size_t i = 0; i < s.compounds.size(); ++i) {
    // Combinator i - 1 stands between compounds i - 1 and i, so there is one fewer than there are
    // compounds. at() throws if the list is too short, which fails the test instead of reading
    // past the end.
    if (i > 0) out += kCombinators[static_cast<int>(s.combinators.at(i - 1))];
    out += describe(s.compounds[i]);
  }
  return out;
}

// The marker "<nothing>" keeps a text that does not compile apart from a selector that would print
// as an empty string. The name table can be local because the description is built from the
// selector's own strings before either goes away.
std::string compiled(std::string_view text) {
  NameTable names;
  const std::optional<CompiledSelector> s = compile_selector(text, names);
  return s ? describe(*s) : "<nothing>";
}

// Selector texts and what they compile to: combinators, attribute tests,
// pseudo kinds, names lower-cased, and the inputs that yield nothing.
TEST(CompileSelector, Structure) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Stray combinators at either end vanish and the last of a run wins: "a > + b" gives "a + b". A
  // second id replaces the first. A bad nth argument or an empty :not() removes just that pseudo,
  // while an empty compound as in "a ." rejects the whole text. Functional names match in lower
  // case only, so :NOT(.a) is unsupported although :First-Child is recognised. In ".\31 0.x" the
  // hex escape 31 is the character 1 and the space ends the escape, which leaves the class "10".
  const Case cases[] = {
      {"div>p", "div > p"},
      {"div > p", "div > p"},
      {"div  >p", "div > p"},
      {"a ~ b", "a ~ b"},
      {"a + b", "a + b"},
      {"a b", "a b"},
      {"a\xC2\xA0" "b", "a b"},  // no-break space is white space
      {"> a", "a"},
      {"a >", "a"},
      {"a > > b", "a > b"},
      {"a > + b", "a + b"},
      {"ul > li.item:nth-child(2n+1)::marker", "ul > li.item:formula(2,1):marker"},
      {"[data-x=\"a > b\"]", "[data-x=<a > b>]"},
      {"a[title=\"x y\"]", "a[title=<x y>]"},
      {"[title='x y' i]", "[title=<x y>]"},
      {"[title=\"say \\\"hi\\\"\"]", "[title=<say \"hi\">]"},
      {".md\\:red", ".md:red"},
      {".w-1\\/2", ".w-1/2"},
      {"#a\\.b", "#a.b"},
      {".\\31 0.x", ".10.x"},
      {".a\\ b > c", ".a b > c"},
      {"\\[x\\]", "[x]"},
      {"[data-\\:x=a\\ b]", "[data-:x=<a b>]"},
      {".md\\:hover\\:x:hover", ".md:hover:x:hover"},
      {"[lang=en i]", "[lang=<en>]"},
      {"[href]", "[href]"},
      {"[a=]", "[a=<none>]"},
      {"[a^=\"\"]", "[a^=<none>]"},
      {"[HREF|='en']", "[href|=<en>]"},
      {"[a~=x][b$=y][c*=z]", "[a~=<x>][b$=<y>][c*=<z>]"},
      {"a[data-t^='x:']:hover", "a[data-t^=<x:>]:hover"},
      {"a[data-t='x:y']", "a[data-t=<x:y>]"},
      {"a[title='x]y']", "a[title=<x]y>]"},
      {"[unclosed=x", "[unclosed=<x>]"},
      {"DIV#Main.Note", "div#main.note"},
      {"#a#b", "#b"},
      {".a.b", ".a.b"},
      {"p::first-line", "p:unsupported"},
      {"p::before", "p:before"},
      {"p:before", "p:before"},
      {"p::AFTER", "p:after"},
      {"li:nth-child(odd)", "li:odd"},
      {"li:nth-child(EVEN)", "li:even"},
      {"li:nth-child(+3)", "li:index(3)"},
      {"li:nth-child(2n+1)", "li:formula(2,1)"},
      {"li:nth-child(0)", "li:formula(0,0)"},
      {"li:nth-child(x)", "li"},
      {"li:nth-child(99999999999999999999)", "li"},
      {"li:nth-of-type(2)", "li:of-type-index(2)"},
      {"li:nth-of-type(-n+3)", "li:of-type-formula(-1,3)"},
      {"li:nth-last-of-type(2)", "li:last-of-type-index(2)"},
      {"li:nth-last-of-type(odd)", "li:last-of-type-odd"},
      {"li:nth-last-of-type(x)", "li"},
      {"p:First-Of-Type:last-of-type", "p:first-of-type:last-of-type"},
      {"p:only-of-type", "p:only-of-type"},
      {"p:nth-last-child(2)", "p:unsupported"},
      {":NOT(.a)", ":unsupported"},
      {":Nth-Child(2)", ":unsupported"},
      {":First-Child", ":first-child"},
      {":root", ":root"},
      {":last-child:hover", ":last-child:hover"},
      {"p:not(.a .b)", "p:not(.a .b)"},
      {"a:not(.x, .y)", "a:not(.x, .y)"},
      {"a:not(div > .x)", "a:not(div > .x)"},
      {"a:not(:nth-child(2))", "a:not(:index(2))"},
      {"a:not(.b, :not(.c))", "a:not(.b, :not(.c))"},
      {"a:not(.)", "a"},
      {"a:not()", "a"},
      {"a:not(.x):not(.y)", "a:not(.x):not(.y)"},
      {"", "<nothing>"},
      {"   ", "<nothing>"},
      {"*", "*"},
      {"*.a", "*.a"},
      {".", "<nothing>"},
      {"a .", "<nothing>"},
      {"> +", "<nothing>"},
  };
  for (const Case& c : cases) EXPECT_EQ(compiled(c.text), c.expected) << c.text;
}

// Wraps .a in the given number of :not() calls: depth 2 yields ":not(:not(.a))".
std::string nested_not(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += ":not(";
  s += ".a";
  for (int i = 0; i < depth; ++i) s += ")";
  return s;
}

// :not() compiles up to 32 levels deep; one more and the whole selector is
// dropped, also when the deep entry stands in a list or a later compound.
TEST(CompileSelector, NotDepthCap) {
  NameTable names;
  EXPECT_TRUE(compile_selector(nested_not(kMaxNotDepth), names));
  EXPECT_FALSE(compile_selector(nested_not(kMaxNotDepth + 1), names));
  EXPECT_FALSE(compile_selector("div " + nested_not(kMaxNotDepth + 1), names));
  // The outer :not() is a level of its own, so an entry that would compile alone at the limit of
  // 32 ends up at level 33 here.
  EXPECT_FALSE(compile_selector(":not(.x, " + nested_not(kMaxNotDepth) + ")", names));
  // Far beyond the limit the answer is still a plain refusal, so nesting depth in the input must
  // not turn into unbounded recursion.
  EXPECT_FALSE(compile_selector(nested_not(5000), names));
}

// Names are interned into the table the selector compiles against; the
// universal tag is not a name.
TEST(CompileSelector, InternsNames) {
  NameTable names;
  const auto s = compile_selector("*#Main.a.B > P", names);
  ASSERT_TRUE(s);
  // Compounds are kept in source order, so index 0 is the leftmost one, "*#main.a.b", and index 1
  // is "p".
  const CompoundSelector& first = s->compounds[0];
  EXPECT_EQ(first.tag_name, kNoName);
  EXPECT_EQ(names.text(first.id_name), "main");
  ASSERT_EQ(first.class_names.size(), 2u);
  EXPECT_EQ(names.text(first.class_names[1]), "b");
  EXPECT_EQ(s->compounds[1].tag_name, names.find("p"));
  // find() reports an unknown name as kNoName, whereas intern() of a name already present returns
  // the id it has.
  EXPECT_EQ(names.find("nothing"), kNoName);
  EXPECT_EQ(names.intern("p"), names.find("p"));
}

TEST(ParseNthFormula, Table) {
  struct Case {
    const char* text;
    std::optional<NthFormula> expected;
  };
  // The first number is the factor of n and the second the offset, so "5" without an n becomes {0,
  // 5}. Both must fit in 32 bits: -2147483648 is accepted and 2147483648 is not. The lowest value
  // is written as -2147483647 - 1 because the literal 2147483648 does not fit an int.
  const Case cases[] = {
      {"2n+1", NthFormula{2, 1}},
      {"-n+3", NthFormula{-1, 3}},
      {"n", NthFormula{1, 0}},
      {"+n", NthFormula{1, 0}},
      {"2n - 1", NthFormula{2, -1}},
      {"N+1", NthFormula{1, 1}},
      {"5", NthFormula{0, 5}},
      {"-5", NthFormula{0, -5}},
      {"-2147483648n+2147483647", NthFormula{-2147483647 - 1, 2147483647}},
      {"2147483648", std::nullopt},
      {"2147483648n", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"n+", std::nullopt},
      {"n-", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"2x", std::nullopt},
      {"2n+1a", std::nullopt},
      {"2n\t+1", std::nullopt},  // only U+0020 is removed
  };
  for (const Case& c : cases) EXPECT_EQ(parse_nth_formula(c.text), c.expected) << c.text;
}

// @scope preludes: split at top-level commas only, pieces that do not
// compile dropped.
TEST(CompileSelectorList, TopLevelPieces) {
  NameTable names;
  // Four pieces at the top level. The commas inside :not() and inside the quoted string belong to
  // nested values and do not split, and the lone "." does not compile, which leaves three
  // selectors.
  const css::ComponentValues list =
      css::parse_component_values(".card > p, :not(.x, .y), ., a[title='a,b']");
  const std::vector<CompiledSelector> out = compile_selector_list(list, names);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(describe(out[0]), ".card > p");
  EXPECT_EQ(describe(out[1]), ":not(.x, .y)");
  EXPECT_EQ(describe(out[2]), "a[title=<a,b>]");
  EXPECT_TRUE(compile_selector_list({}, names).empty());
}

TEST(Specificity, Table) {
  struct Case {
    const char* selector;
    Specificity expected;
  };
  // Counts are ids, then classes with attributes and pseudo-classes, then tags with
  // pseudo-elements. :not() adds nothing itself but contributes its most specific argument:
  // a:not(p.x, #y) takes #y and gives {1, 0, 1}. The unsupported ::first-line counts in the middle
  // column, unlike ::before.
  const Case cases[] = {
      {"a#x.b[c]:first-child", {1, 3, 1}},
      {"*", {0, 0, 0}},
      {"p::before", {0, 0, 2}},
      {"p:before", {0, 0, 2}},
      {"p::marker", {0, 0, 2}},
      {"p:hover", {0, 1, 1}},
      {"p::first-line", {0, 1, 1}},
      {":not(#a)", {1, 0, 0}},
      {":not(.x, #y)", {1, 0, 0}},
      {"a:not(p.x, #y)", {1, 0, 1}},
      {":not(.a .b)", {0, 2, 0}},
      {"p:not(.a):not(div)", {0, 1, 2}},
      {"ul > li.item:nth-child(2n+1)::marker", {0, 2, 3}},
      {"div p + span ~ em", {0, 0, 4}},
  };
  for (const Case& c : cases) {
    NameTable names;
    const auto s = compile_selector(c.selector, names);
    // Ends the test on a selector that does not compile, since the next line dereferences the
    // optional.
    ASSERT_TRUE(s) << c.selector;
    EXPECT_EQ(selector_specificity(*s), c.expected) << c.selector;
  }
  NameTable names;
  const auto one = compile_selector("a#x.b[c]:first-child", names);
  // Tags sit in the low bits, classes start at bit 16 and ids at bit 32, so {1, 3, 1} packs to
  // 4294967296 + 196608 + 1 = 4295163905. The id needs a 64-bit constant because shifting a 32-bit
  // one by 32 is undefined.
  EXPECT_EQ(compound_specificity(one->compounds[0]), 1u | (3u << 16) | (1ull << 32));
  EXPECT_EQ(Specificity::unpack(compound_specificity(one->compounds[0])), (Specificity{1, 3, 1}));
}

TEST(KeywordScanners, CursorMovesPastTheKeyword) {
  const std::vector<std::string> words = {"curve", "to", "1", "2", "WITH", "3", "with"};
  WordCursor c{words};
  // The result is the number of words skipped before the keyword, not its index in the list. Four
  // words precede "WITH", and the cursor then stands at 5, one past it.
  EXPECT_EQ(find_keyword_with(c), 4u);
  EXPECT_EQ(c.position, 5u);
  EXPECT_EQ(find_keyword_with(c), 1u);  // counted from where the cursor stood
  EXPECT_EQ(c.position, 7u);
  EXPECT_EQ(find_keyword_with(c), std::nullopt);
  EXPECT_EQ(c.position, 7u);

  const std::vector<std::string_view> arc = {"arc", "by", "10", "Of", "of", "withx"};
  WordViewCursor v{arc};
  EXPECT_EQ(find_keyword_of(v), 3u);
  EXPECT_EQ(find_keyword_of(v), 0u);
  EXPECT_EQ(find_keyword_with(v), std::nullopt);  // "withx" is not the word
  // A failed search uses up the remaining words: the cursor stood at 5 after the second "of" and
  // is now at 6.
  EXPECT_EQ(v.position, arc.size());
}

}  // namespace
}  // namespace qv::style

namespace qv::style {
namespace {

TEST(SelectorNeeds, SiblingsAndPositions) {
  struct Case {
    const char* selector;
    bool siblings;
    bool positions;
  };
  // Both answers look through :not() arguments at any depth, and they are independent: a
  // positional pseudo next to a sibling combinator sets both.
  const Case cases[] = {
      {"div p", false, false},
      {"h1 + p", true, false},
      {"h1 ~ p:first-child", true, true},
      {"p:not(h1 + p)", true, false},
      {"p:not(.a, :not(div ~ .b))", true, false},
      {"li:not(:nth-of-type(2))", false, true},
      {"li:not(.x :last-child)", false, true},
      {"li:nth-child(x)", false, false},  // the dropped argument leaves nothing
  };
  for (const Case& c : cases) {
    NameTable names;
    const auto s = compile_selector(c.selector, names);
    ASSERT_TRUE(s) << c.selector;
    EXPECT_EQ(uses_sibling_combinators(*s), c.siblings) << c.selector;
    EXPECT_EQ(uses_positional_pseudos(*s), c.positions) << c.selector;
  }
}

}  // namespace
}  // namespace qv::style
