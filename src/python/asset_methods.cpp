#include "python/asset_methods.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <span>
#include <vector>

#include "assets/detail/file_read.h"
#include "assets/resolution.h"
#include "engine/engine.h"
#include "font/font_registry.h"
#include "pdfops/inspection.h"
#include "python/asset_classes.h"
#include "python/binder.h"
#include "python/convert.h"
#include "python/errors.h"
#include "python/py_ref.h"
#include "python/results.h"

namespace qv::python {
namespace {

bool is_remote(std::string_view source) { return source.starts_with("http://") || source.starts_with("https://"); }

// The last component of a path ("/" and "\" separate, trailing separators
// ignored); empty when there is none (".", "..", a root or drive).
std::string_view last_path_component(std::string_view path) {
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  const std::size_t cut = path.find_last_of("/\\");
  std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
  if (last == "." || last == "..") return {};
  // A drive alone ("C:").
  if (cut == std::string_view::npos && last.size() == 2 && last[1] == ':' &&
      ((last[0] >= 'a' && last[0] <= 'z') || (last[0] >= 'A' && last[0] <= 'Z'))) return {};
  return last;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "ttf" for "a/B.TTF"; none for ".hidden" or a name without a dot.
std::string font_extension(std::string_view source) {
  std::string_view last = last_path_component(source);
  const std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return lower_ascii(last.substr(dot + 1));
}

// Remote fetches wait at most this long for the server to connect or send
// anything (a server that never answers would block the caller for ever),
// take at most this long as a whole (a server that sends a byte now and
// then would otherwise keep the caller for ever), and read at most as much
// as a local asset may hold.
constexpr double kFetchTimeoutSeconds = 30.0;
constexpr double kFetchDeadlineSeconds = 120.0;
constexpr std::size_t kFetchChunkBytes = std::size_t{1} << 20;

std::string url_text(PyObject* url) {
  const char* text = PyUnicode_AsUTF8(url);
  if (text == nullptr) {
    PyErr_Clear();
    return "?";
  }
  return text;
}

std::string whole_seconds(double s) { return std::to_string(static_cast<int>(s)); }

// Raises TimeoutError(message) with `cause` (a reference it takes) as its
// cause; nullptr, for the caller to return.
PyObject* raise_timeout_caused_by(const std::string& message, PyObject* cause) {
  PyRef error = PyRef::steal(PyObject_CallFunction(PyExc_TimeoutError, "s", message.c_str()));
  if (!error) {
    Py_XDECREF(cause);
    return nullptr;
  }
  PyException_SetCause(error.get(), cause);  // takes the reference
  PyErr_SetObject(PyExc_TimeoutError, error.get());
  return nullptr;
}

// A timeout of the connection or of a read, raised by urlopen as a
// URLError whose reason is a timeout or by read as a TimeoutError, becomes
// one TimeoutError naming the URL and the limit, chained to the original.
// Other errors stay as they are. Always returns null.
PyObject* clarify_timeout(PyObject* url) {
  if (!PyErr_Occurred()) return nullptr;
  PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
  PyErr_Fetch(&type, &value, &trace);
  PyErr_NormalizeException(&type, &value, &trace);
  bool timed_out = value != nullptr && PyObject_IsInstance(value, PyExc_TimeoutError) == 1;
  if (!timed_out && value != nullptr) {
    PyRef reason = PyRef::steal(PyObject_GetAttrString(value, "reason"));
    if (!reason) PyErr_Clear();
    timed_out = reason && PyObject_IsInstance(reason.get(), PyExc_TimeoutError) == 1;
  }
  if (!timed_out) {
    PyErr_Restore(type, value, trace);
    return nullptr;
  }
  if (trace != nullptr) PyException_SetTraceback(value, trace);
  Py_XDECREF(type);
  Py_XDECREF(trace);
  return raise_timeout_caused_by(
      "remote asset fetch timed out after " + whole_seconds(kFetchTimeoutSeconds) + " seconds: " + url_text(url),
      value);
}

// The interpreter's monotonic clock (time.monotonic, looked up on each call
// like urlopen), in seconds; nullopt with the error set.
std::optional<double> monotonic_now() {
  PyRef time_module = PyRef::steal(PyImport_ImportModule("time"));
  if (!time_module) return std::nullopt;
  PyRef now = PyRef::steal(PyObject_CallMethod(time_module.get(), "monotonic", nullptr));
  if (!now) return std::nullopt;
  const double t = PyFloat_AsDouble(now.get());
  if (t == -1.0 && PyErr_Occurred()) return std::nullopt;
  return t;
}

// Seconds left before the deadline, or nullopt with the error set: the
// TimeoutError of a fetch past its deadline, or the clock's own error.
std::optional<double> time_left(double deadline, PyObject* url) {
  const std::optional<double> now = monotonic_now();
  if (!now) return std::nullopt;
  const double left = deadline - *now;
  if (!(left > 0.0)) {
    const std::string message = "remote asset fetch exceeded its deadline of " +
                                whole_seconds(kFetchDeadlineSeconds) + " seconds: " + url_text(url);
    PyErr_SetString(PyExc_TimeoutError, message.c_str());
    return std::nullopt;
  }
  return left;
}

// No single wait on the connection may run past the deadline: the socket
// under an http.client response gets the time left when that is shorter
// than its timeout. True when it was shortened. Responses of another shape
// keep their own timeout; the deadline is still checked between reads.
bool shorten_socket_wait(PyObject* response, double left) {
  PyRef fp = PyRef::steal(PyObject_GetAttrString(response, "fp"));
  PyRef raw = fp && fp.get() != Py_None ? PyRef::steal(PyObject_GetAttrString(fp.get(), "raw")) : PyRef();
  PyRef sock = raw ? PyRef::steal(PyObject_GetAttrString(raw.get(), "_sock")) : PyRef();
  PyRef current = sock ? PyRef::steal(PyObject_CallMethod(sock.get(), "gettimeout", nullptr)) : PyRef();
  bool shortened = false;
  if (current) {
    const double t = current.get() == Py_None ? -1.0 : PyFloat_AsDouble(current.get());
    if (t < 0.0 || left < t) {
      PyRef done = PyRef::steal(PyObject_CallMethod(sock.get(), "settimeout", "d", left));
      shortened = static_cast<bool>(done);
    }
  }
  PyErr_Clear();
  return shortened;
}

// The opener every remote fetch goes through: urllib's, with HTTP and HTTPS
// connections that hand their sockets to a watch, and a watchdog thread that
// shuts those sockets when the deadline passes. So the deadline covers the
// connection, the response headers and the body (a server that trickles its
// headers would otherwise hold urlopen for ever). The watchdog reads the
// interpreter's monotonic clock, as the rest of the fetch does. FTP, whose
// connections the watch cannot reach, is refused before anything is opened,
// and a redirect is followed only to HTTP or HTTPS.
constexpr const char* kWatchedOpenerSource = R"PY(
import http.client, socket, threading, time, urllib.error, urllib.parse, urllib.request

class Watch:
    def __init__(self, deadline):
        self.deadline = deadline
        self.expired = False
        self._socks = []
        self._lock = threading.Lock()
        self._done = threading.Event()
        threading.Thread(target=self._run, daemon=True).start()

    def add(self, sock):
        with self._lock:
            self._socks.append(sock)
            if self.expired:
                self._shut(sock)
        return sock

    def finish(self):
        self._done.set()

    @staticmethod
    def _shut(sock):
        try:
            sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def _run(self):
        while not self._done.wait(0.05):
            if time.monotonic() >= self.deadline:
                with self._lock:
                    self.expired = True
                    for sock in self._socks:
                        self._shut(sock)
                return

def _watched(base, watch):
    class Connection(base):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            self._create_connection = lambda *a, **k: watch.add(socket.create_connection(*a, **k))
    return Connection

class HTTPHandler(urllib.request.HTTPHandler):
    def __init__(self, watch):
        super().__init__()
        self._watch = watch

    def http_open(self, req):
        return self.do_open(_watched(http.client.HTTPConnection, self._watch), req)

class HTTPSHandler(urllib.request.HTTPSHandler):
    def __init__(self, watch):
        super().__init__()
        self._watch = watch

    def https_open(self, req):
        return self.do_open(_watched(http.client.HTTPSConnection, self._watch), req,
                            context=self._context, check_hostname=self._check_hostname)

def _unsupported(scheme):
    return urllib.error.URLError("unsupported URL scheme: " + scheme)

class FTPHandler(urllib.request.FTPHandler):
    def ftp_open(self, req):
        raise _unsupported(req.type)

class RedirectHandler(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, req, fp, code, msg, headers, newurl):
        scheme = urllib.parse.urlsplit(newurl).scheme.lower()
        if scheme not in ("http", "https"):
            fp.close()
            raise _unsupported(scheme)
        return super().redirect_request(req, fp, code, msg, headers, newurl)

def open_watched(url, timeout, deadline):
    watch = Watch(deadline)
    try:
        opener = urllib.request.build_opener(HTTPHandler(watch), HTTPSHandler(watch), FTPHandler(),
                                             RedirectHandler())
        return opener.open(url, timeout=timeout), watch
    except BaseException as error:
        watch.finish()
        error.__qv_watch__ = watch
        raise
)PY";

// The namespace of that source, run once per process at the first remote
// fetch and kept for the life of the process; null with the error set.
PyObject* watched_opener() {
  static PyObject* globals = nullptr;
  if (globals != nullptr) return globals;
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict || PyDict_SetItemString(dict.get(), "__builtins__", PyEval_GetBuiltins()) != 0) return nullptr;
  PyRef done = PyRef::steal(PyRun_String(kWatchedOpenerSource, Py_file_input, dict.get(), dict.get()));
  if (!done) return nullptr;
  globals = dict.release();
  return globals;
}

// Whether the watch of a fetch (a Watch object, or null) saw the deadline
// pass; clears any error of the attribute look-up.
bool watch_expired(PyObject* watch) {
  if (watch == nullptr) return false;
  PyRef expired = PyRef::steal(PyObject_GetAttrString(watch, "expired"));
  if (!expired) {
    PyErr_Clear();
    return false;
  }
  return PyObject_IsTrue(expired.get()) == 1;
}

// Replaces the pending error, if any, with the deadline's TimeoutError
// (chained to it); null.
PyObject* raise_deadline_error(PyObject* url) {
  PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
  PyErr_Fetch(&type, &value, &trace);
  PyErr_NormalizeException(&type, &value, &trace);
  if (value != nullptr && trace != nullptr) PyException_SetTraceback(value, trace);
  Py_XDECREF(type);
  Py_XDECREF(trace);
  return raise_timeout_caused_by("remote asset fetch exceeded its deadline of " +
                                     whole_seconds(kFetchDeadlineSeconds) + " seconds: " + url_text(url),
                                 value);
}

// Calls the watch's finish when the fetch ends, however it ends; keeps a
// pending error as it was.
struct WatchFinisher {
  PyObject* watch = nullptr;
  ~WatchFinisher() {
    if (watch == nullptr) return;
    PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
    PyErr_Fetch(&type, &value, &trace);
    PyRef done = PyRef::steal(PyObject_CallMethod(watch, "finish", nullptr));
    PyErr_Clear();
    PyErr_Restore(type, value, trace);
  }
};

// The watched opener's open(url, timeout=30), then the body in chunks (read1
// where the response has it, so that a trickling server cannot hold one read
// open), which must be bytes, within the size cap of local assets and the
// overall deadline (a new reference), or null with the error set. A body read
// by the first call is returned as that object. A body that ends before the
// length its headers announced is an error, not an asset.
PyObject* fetch_url(PyObject* url) {
  const std::optional<double> start = monotonic_now();
  if (!start) return nullptr;
  const double deadline = *start + kFetchDeadlineSeconds;
  PyObject* opener = watched_opener();
  if (opener == nullptr) return nullptr;
  PyObject* open_watched = PyDict_GetItemString(opener, "open_watched");  // borrowed
  if (open_watched == nullptr) {
    PyErr_SetString(PyExc_SystemError, "the remote fetch helper is missing");
    return nullptr;
  }
  PyRef opened = PyRef::steal(PyObject_CallFunction(open_watched, "Odd", url, kFetchTimeoutSeconds, deadline));
  if (!opened) {
    PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
    PyErr_Fetch(&type, &value, &trace);
    PyErr_NormalizeException(&type, &value, &trace);
    PyRef watch = value != nullptr ? PyRef::steal(PyObject_GetAttrString(value, "__qv_watch__")) : PyRef();
    if (!watch) PyErr_Clear();
    const bool expired = watch_expired(watch.get());
    PyErr_Restore(type, value, trace);
    if (expired) return raise_deadline_error(url);
    return clarify_timeout(url);
  }
  if (!PyTuple_Check(opened.get()) || PyTuple_GET_SIZE(opened.get()) != 2) {
    PyErr_SetString(PyExc_SystemError, "the remote fetch helper returned no response");
    return nullptr;
  }
  PyObject* response = PyTuple_GET_ITEM(opened.get(), 0);  // borrowed from `opened`
  WatchFinisher finisher{PyTuple_GET_ITEM(opened.get(), 1)};
  const int has_read1 = PyObject_HasAttrString(response, "read1");
  const char* read_name = has_read1 == 1 ? "read1" : "read";
  const auto too_large = [&]() -> PyObject* {
    raise_value_error("remote asset exceeds the size limit of " + std::to_string(assets::kMaxSourceFileBytes) +
                      " bytes: " + url_text(url));
    return nullptr;
  };
  std::vector<PyRef> chunks;
  std::uint64_t total = 0;
  for (;;) {
    const std::optional<double> left = time_left(deadline, url);
    if (!left) return nullptr;
    const bool shortened = shorten_socket_wait(response, *left);
    PyRef chunk =
        PyRef::steal(PyObject_CallMethod(response, read_name, "n", static_cast<Py_ssize_t>(kFetchChunkBytes)));
    if (!chunk) {
      // A wait cut short by the deadline is the deadline's error.
      if (watch_expired(finisher.watch) || (shortened && PyErr_ExceptionMatches(PyExc_TimeoutError))) {
        return raise_deadline_error(url);
      }
      return clarify_timeout(url);
    }
    if (!PyBytes_Check(chunk.get())) {
      raise_conversion_error(chunk.get(), kBytesTypeName);
      return nullptr;
    }
    const std::uint64_t n = static_cast<std::uint64_t>(PyBytes_GET_SIZE(chunk.get()));
    if (n == 0) break;
    total += n;
    if (total > assets::kMaxSourceFileBytes) return too_large();
    chunks.push_back(std::move(chunk));
  }
  // The watchdog shut the connection: what was read is not the whole body.
  if (watch_expired(finisher.watch)) return raise_deadline_error(url);
  // http.client counts down the announced length as the body is read; what
  // is left when the connection ended early was never received.
  PyRef length = PyRef::steal(PyObject_GetAttrString(response, "length"));
  if (!length) PyErr_Clear();
  if (length && PyLong_Check(length.get())) {
    const long long missing = PyLong_AsLongLong(length.get());
    if (missing == -1 && PyErr_Occurred()) return nullptr;
    if (missing > 0) {
      raise_value_error("remote asset incomplete: received " + std::to_string(total) + " of " +
                        std::to_string(total + static_cast<std::uint64_t>(missing)) + " bytes: " + url_text(url));
      return nullptr;
    }
  }
  if (chunks.size() == 1) return chunks.front().release();
  PyRef body = PyRef::steal(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(total)));
  if (!body) return nullptr;
  char* out = PyBytes_AS_STRING(body.get());
  for (const PyRef& c : chunks) {
    const Py_ssize_t n = PyBytes_GET_SIZE(c.get());
    std::memcpy(out, PyBytes_AS_STRING(c.get()), static_cast<std::size_t>(n));
    out += n;
  }
  return body.release();
}

