# Set-up and everyday commands. Every target installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 30

.PHONY: deps configure build run check test test-sanitize fuzz bench format clean

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/bin/ratiobooks

# The unit, window and command-line tests alone.
check: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Everything: the tests, every fuzz target for a minute, and the tests again under sanitizers.
test: check
	JOBS=$(JOBS) ./fuzz/run.sh 60
	JOBS=$(JOBS) ./scripts/sanitize.sh

test-sanitize: deps
	JOBS=$(JOBS) ./scripts/sanitize.sh

fuzz: deps
	JOBS=$(JOBS) ./fuzz/run.sh $(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-asan build-fuzz build-bench
