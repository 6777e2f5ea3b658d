// The boundary conventions: error conversion, the entry-point guard, the
// borrow counter and the interpreter-lock guard.

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "python/convert.h"
#include "python/errors.h"
#include "python/gil.h"
#include "python/instance.h"
#include "python/pdf_engine.h"
#include "python/watermark_spec.h"
#include "python_env.h"

namespace qv::python {
namespace {

using testing::pending_error_type;
using testing::take_error;

// Provokes failures where C++ meets the interpreter and reads back the Python exception left
// pending. The tests share one interpreter and one error indicator, so a check of the type through
// pending_error_type or PyErr_ExceptionMatches has to come before take_error, which clears it. The
// later tests cover state that a scope guard must put back: the borrow count, the reference count
// and the interpreter lock.
TEST(ErrorConversion, EngineAndInspectionErrorsBecomeValueErrors) {
  struct Case {
    engine::EngineError error;
    std::string message;
  };
  const Case cases[] = {
      {engine::EngineError::invalid_config("x"), "invalid configuration: x"},
      {engine::EngineError::asset("invalid font data for f"), "asset error: invalid font data for f"},
      {engine::EngineError::no_documents(), "no documents provided to merge"},
  };
  for (const Case& c : cases) {
    engine_error_to_pyerr(c.error);
    EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_ValueError));
    EXPECT_EQ(take_error(), c.message);
  }
  pdf_inspect_error_to_pyerr(pdfops::PdfInspectError{pdfops::PdfInspectErrorKind::Io, "m"});
  EXPECT_EQ(pending_error_type(), "ValueError");
  EXPECT_EQ(take_error(), "PDF_IO_ERROR: m");
  pdf_inspect_error_to_pyerr(pdfops::PdfInspectError{pdfops::PdfInspectErrorKind::Encrypted, "e"});
  EXPECT_EQ(take_error(), "PDF_ENCRYPTED_UNSUPPORTED: e");
}

TEST(ErrorConversion, MessagesKeepNulsAndReplaceInvalidUtf8) {
  // The explicit length 4 carries the NUL into the string; without it the literal would end after
  // 'a'. A 0xff byte cannot occur in UTF-8, so it comes back as U+FFFD, which takes three bytes: 1
  // + 1 + 1 + 3 gives the 6 expected below.
  raise_value_error(std::string("a\0b\xff", 4));
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* tb = nullptr;
  // take_error would not do here: it builds its string from a bare char pointer and would stop at
  // the NUL, so the text is fetched together with its size.
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  PyRef v = PyRef::steal(value);
  PyRef t = PyRef::steal(type);
  PyRef b = PyRef::steal(tb);
  PyRef text = PyRef::steal(PyObject_Str(v.get()));
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text.get(), &size);
  EXPECT_EQ(std::string(utf8, static_cast<std::size_t>(size)), std::string("a\0b\xef\xbf\xbd", 6));
}

TEST(Guarded, CppExceptionsNeverCrossTheBoundary) {
  EXPECT_EQ(guarded_object([]() -> PyObject* { throw std::bad_alloc(); }), nullptr);
  EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_MemoryError));
  // Nothing has taken the MemoryError, so it is cleared by hand before the next case sets its own
  // exception.
  PyErr_Clear();

  EXPECT_EQ(guarded_object([]() -> PyObject* { throw InternalFailure("dictionary changed size during iteration"); }),
            nullptr);
  ASSERT_NE(internal_error_type(), nullptr);
  EXPECT_TRUE(PyErr_ExceptionMatches(internal_error_type()));
  // `except Exception` catches the internal error as it does the module's other errors.
  EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_Exception));
  EXPECT_EQ(take_error(), "dictionary changed size during iteration");

  // An int has no common base with the standard exceptions, so this needs a catch-all handler. The
  // -1 handed in is the failure value that comes back.
  EXPECT_EQ(guarded<int>(-1, []() -> int { throw 42; }), -1);
  EXPECT_TRUE(PyErr_ExceptionMatches(internal_error_type()));
  PyErr_Clear();
  EXPECT_EQ(guarded<int>(-1, [] { return 0; }), 0);
}

