# Set-up and everyday commands. Every target first installs what it needs and is missing
# (scripts/install-deps.sh PURPOSE): make run only what building and running need, make test
# everything.
BUILD ?= build
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 30
BENCH_BUILD ?= build-bench
WINDOWS_BUILD ?= build-windows
WINDOWS32_BUILD ?= build-windows32

.PHONY: deps configure build run check test test-sanitize fuzz bench format clean \
	windows windows32 check-windows check-windows32 package

deps:
	@./scripts/install-deps.sh all

configure:
	@./scripts/install-deps.sh build
	@cmake -S . -B $(BUILD) -G Ninja >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@./scripts/install-deps.sh run
	$(BUILD)/bin/ratiobooks

# A Debian package of both programs in $(BUILD)/package/ (CPack).
package:
	@./scripts/install-deps.sh package
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && cpack -G DEB

# The unit, window and command-line tests alone. Their tools come first, so that the build
# configured next makes the manual pages the package's test reads (help2man).
check:
	@./scripts/install-deps.sh test-linux
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	JOBS=$(JOBS) ./scripts/tidy.sh $(BUILD)

# ratiobooks-cli.exe ($(WINDOWS_BUILD)/bin) and the Windows test programs, cross-built with
# mingw-w64 for 64-bit Windows; the runtime is linked in, so the .exe needs no DLL beside it.
windows:
	@./scripts/install-deps.sh windows
	@cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
		-DRATIOBOOKS_LINUX_CLI=$(abspath $(BUILD))/bin/ratiobooks-cli >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The same for 32-bit Windows (large-address-aware: 4 GB of memory on 64-bit Windows).
windows32:
	@./scripts/install-deps.sh windows
	@cmake -S . -B $(WINDOWS32_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
		-DRATIOBOOKS_LINUX_CLI=$(abspath $(BUILD))/bin/ratiobooks-cli >/dev/null
	@cmake --build $(WINDOWS32_BUILD) -j $(JOBS)

# The Windows tests under Wine, in a Wine prefix inside the build folder (made on first use,
# with no display), and the Windows ratiobooks-cli.exe against the Linux one.
check-windows: windows build
	@./scripts/install-deps.sh test-windows
	cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(JOBS)

# The same test programs, 32-bit, under the 32-bit Wine (in a 64-bit prefix, as on 64-bit
# Windows), with the large-input and out-of-memory tests that only a 32-bit process needs.
check-windows32: windows32 build
	@./scripts/install-deps.sh test-windows
	cd $(WINDOWS32_BUILD) && ctest --output-on-failure -j $(JOBS)

# Everything: the tests on Linux and on Windows (under Wine), every fuzz target for a minute,
# and the tests again under sanitizers.
test: deps check check-windows check-windows32
	JOBS=$(JOBS) ./fuzz/run.sh 60
	JOBS=$(JOBS) ./scripts/sanitize.sh

test-sanitize:
	@./scripts/install-deps.sh test-linux
	JOBS=$(JOBS) ./scripts/sanitize.sh

fuzz:
	@./scripts/install-deps.sh test-linux
	JOBS=$(JOBS) ./fuzz/run.sh $(FUZZ_SECONDS)

# Generates its large input files on first use (about 1.4 GB, in build-bench/bench-data unless
# BENCH_DATA names another folder) and writes bench/RESULTS.md; BENCH_BEFORE names the results
# of an earlier tree to show beside them. A missed target is reported there and in the output (exit status 3 of the
# driver), not treated as a failed build.
bench:
	@./scripts/install-deps.sh build
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target ratiobooks-bench
	QT_QPA_PLATFORM=offscreen $(BENCH_BUILD)/bin/ratiobooks-bench $(if $(BENCH_DATA),--data $(BENCH_DATA)) \
		$(if $(BENCH_BEFORE),--before $(BENCH_BEFORE)) --results bench/RESULTS.md || [ $$? -eq 3 ]

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-asan build-fuzz build-bench $(WINDOWS_BUILD) $(WINDOWS32_BUILD)