// The ValueError of a PDF asset that does not inspect or cannot be used.
void check_pdf_asset(const pdfops::PdfInspectError& e) {
  switch (e.kind) {
    case pdfops::PdfInspectErrorKind::Parse:
      raise_value_error("invalid pdf data: " + e.message);
      return;
    case pdfops::PdfInspectErrorKind::Encrypted:
      raise_value_error("encrypted pdf assets are not supported");
      return;
    case pdfops::PdfInspectErrorKind::NoPages:
      raise_value_error("invalid pdf data: pdf has no pages");
      return;
    case pdfops::PdfInspectErrorKind::Io:
      raise_value_error(e.message);
      return;
  }
  raise_value_error(e.message);
}

PyObject* text_list_object(const std::vector<std::string>& texts) {
  PyRef list = PyRef::steal(PyList_New(0));
  if (!list) return nullptr;
  for (const std::string& t : texts) {
    PyRef item = PyRef::steal(text_object(t));
    if (!item || PyList_Append(list.get(), item.get()) != 0) return nullptr;
  }
  return list.release();
}

// The inspection keys of a PDF asset's info, appended to `d`.
bool put_pdf_info(PyObject* d, const assets::Asset& a) {
  auto inspected = pdfops::inspect_pdf_bytes(a.bytes);
  if (!inspected) {
    check_pdf_asset(inspected.error());
    return false;
  }
  const pdfops::PdfInspection& i = *inspected;
  const auto put = [](PyObject* dict, const char* key, PyObject* value) {
    PyRef v = PyRef::steal(value);
    return v && PyDict_SetItemString(dict, key, v.get()) == 0;
  };
  const auto flag = [](bool b) { return PyBool_FromLong(b ? 1 : 0); };
  PyRef profile = PyRef::steal(PyDict_New());
  if (!profile || !put(profile.get(), "claims", text_list_object(i.claims)) ||
      !put(profile.get(), "metadata_present", flag(i.metadata_present)) ||
      !put(profile.get(), "output_intent_present", flag(i.output_intent_present)) ||
      !put(profile.get(), "embedded_files_present", flag(i.embedded_files_present)) ||
      !put(profile.get(), "pdf_declaration_present", flag(i.pdf_declaration_present)) ||
      !put(profile.get(), "dpart_root_present", flag(i.dpart_root_present)) ||
      !put(profile.get(), "dpart_present", flag(i.dpart_present)) ||
      !put(profile.get(), "page_dpart_present", flag(i.page_dpart_present)) ||
      !put(profile.get(), "pdfvt_dpart_root_node_valid", flag(i.pdfvt_dpart_root_node_valid)) ||
      !put(profile.get(), "pdfvt_dpart_parent_valid", flag(i.pdfvt_dpart_parent_valid)) ||
      !put(profile.get(), "pdfvt_dpart_node_name_list_valid", flag(i.pdfvt_dpart_node_name_list_valid)) ||
      !put(profile.get(), "pdfvt_dpart_leaf_valid", flag(i.pdfvt_dpart_leaf_valid)) ||
      !put(profile.get(), "pdfvt_dpart_page_range_valid", flag(i.pdfvt_dpart_page_range_valid)) ||
      !put(profile.get(), "pdfvt_dpart_graph_valid", flag(i.pdfvt_dpart_graph_valid)) ||
      !put(profile.get(), "seed_blockers", text_list_object(i.seed_blockers)))
    return false;
  std::vector<std::string> issues;
  for (pdfops::PdfInspectErrorKind k : pdfops::composition_issues(i)) issues.emplace_back(pdfops::inspect_error_code(k));
  return put(d, "pdf_version", text_object(i.pdf_version)) &&
         put(d, "page_count", PyLong_FromUnsignedLongLong(i.page_count)) && put(d, "encrypted", flag(i.encrypted)) &&
         put(d, "profile", profile.release()) && put(d, "composition_supported", flag(issues.empty())) &&
         put(d, "composition_issues", text_list_object(issues));
}

