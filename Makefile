# Set-up and everyday commands. Every target installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 30
BENCH_BUILD ?= build-bench
WINDOWS_BUILD ?= build-windows
WINDOWS32_BUILD ?= build-windows32

.PHONY: deps configure build run check test test-sanitize fuzz bench format clean \
	windows windows32 check-windows package

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/ratiobooks

# A Debian package of both programs in $(BUILD)/package/ (CPack).
package: build
	cd $(BUILD) && cpack -G DEB

# The unit, window and command-line tests alone.
check: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# ratiobooks-cli.exe ($(WINDOWS_BUILD)/bin) and the Windows test programs, cross-built with
# mingw-w64 for 64-bit Windows; the runtime is linked in, so the .exe needs no DLL beside it.
windows: deps
	@cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
		-DRATIOBOOKS_LINUX_CLI=$(abspath $(BUILD))/bin/ratiobooks-cli >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The same for 32-bit Windows; built only (running it needs a 32-bit Wine).
windows32: deps
	@cmake -S . -B $(WINDOWS32_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake >/dev/null
	@cmake --build $(WINDOWS32_BUILD) -j $(JOBS)

# The Windows tests under Wine, in a Wine prefix inside the build folder (made on first use,
# with no display), and the Windows ratiobooks-cli.exe against the Linux one.
check-windows: windows build
	cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(JOBS)

# Everything: the tests on Linux and on Windows (under Wine), every fuzz target for a minute,
# and the tests again under sanitizers.
test: check check-windows
	JOBS=$(JOBS) ./fuzz/run.sh 60
	JOBS=$(JOBS) ./scripts/sanitize.sh

test-sanitize: deps
	JOBS=$(JOBS) ./scripts/sanitize.sh

fuzz: deps
	JOBS=$(JOBS) ./fuzz/run.sh $(FUZZ_SECONDS)

# Generates its large input files on first use (about 1.4 GB, in build-bench/bench-data unless
# BENCH_DATA names another folder) and writes
# bench/RESULTS.md. A missed target is reported there and in the output (exit status 3 of the
# driver), not treated as a failed build.
bench: deps
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target ratiobooks-bench
	QT_QPA_PLATFORM=offscreen $(BENCH_BUILD)/bin/ratiobooks-bench $(if $(BENCH_DATA),--data $(BENCH_DATA)) \
		--results bench/RESULTS.md || [ $$? -eq 3 ]

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-asan build-fuzz build-bench $(WINDOWS_BUILD) $(WINDOWS32_BUILD)