TEST(Borrow, CounterRulesAndRelease) {
  PyRef spec = testing::eval("WatermarkSpec('text', 'v')");
  ASSERT_TRUE(spec);
  auto* type = reinterpret_cast<PyTypeObject*>(watermark_spec_type_object());
  // Reads the field in the object anew at every call: a positive value counts shared borrows, -1
  // marks an exclusive one and 0 means free.
  auto counter = [&] { return reinterpret_cast<Instance<WatermarkSpecFields>*>(spec.get())->borrow; };
  // A baseline, so the checks do not depend on how many references the object starts with.
  const Py_ssize_t refs = Py_REFCNT(spec.get());
  {
    auto a = borrow_instance<WatermarkSpecFields>(spec.get(), type, "WatermarkSpec", BorrowKind::Shared);
    auto b = borrow_instance<WatermarkSpecFields>(spec.get(), type, "WatermarkSpec", BorrowKind::Shared);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(counter(), 2);
    EXPECT_EQ(Py_REFCNT(spec.get()), refs + 2);
    EXPECT_EQ((*a)->value, "v");
    EXPECT_FALSE(borrow_instance<WatermarkSpecFields>(spec.get(), type, "WatermarkSpec", BorrowKind::Exclusive));
    EXPECT_EQ(pending_error_type(), "RuntimeError");
    EXPECT_EQ(take_error(), "Already borrowed");
  }
  // Both guards ended with the block. The refused exclusive borrow must not have touched either
  // count.
  EXPECT_EQ(counter(), 0);
  EXPECT_EQ(Py_REFCNT(spec.get()), refs);
  {
    auto x = borrow_instance<WatermarkSpecFields>(spec.get(), type, "WatermarkSpec", BorrowKind::Exclusive);
    ASSERT_TRUE(x);
    EXPECT_EQ(counter(), -1);
    EXPECT_FALSE(borrow_instance<WatermarkSpecFields>(spec.get(), type, "WatermarkSpec", BorrowKind::Shared));
    EXPECT_EQ(take_error(), "Already mutably borrowed");
    // A refused exclusive borrow gives the same message whether shared or exclusive borrows stand
    // in its way; the "mutably" wording belongs to a refused shared one.
    EXPECT_FALSE(borrow_instance<WatermarkSpecFields>(spec.get(), type, "WatermarkSpec", BorrowKind::Exclusive));
    EXPECT_EQ(take_error(), "Already borrowed");
  }
  EXPECT_EQ(counter(), 0);

  PyRef text = testing::eval("'s'");
  EXPECT_FALSE(borrow_pdf_engine(text.get()));
  EXPECT_EQ(pending_error_type(), "TypeError");
  EXPECT_EQ(take_error(), "'str' object cannot be converted to 'PdfEngine'");
}

TEST(GilRelease, ReleasesAndRetakesTheLock) {
  ASSERT_EQ(PyGILState_Check(), 1);
  {
    GilRelease released;
    // PyGILState_Check may run without the lock. Code that touches Python objects does not belong
    // in this block.
    EXPECT_EQ(PyGILState_Check(), 0);
  }
  EXPECT_EQ(PyGILState_Check(), 1);
}

TEST(ExtractStringMap, ConvertsOrRefuses) {
  PyRef dict = testing::eval("{'b': 'x', 'a': 'y'}");
  auto map = extract_string_map(dict.get());
  ASSERT_TRUE(map);
  EXPECT_EQ(*map, (std::map<std::string, std::string>{{"a", "y"}, {"b", "x"}}));
  PyRef bad_value = testing::eval("{'a': b'y'}");
  EXPECT_FALSE(extract_string_map(bad_value.get()));
  EXPECT_EQ(take_error(), "'bytes' object cannot be converted to 'str'");
  // Keys are checked by type and not passed through str(), so 1 is refused and does not become
  // "1".
  PyRef bad_key = testing::eval("{1: 'y'}");
  EXPECT_FALSE(extract_string_map(bad_key.get()));
  EXPECT_EQ(take_error(), "'int' object cannot be converted to 'str'");
  PyRef not_dict = testing::eval("[('a', 'b')]");
  EXPECT_FALSE(extract_string_map(not_dict.get()));
  EXPECT_EQ(take_error(), "'list' object cannot be converted to 'dict'");
}

}  // namespace
}  // namespace qv::python