// --- Asset.info ---

PyObject* asset_info(const assets::Asset& a) {
  PyRef d = PyRef::steal(PyDict_New());
  if (!d) return nullptr;
  const auto put = [&](const char* key, PyObject* value) {
    PyRef v = PyRef::steal(value);
    return v && PyDict_SetItemString(d.get(), key, v.get()) == 0;
  };
  if (!put("name", text_object(a.name)) || !put("kind", text_object(assets::asset_kind_name(a.kind))) ||
      !put("bytes", PyLong_FromSize_t(a.bytes.size())) || !put("trusted", PyBool_FromLong(a.trusted ? 1 : 0)))
    return nullptr;
  if (a.source && !put("source", text_object(*a.source))) return nullptr;
  if (a.kind == assets::AssetKind::Font) {
    if (auto font = font::parse_font_bytes(a.bytes, std::string_view(a.name)))
      if (!put("font", text_object(*font))) return nullptr;
  }
  if (a.kind == assets::AssetKind::Pdf && !put_pdf_info(d.get(), a)) return nullptr;
  return d.release();
}

constexpr std::array<Param, 0> kNoParams{};
constexpr Signature kAssetInfo{"Asset.info()", kNoParams};

PyObject* asset_info_method(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 0> s{};
    if (!bind_arguments(kAssetInfo, args, kwargs, s)) return nullptr;
    auto me = borrow_asset(self);
    if (!me) return nullptr;
    return asset_info(me->value());
  });
}

