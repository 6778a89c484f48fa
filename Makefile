# Set-up, build, run and test in one step each; see README.md.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
THREAD_DIR ?= build-thread
GENERATOR ?= Ninja
JOBS ?= $(shell nproc)
# Let ccache share results between clones in different folders.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: all deps configure build install uninstall run test test-sanitize test-thread check-deps check-format clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@scripts/trace-configure $(BUILD_DIR) cmake -S . -B $(BUILD_DIR) -G $(GENERATOR) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Puts the programs under PREFIX (as configured, /usr/local by default) below DESTDIR.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) $(if $(PREFIX),--prefix "$(PREFIX)")

uninstall:
	@cmake --build $(BUILD_DIR) --target uninstall

# On a display the renderer runs as a screensaver (a key ends it); without one
# it runs testing mode headless and says where its pictures are.
TESTING_ARGS ?= /TESTINGMODE=3,10,5
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
		cd $(BUILD_DIR) && ./"Quellmoor 3D Screensaver.exe" $(ARGS); \
	else \
		mkdir -p $(BUILD_DIR)/screenshots && cd $(BUILD_DIR)/screenshots && \
		../"Quellmoor 3D Screensaver.exe" $(TESTING_ARGS) $(ARGS) && \
		echo "No display: ran testing mode ($(TESTING_ARGS)); pictures in $$(pwd):" && ls -1 *.jpg; \
	fi

# The code format, every test of the main build, then the quick tests and the fuzz targets
# under AddressSanitizer and UndefinedBehaviorSanitizer (clang), the threaded tests under
# ThreadSanitizer; last, that no build used a package the set-up does not install.
test: check-format build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)
	@$(MAKE) --no-print-directory test-sanitize
	@$(MAKE) --no-print-directory test-thread
	@$(MAKE) --no-print-directory check-deps

check-deps:
	@scripts/check-deps $(BUILD_DIR) $(SANITIZE_DIR) $(THREAD_DIR)

check-format: deps
	@scripts/check-format

# The leak check leaves out the thread-local blocks of libraries opened at run
# time (the GL driver's): clang 14's runtime now and then keeps a bogus record
# of one and its tracer then crashes at exit, failing a test that passed. Our
# own thread-locals sit in the programs' static TLS, which is still scanned.
test-sanitize: deps
	@scripts/trace-configure $(SANITIZE_DIR) cmake -S . -B $(SANITIZE_DIR) -G $(GENERATOR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DQUELLMOOR_SANITIZE=ON -DQUELLMOOR_WERROR=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@cd $(SANITIZE_DIR) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:intercept_tls_get_addr=0 \
		UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) -L 'unit|fuzz'

# The tests of threaded code (sound, log, registry) under ThreadSanitizer (clang),
# in a tree of their own that builds those tests only.
test-thread: deps
	@scripts/trace-configure $(THREAD_DIR) cmake -S . -B $(THREAD_DIR) -G $(GENERATOR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DQUELLMOOR_SANITIZE_THREAD=ON -DQUELLMOOR_WERROR=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(THREAD_DIR) -j $(JOBS) --target thread_tests
	@cd $(THREAD_DIR) && TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/sanitizer/tsan.supp" \
		ctest --output-on-failure -j $(JOBS) -L thread

clean:
	@rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(THREAD_DIR)
