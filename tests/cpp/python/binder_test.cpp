/*
 * Checks how a Python call's arguments are matched to a fixed parameter list, and how that list is
 * printed as a signature. Arguments are written as Python expressions, evaluated, and bound into
 * an array with one slot per parameter. A failure must leave a TypeError set, whose text is
 * compared in full.
 */
#include "python/binder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "python_env.h"

namespace qv::python {
namespace {

using testing::eval;
using testing::take_error;

// The second field is the default as source text, and null marks a required parameter. Three
// required and two optional ones give the "from 3 to 5" in the messages.
constexpr std::array<Param, 5> kParams = {{
    {"html", nullptr},
    {"css", nullptr},
    {"path", nullptr},
    {"dpi", "None"},
    {"stem", "\"render\""},
}};
constexpr Signature kSig{"PdfEngine.render_pdf_images_to_dir()", kParams};

// Binds the call `args` (a tuple expression) and `kwargs` (a dict
// expression); "" on success, else the TypeError's text.
std::string bind_message(const std::string& args, const std::string& kwargs, std::array<PyObject*, 5>& slots) {
  // Both objects are released on return, so callers use the message and do not read the slots
  // afterwards.
  PyRef a = eval(args);
  PyRef k = eval(kwargs);
  if (bind_arguments(kSig, a.get(), k.get(), slots)) return "";
  EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_TypeError));
  return take_error();
}

TEST(BindArguments, MessagesForEveryFailure) {
  const std::string name = "PdfEngine.render_pdf_images_to_dir()";
  struct Case {
    const char* args;
    const char* kwargs;
    std::string message;
  };
  // Some calls have two faults, which fixes the order of the checks: with (1, 2) and a second
  // `css`, the duplicate is reported although `path` is missing too. The last name is a lone
  // surrogate, which UTF-8 cannot encode, so the message must show it escaped.
  const Case cases[] = {
      {"()", "{}", name + " missing 3 required positional arguments: 'html', 'css', and 'path'"},
      {"('h',)", "{}", name + " missing 2 required positional arguments: 'css' and 'path'"},
      {"('h',)", "{'path': 'p'}", name + " missing 1 required positional argument: 'css'"},
      {"()", "{'dpi': 1, 'stem': 's'}", name + " missing 3 required positional arguments: 'html', 'css', and 'path'"},
      {"(1, 2, 3, 4, 5, 6)", "{}", name + " takes from 3 to 5 positional arguments but 6 were given"},
      {"(1, 2)", "{'css': 3}", name + " got multiple values for argument 'css'"},
      {"(1, 2, 3)", "{'dpl': 3}", name + " got an unexpected keyword argument 'dpl'"},
      {"()", "{'\\ud800': 1}", name + " got an unexpected keyword argument '\\ud800'"},
  };
  for (const Case& c : cases) {
    std::array<PyObject*, 5> slots{};
    EXPECT_EQ(bind_message(c.args, c.kwargs, slots), c.message) << c.args << " " << c.kwargs;
  }
}

TEST(BindArguments, AllRequiredSaysTakesWithoutRange) {
  constexpr std::array<Param, 1> one = {{{"path", nullptr}}};
  PyRef args = eval("(1, 2)");
  std::array<PyObject*, 1> slots{};
  // A null `kwargs` means that no keywords were passed.
  EXPECT_FALSE(bind_arguments(Signature{"inspect_pdf()", one}, args.get(), nullptr, slots));
  EXPECT_EQ(take_error(), "inspect_pdf() takes 1 positional arguments but 2 were given");
}

TEST(BindArguments, FillsSlotsByPositionAndKeyword) {
  std::array<PyObject*, 5> slots{};
  PyRef a = eval("('h', 'c')");
  PyRef k = eval("{'stem': 's', 'path': 'p'}");
  ASSERT_TRUE(bind_arguments(kSig, a.get(), k.get(), slots));
  // The slots hold the very objects that were passed, not copies, so pointers are compared. Both
  // lookups return borrowed references, so nothing is released.
  EXPECT_EQ(slots[0], PyTuple_GET_ITEM(a.get(), 0));
  EXPECT_EQ(slots[1], PyTuple_GET_ITEM(a.get(), 1));
  EXPECT_EQ(slots[2], PyDict_GetItemString(k.get(), "path"));
  // `dpi` was not passed, so its slot stays null. The default's text is not evaluated, and the
  // caller has to supply the value.
  EXPECT_EQ(slots[3], nullptr);
  EXPECT_EQ(slots[4], PyDict_GetItemString(k.get(), "stem"));
}

TEST(TextSignature, DefaultsAsWritten) {
  EXPECT_EQ(text_signature(kParams), "(html, css, path, dpi=None, stem=\"render\")");
  // Python recognises the signature in a docstring by the "--" line and the blank line after it,
  // so these characters must match exactly.
  EXPECT_EQ(signature_docstring("X", kParams), "X(html, css, path, dpi=None, stem=\"render\")\n--\n\n");
  EXPECT_EQ(text_signature(std::span<const Param>()), "()");
}

}  // namespace
}  // namespace qv::python
