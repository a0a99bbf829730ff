# Thin front end over CMake: `make run`, `make test`, `make install`, `make fuzz`.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600

.PHONY: all build run test test-asan test-fuzz-smoke fuzz bench screenshots install package clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/kestrel-util

# Every test: the normal build (headless and end-to-end), the headless suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer, and a short
# run of each fuzzer.
test: build test-asan test-fuzz-smoke
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKESTREL_SANITIZE=ON

test-asan: $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target unit_tests
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

$(FUZZ_BUILD)/CMakeCache.txt:
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTREL_FUZZ=ON -DKESTREL_TESTS=OFF

test-fuzz-smoke: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	cd $(FUZZ_BUILD) && ctest --output-on-failure -j 3 -L fuzz

# Long fuzzing runs, FUZZ_SECONDS each, all cores, from the seeds and the
# grown corpus; new inputs go to fuzz/corpus.
fuzz: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	for f in keys util_cfg terminal_input csv_fields; do \
	  ./$(FUZZ_BUILD)/fuzz/fuzz_$$f -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -jobs=$(JOBS) -workers=$(JOBS) \
	    -artifact_prefix=$(CURDIR)/$(FUZZ_BUILD)/ $(CURDIR)/fuzz/corpus/$$f $(CURDIR)/fuzz/seeds/$$f || exit 1; \
	done

# Benchmarks: a Release build of the program measured through a pseudo-terminal.
bench:
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DKESTREL_TESTS=OFF -DKESTREL_BENCH=ON
	cmake --build build-release -j $(JOBS)
	./build-release/bench/kestrel_bench ./build-release/kestrel-util

# Honours DESTDIR as well: make install PREFIX=/usr DESTDIR=/tmp/stage
# The README's pictures, drawn from the program's own screen memory.
screenshots: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target kestrel_screenshots
	./$(BUILD)/kestrel_screenshots docs/screenshots

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, built in its own tree with Debian's hardening flags
# (fortify, stack protector, full RELRO, PIE) and put into $(BUILD)/.
PKG_BUILD ?= $(BUILD)/package
DPKG_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package:
	cmake -S . -B $(PKG_BUILD) -DCMAKE_BUILD_TYPE=None -DKESTREL_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_CXX_FLAGS="$$($(DPKG_FLAGS) CXXFLAGS) $$($(DPKG_FLAGS) CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(DPKG_FLAGS) LDFLAGS)"
	cmake --build $(PKG_BUILD) -j $(JOBS)
	cd $(PKG_BUILD) && cpack
	cp $(PKG_BUILD)/kestrel-util_*.deb $(BUILD)/

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) build-release