// --- AssetBundle ---

constexpr Param kAddParams[] = {{"asset", nullptr}};
constexpr Signature kAdd{"AssetBundle.add()", kAddParams};

PyObject* bundle_add(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 1> s{};
    if (!bind_arguments(kAdd, args, kwargs, s)) return nullptr;
    auto me = borrow_asset_bundle_mut(self);
    if (!me) return nullptr;
    auto asset = borrow_asset(s[0]);
    if (!asset) {
      prefix_argument_error("asset");
      return nullptr;
    }
    me->value().add(asset->value());
    Py_RETURN_NONE;
  });
}

constexpr Param kLoadParams[] = {
    {"path", nullptr}, {"kind", nullptr}, {"name", "None"}, {"trusted", "False"}, {"remote", "False"}};
constexpr Signature kAddFile{"AssetBundle.add_file()", kLoadParams};

struct LoadArgs {
  std::string source;
  assets::AssetKind kind;
  std::optional<std::string> name;
  bool trusted = false;
  bool remote = false;
};

// Converts (source, kind, name, trusted, remote) and parses the kind.
std::optional<LoadArgs> convert_load_args(std::span<PyObject* const> s, const char* source_name) {
  LoadArgs out{};
  auto source = to_text(s[0]);
  if (!source) {
    prefix_argument_error(source_name);
    return std::nullopt;
  }
  out.source = std::move(*source);
  auto kind_text = to_text(s[1]);
  if (!kind_text) {
    prefix_argument_error("kind");
    return std::nullopt;
  }
  if (s[2] != nullptr && s[2] != Py_None) {
    auto name = to_text(s[2]);
    if (!name) {
      prefix_argument_error("name");
      return std::nullopt;
    }
    out.name = std::move(*name);
  }
  if (s[3] != nullptr) {
    auto trusted = to_bool(s[3]);
    if (!trusted) {
      prefix_argument_error("trusted");
      return std::nullopt;
    }
    out.trusted = *trusted;
  }
  if (s[4] != nullptr) {
    auto remote = to_bool(s[4]);
    if (!remote) {
      prefix_argument_error("remote");
      return std::nullopt;
    }
    out.remote = *remote;
  }
  auto kind = parse_asset_kind(*kind_text);
  if (!kind) {
    raise_value_error(kind.error());
    return std::nullopt;
  }
  out.kind = *kind;
  return out;
}

