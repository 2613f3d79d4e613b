# The two commands: `make run` and `make test`. Both install what is missing first.
BUILD      ?= build
BUILD_SAN  ?= build-sanitize
CMAKE_ARGS ?=
JOBS       ?= 2

BUILD_TSAN ?= build-tsan
BUILD_REL  ?= build-release
# Our own builds treat warnings as errors; a hand-made cmake build does not.
WERROR     ?= -DORV_WERROR=ON

BUILD_FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 300

.PHONY: all deps build install package run test test-sanitize test-tsan build-release bench fuzz clean format format-check

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -G Ninja $(WERROR) $(CMAKE_ARGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The programs and the framework under PREFIX (as `cmake --install`).
PREFIX ?= /usr/local
INSTALL_TARGETS = lenti3d lenti3d-render orvant orvant_static orvant_main
install: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(INSTALL_TARGETS)
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian packages lenti3d and lenti3d-dev, written into $(BUILD)/.
package: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(INSTALL_TARGETS)
	cd $(BUILD) && cpack
	@ls -1 $(BUILD)/*.deb

# With a display: the live program. Without one: the same program headless
# for RUN_SECONDS, its main images written to out/ so the result can be seen.
RUN_SECONDS ?= 6
# Only the two programs: the tests and benchmarks are most of the build.
run: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target lenti3d lenti3d-render
	@if [ -n "$$DISPLAY" ]; then \
	  exec $(BUILD)/src/app/lenti3d $(ARGS); \
	fi; \
	echo "make run: no X display (DISPLAY is not set): running headless for $(RUN_SECONDS) s."; \
	$(BUILD)/src/app/lenti3d --backend=headless --run-for=$(RUN_SECONDS) --save-windows=out $(ARGS) || exit $$?; \
	echo ""; \
	echo "The images of the last pass are in out/ (basepic.png, depth.png, lenti-display.png)."; \
	echo "To see the live program: run 'make run' from a desktop session, or start a virtual"; \
	echo "display and look at it there (-a picks a free display number):"; \
	echo "  xvfb-run -a -s '-screen 0 1920x1200x24' make run"

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(BUILD_SAN) -G Ninja $(WERROR) -DORV_SANITIZE=ON -DORV_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug $(CMAKE_ARGS)
	cmake --build $(BUILD_SAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	ctest --test-dir $(BUILD_SAN) --output-on-failure -j $(JOBS)

# ThreadSanitizer over the tests of the threaded layers: the window manager,
# the frame (main and worker threads) and the pipeline (two cores).
TSAN_TESTS = platform_tests frame_tests app_tests pipeline_tests app_run_test capture_tests drop_tests
empty :=
space := $(empty) $(empty)
test-tsan: deps
	cmake -S . -B $(BUILD_TSAN) -G Ninja $(WERROR) -DORV_TSAN=ON -DORV_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)
	cmake --build $(BUILD_TSAN) -j $(JOBS) --target $(TSAN_TESTS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	ctest --test-dir $(BUILD_TSAN) --output-on-failure -j $(JOBS) -R '^($(subst $(space),|,$(TSAN_TESTS)))$$'

# The build as a user configures it by hand: Release, warnings not errors.
build-release: deps
	cmake -S . -B $(BUILD_REL) -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_TESTS=OFF -DORV_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD_REL) -j $(JOBS)

bench: build
	@set -e; for b in $(BUILD)/bench/bench_*; do if [ -x "$$b" ]; then "$$b"; fi; done

# The loader's fuzz target, built with clang, run for FUZZ_SECONDS.
fuzz: deps
	scripts/install-deps fuzz
	cmake -S . -B $(BUILD_FUZZ) -G Ninja $(WERROR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DORV_FUZZ=ON -DORV_TESTS=OFF -DORV_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target load_image_fuzz
	mkdir -p $(BUILD_FUZZ)/corpus
	ASAN_OPTIONS=detect_leaks=0 $(BUILD_FUZZ)/fuzz/load_image_fuzz $(BUILD_FUZZ)/corpus fuzz/seeds \
	  -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -timeout=20

# Every C++ file as the project's .clang-format lays it out (found without
# git: a source tarball has none; no file found is a failure, not a pass).
FORMAT_FILES = find src tests bench fuzz include examples -type f \( -name '*.cpp' -o -name '*.h' \)
format: deps
	@files=$$($(FORMAT_FILES)); test -n "$$files" || { echo "format: no sources found"; exit 1; }; \
	clang-format -i $$files

format-check: deps
	@files=$$($(FORMAT_FILES)); test -n "$$files" || { echo "format-check: no sources found"; exit 1; }; \
	clang-format --dry-run --Werror $$files && echo "format-check: $$(echo $$files | wc -w) files as .clang-format lays them out"

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_TSAN) $(BUILD_REL) $(BUILD_FUZZ)
