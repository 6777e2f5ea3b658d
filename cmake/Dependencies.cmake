# Platform libraries, all from Debian packages (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
pkg_check_modules(TBB REQUIRED IMPORTED_TARGET tbb)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(CRYPTO REQUIRED IMPORTED_TARGET libcrypto)
find_package(nlohmann_json 3 REQUIRED)

# librsvg (the SVG raster fallback, src/svg) and libcrypto (SHA-256,
# src/util) are opened at run time on first use, so that importing the module
# does not load them and the libraries only they need: their headers at build
# time, no link.
add_library(qv_ext_rsvg_headers INTERFACE)
target_include_directories(qv_ext_rsvg_headers SYSTEM INTERFACE ${RSVG_INCLUDE_DIRS})
target_compile_options(qv_ext_rsvg_headers INTERFACE ${RSVG_CFLAGS_OTHER})
add_library(qv_ext_crypto_headers INTERFACE)
target_include_directories(qv_ext_crypto_headers SYSTEM INTERFACE ${CRYPTO_INCLUDE_DIRS})
target_compile_options(qv_ext_crypto_headers INTERFACE ${CRYPTO_CFLAGS_OTHER})

# giflib ships no pkg-config file.
find_library(GIF_LIBRARY gif REQUIRED)
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
add_library(qv_ext_gif INTERFACE)
target_link_libraries(qv_ext_gif INTERFACE ${GIF_LIBRARY})
target_include_directories(qv_ext_gif INTERFACE ${GIF_INCLUDE_DIR})

# Debian's interpreter carries the test modules (pytest, fontTools, pypdf); the
# python3 first on PATH may be another one.
if(NOT Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "Python interpreter for tests and fixtures")
endif()
find_package(Python3 3.11 EXACT COMPONENTS Interpreter Development.Module)
if(QV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