PyObject* bundle_add_file(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 5> s{};
    if (!bind_arguments(kAddFile, args, kwargs, s)) return nullptr;
    auto me = borrow_asset_bundle_mut(self);
    if (!me) return nullptr;
    auto a = convert_load_args(s, "path");
    if (!a) return nullptr;
    auto asset = load_asset(a->source, a->kind, a->name, a->trusted, a->remote);
    if (!asset) return nullptr;
    PyRef object = PyRef::steal(new_asset_object(*asset));
    if (!object) return nullptr;
    me->value().add(*asset);
    return object.release();
  });
}

constexpr Signature kCss{"AssetBundle.css()", kNoParams};

PyObject* bundle_css(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 0> s{};
    if (!bind_arguments(kCss, args, kwargs, s)) return nullptr;
    auto me = borrow_asset_bundle(self);
    if (!me) return nullptr;
    return text_object(engine::concat_asset_css(me->value().assets));
  });
}

constexpr Signature kAssetsInfo{"AssetBundle.assets_info()", kNoParams};

PyObject* bundle_assets_info(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 0> s{};
    if (!bind_arguments(kAssetsInfo, args, kwargs, s)) return nullptr;
    auto me = borrow_asset_bundle(self);
    if (!me) return nullptr;
    PyRef list = PyRef::steal(PyList_New(0));
    if (!list) return nullptr;
    for (const assets::Asset& a : me->value().assets) {
      PyRef info = PyRef::steal(asset_info(a));
      if (!info || PyList_Append(list.get(), info.get()) != 0) return nullptr;
    }
    return list.release();
  });
}

