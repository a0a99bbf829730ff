# Thin front end over CMake: `make run`, `make test`, `make install`, `make fuzz`.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
# The optimised program alone, for make run and make install: no tests, so
# neither GoogleTest nor libvterm is needed.
OPT_BUILD ?= build-opt
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600

.PHONY: all build opt run test test-asan test-fuzz-smoke fuzz bench screenshots install package clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Configured each time, so that the manual names the documents where PREFIX puts them.
opt:
	cmake -S . -B $(OPT_BUILD) -DCMAKE_BUILD_TYPE=Release -DKESTREL_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(OPT_BUILD) -j $(JOBS) --target kestrel-util kestrel_docs

run: opt
	./$(OPT_BUILD)/kestrel-util

# Every test: the normal build (headless, the bench floor's and end-to-end),
# the headless suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short run of each fuzzer.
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
	for f in keys util_cfg terminal_input csv_fields sections; do \
	  ./$(FUZZ_BUILD)/fuzz/fuzz_$$f -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -jobs=$(JOBS) -workers=$(JOBS) \
	    -artifact_prefix=$(CURDIR)/$(FUZZ_BUILD)/ $(CURDIR)/fuzz/corpus/$$f $(CURDIR)/fuzz/seeds/$$f || exit 1; \
	done

# Benchmarks: a Release build of the program measured through a pseudo-terminal.
bench:
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DKESTREL_TESTS=OFF -DKESTREL_BENCH=ON
	cmake --build build-release -j $(JOBS)
	./build-release/bench/kestrel_bench ./build-release/kestrel-util

# The README's pictures, drawn from the program's own screen memory.
screenshots: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target kestrel_screenshots
	./$(BUILD)/kestrel_screenshots docs/screenshots

# The program stripped; honours DESTDIR as well: make install PREFIX=/usr DESTDIR=/tmp/stage
install: opt
	cmake --install $(OPT_BUILD) --strip

# The Debian source and binary packages, built by debian/rules as any Debian
# build is, from a clean copy of the source in $(PKG_BUILD): the files git
# tracks, or in a tree without git (a release tarball) all but what
# .gitignore names; lintian must find no error or warning. The .deb is
# copied into $(BUILD)/. DEB_BUILD_OPTIONS=nocheck skips the tests.
PKG_BUILD ?= $(BUILD)/package
package:
	rm -rf $(PKG_BUILD) && mkdir -p $(PKG_BUILD)/kestrel-util
	sh tools/source_tar.sh $(BUILD) $(PKG_BUILD) | tar -x -C $(PKG_BUILD)/kestrel-util
	cd $(PKG_BUILD)/kestrel-util && DEB_BUILD_OPTIONS="$(strip $(DEB_BUILD_OPTIONS) parallel=$(JOBS))" dpkg-buildpackage -us -uc
	lintian -EvIL +pedantic --fail-on error,warning $(PKG_BUILD)/kestrel-util_*.changes
	mkdir -p $(BUILD) && cp $(PKG_BUILD)/kestrel-util_*.deb $(BUILD)/

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(OPT_BUILD) build-release
