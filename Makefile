# Set-up, build, run and test in one step each; see README.md.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
GENERATOR ?= Ninja
JOBS ?= $(shell nproc)
# Let ccache share results between clones in different folders.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: all deps configure build run test test-sanitize clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G $(GENERATOR) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@cd $(BUILD_DIR) && ./"Quellmoor 3D Screensaver.exe" $(ARGS)

# Every test of the main build, then the quick tests and the fuzz targets under
# AddressSanitizer and UndefinedBehaviorSanitizer (clang).
test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)
	@$(MAKE) --no-print-directory test-sanitize
	@$(MAKE) --no-print-directory test-thread

test-sanitize: deps
	@cmake -S . -B $(SANITIZE_DIR) -G $(GENERATOR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DQUELLMOOR_SANITIZE=ON -DQUELLMOOR_WERROR=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@cd $(SANITIZE_DIR) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp \
		UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) -L 'unit|fuzz'

# The tests of threaded code (sound, log, registry) under ThreadSanitizer (clang),
# in a tree of their own that builds those tests only.
.PHONY: test-thread
test-thread: deps
	@cmake -S . -B build-thread -G $(GENERATOR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DQUELLMOOR_SANITIZE_THREAD=ON -DQUELLMOOR_WERROR=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build build-thread -j $(JOBS) --target thread_tests
	@cd build-thread && TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/sanitizer/tsan.supp" \
		ctest --output-on-failure -j $(JOBS) -L thread

clean:
	@rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