// --- module functions ---

constexpr Signature kBuildFeatures{"build_features()", kNoParams};

PyObject* build_features(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 0> s{};
    if (!bind_arguments(kBuildFeatures, args, kwargs, s)) return nullptr;
    PyRef d = PyRef::steal(PyDict_New());
    if (!d) return nullptr;
    PyRef schema = PyRef::steal(PyUnicode_FromString("quirevane.build_features.v1"));
    if (!schema || PyDict_SetItemString(d.get(), "schema", schema.get()) != 0 ||
        PyDict_SetItemString(d.get(), "python", Py_True) != 0 ||
        PyDict_SetItemString(d.get(), "svg_raster", Py_True) != 0)
      return nullptr;
    return d.release();
  });
}

constexpr Param kVendoredParams[] = {
    {"source", nullptr}, {"kind", nullptr}, {"name", "None"}, {"trusted", "False"}, {"remote", "False"}};
constexpr Signature kVendored{"vendored_asset()", kVendoredParams};

PyObject* vendored_asset(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 5> s{};
    if (!bind_arguments(kVendored, args, kwargs, s)) return nullptr;
    auto a = convert_load_args(s, "source");
    if (!a) return nullptr;
    auto asset = load_asset(a->source, a->kind, a->name, a->trusted, a->remote);
    if (!asset) return nullptr;
    return new_asset_object(std::move(*asset));
  });
}

