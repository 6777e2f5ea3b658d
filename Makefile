# Entry points: `make demo` renders the example documents, `make test` builds
# everything and runs every C++ and Python test. Both install what they need.
PYTHON ?= /usr/bin/python3
BUILD ?= build
# The demo needs the module alone, built optimised: a build of its own, so
# that it never shares a configuration with the test build.
DEMO_BUILD ?= build-demo
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build test demo bench sanitize fuzz clean

deps:
	scripts/install-deps

configure:
	cmake -S . -B $(BUILD) -G Ninja -DPython3_EXECUTABLE=$(PYTHON) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	scripts/run-pytest $(PYTHON) $(BUILD) $(JOBS)

demo: deps
	cmake -S . -B $(DEMO_BUILD) -G Ninja -DPython3_EXECUTABLE=$(PYTHON) -DCMAKE_BUILD_TYPE=Release \
		-DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF -DQV_BUILD_FUZZ=OFF
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target _quirevane
	scripts/render-examples $(PYTHON) $(DEMO_BUILD)

bench:
	$(MAKE) build BUILD=build-bench CMAKE_FLAGS="-DQV_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release"
	scripts/run-bench build-bench

# Address and undefined-behaviour sanitizer build of everything, with all tests.
# The leak checker skips what the embedded interpreter and the libraries it
# imports (numpy, libcrypto) keep for the life of the process: they are
# built without frame pointers, so their allocations carry no interpreter
# frame to match.
sanitize:
	$(MAKE) build BUILD=build-asan CMAKE_FLAGS="-DQV_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug"
	cd build-asan && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp ctest --output-on-failure -j $(JOBS)

fuzz:
	$(MAKE) build BUILD=build-fuzz CMAKE_FLAGS="-DQV_BUILD_FUZZ=ON -DQV_BUILD_TESTS=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQV_SANITIZE=fuzzer-no-link,address,undefined"

clean:
	rm -rf build build-demo build-bench build-asan build-fuzz