constexpr Param kFetchParams[] = {{"url", nullptr}};
constexpr Signature kFetch{"fetch_asset()", kFetchParams};

PyObject* fetch_asset(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 1> s{};
    if (!bind_arguments(kFetch, args, kwargs, s)) return nullptr;
    if (!PyUnicode_Check(s[0])) {
      raise_conversion_error(s[0], kStrTypeName);
      prefix_argument_error("url");
      return nullptr;
    }
    return fetch_url(s[0]);
  });
}

constexpr Param kConcatParams[] = {{"parts", nullptr}};
constexpr Signature kConcat{"concat_css()", kConcatParams};

PyObject* concat_css(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 1> s{};
    if (!bind_arguments(kConcat, args, kwargs, s)) return nullptr;
    auto parts = to_text_list(s[0]);
    if (!parts) {
      prefix_argument_error("parts");
      return nullptr;
    }
    std::string out;
    for (std::size_t i = 0; i < parts->size(); ++i) {
      if (i > 0) out += '\n';
      out += (*parts)[i];
    }
    return text_object(out);
  });
}

}  // namespace

TextResult<assets::AssetKind> parse_asset_kind(std::string_view text) {
  const std::string folded = trim_fold(text);
  static constexpr std::pair<std::string_view, assets::AssetKind> kKinds[] = {
      {"css", assets::AssetKind::Css}, {"font", assets::AssetKind::Font}, {"image", assets::AssetKind::Image},
      {"pdf", assets::AssetKind::Pdf}, {"svg", assets::AssetKind::Svg},   {"other", assets::AssetKind::Other}};
  for (const auto& [name, kind] : kKinds)
    if (folded == name) return kind;
  return util::unexpected("unknown asset kind: " + quote_text(text) + " (expected css|font|image|pdf|svg|other)");
}

std::string derive_asset_name(std::string_view source) {
  if (is_remote(source)) {
    const std::size_t slash = source.rfind('/');
    std::string_view last = source.substr(slash + 1);
    return last.empty() ? std::string("remote_asset") : std::string(last);
  }
  std::string_view last = last_path_component(source);
  return last.empty() ? std::string(source) : std::string(last);
}

std::optional<assets::Asset> load_asset(const std::string& source, assets::AssetKind kind,
                                        const std::optional<std::string>& name, bool trusted, bool remote) {
  assets::Asset asset;
  asset.name = name ? *name : derive_asset_name(source);
  if (kind == assets::AssetKind::Font && !remote) {
    const std::string ext = font_extension(source);
    if (ext != "ttf" && ext != "otf") {
      raise_value_error("unsupported font format (expected .ttf or .otf)");
      return std::nullopt;
    }
  }
  if (is_remote(source)) {
    if (!remote) {
      raise_value_error("remote asset disabled (set remote=True to fetch)");
      return std::nullopt;
    }
    PyRef url = PyRef::steal(text_object(source));
    if (!url) return std::nullopt;
    PyRef body = PyRef::steal(fetch_url(url.get()));
    if (!body) return std::nullopt;
    const char* data = PyBytes_AS_STRING(body.get());
    asset.bytes.assign(data, data + PyBytes_GET_SIZE(body.get()));
  } else {
    // Only regular files below the cap: a device or a FIFO would never end.
    auto read = assets::detail::read_regular_file(source, assets::kMaxSourceFileBytes);
    if (!read) {
      raise_value_error(read.error());
      return std::nullopt;
    }
    asset.bytes = std::move(*read);
  }
  if (kind == assets::AssetKind::Pdf) {
    auto inspected = pdfops::inspect_pdf_bytes(asset.bytes);
    if (!inspected) {
      check_pdf_asset(inspected.error());
      return std::nullopt;
    }
    if (auto rejected = pdfops::pdf_asset_rejection_message(*inspected)) {
      check_pdf_asset(*rejected);
      return std::nullopt;
    }
  }
  if (kind == assets::AssetKind::Font && !font::parse_font_bytes(asset.bytes, std::string_view(asset.name))) {
    raise_value_error("invalid font data (unable to parse)");
    return std::nullopt;
  }
  asset.source = source;
  asset.trusted = trusted;
  asset.kind = kind;
  return asset;
}

PyMethodDef* asset_methods() {
  static const std::string info_doc = method_signature_docstring("info", kNoParams);
  static PyMethodDef table[] = {
      {"info", as_cfunction(asset_info_method), METH_VARARGS | METH_KEYWORDS, info_doc.c_str()},
      {nullptr, nullptr, 0, nullptr},
  };
  return table;
}

PyMethodDef* asset_bundle_methods() {
  static const std::string add_doc = method_signature_docstring("add", kAddParams);
  static const std::string add_file_doc = method_signature_docstring("add_file", kLoadParams);
  static const std::string css_doc = method_signature_docstring("css", kNoParams);
  static const std::string info_doc = method_signature_docstring("assets_info", kNoParams);
  static PyMethodDef table[] = {
      {"add", as_cfunction(bundle_add), METH_VARARGS | METH_KEYWORDS, add_doc.c_str()},
      {"add_file", as_cfunction(bundle_add_file), METH_VARARGS | METH_KEYWORDS, add_file_doc.c_str()},
      {"css", as_cfunction(bundle_css), METH_VARARGS | METH_KEYWORDS, css_doc.c_str()},
      {"assets_info", as_cfunction(bundle_assets_info), METH_VARARGS | METH_KEYWORDS, info_doc.c_str()},
      {nullptr, nullptr, 0, nullptr},
  };
  return table;
}

bool add_asset_kind_attributes(PyObject* type) {
  static constexpr std::pair<const char*, const char*> kAttrs[] = {
      {"Css", "css"}, {"Font", "font"}, {"Image", "image"}, {"Pdf", "pdf"}, {"Svg", "svg"}, {"Other", "other"}};
  for (const auto& [attr, value] : kAttrs) {
    PyRef v = PyRef::steal(PyUnicode_FromString(value));
    if (!v || PyObject_SetAttrString(type, attr, v.get()) != 0) return false;
  }
  return true;
}

PyMethodDef kBuildFeaturesDef{"build_features", as_cfunction(build_features), METH_VARARGS | METH_KEYWORDS,
                              function_docstring("build_features", kNoParams)};
PyMethodDef kVendoredAssetDef{"vendored_asset", as_cfunction(vendored_asset), METH_VARARGS | METH_KEYWORDS,
                              function_docstring("vendored_asset", kVendoredParams)};
PyMethodDef kFetchAssetDef{"fetch_asset", as_cfunction(fetch_asset), METH_VARARGS | METH_KEYWORDS,
                           function_docstring("fetch_asset", kFetchParams)};
PyMethodDef kConcatCssDef{"concat_css", as_cfunction(concat_css), METH_VARARGS | METH_KEYWORDS,
                          function_docstring("concat_css", kConcatParams)};

}  // namespace qv::python
