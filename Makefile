# Entry points of the project; CMake + Ninja underneath. Every target first
# installs what it needs when something is missing (tools/deps.sh, the one
# installer of tools and peers; DEPS names its groups).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
DEPS ?= base
# Environment of the test run. Under the sanitizers an impossible allocation
# must return null, as the C allocator does, so that the library's own
# allocation-failure path runs.
TEST_ENV ?=
SAN_ENV = ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  TSAN_OPTIONS=allocator_may_return_null=1:halt_on_error=1
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench

.PHONY: all configure demo test soak debug-test asan tsan tsan-threads clang-test bench fuzz install clean deps

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@bash tools/deps.sh $(DEPS)

# $(call kelp_configure,<build dir>,<cmake arguments>): configures the build
# directory when it has no build.ninja yet, or when the arguments differ from
# those it was configured with (kept in <build dir>/.kelp-cmake-flags). Then it
# configures afresh: without the old cache, so that a flag dropped from
# CMAKE_FLAGS goes back to its default instead of staying, and without the
# old compiler detection, so that a new compiler is taken. The objects stay
# (cmake --fresh would delete them with CMakeFiles/): Ninja rebuilds only what
# the new flags change.
define kelp_configure
	@args='$(subst ','\'',$(strip $(2)))'; stamp=$(1)/.kelp-cmake-flags; \
	if [ -f $(1)/build.ninja ] && [ "$$(cat $$stamp 2>/dev/null)" != "$$args" ]; then \
	  echo "configure: $(1) was configured with other flags; configuring afresh with: $$args"; \
	  rm -rf $(1)/CMakeCache.txt $(1)/CMakeFiles/[0-9]*.*; \
	  rm -f $(1)/build.ninja; \
	fi; \
	if [ ! -f $(1)/build.ninja ]; then \
	  cmake -S . -B $(1) -G Ninja $(2) && printf '%s\n' "$$args" >$$stamp; \
	fi
endef

configure: deps
	$(call kelp_configure,$(BUILD),-DKELP_WERROR=ON $(CMAKE_FLAGS))

demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target tour
	$(BUILD)/tour

test: all
	cd $(BUILD) && $(TEST_ENV) ctest --output-on-failure --no-tests=error -j $(JOBS)

# The differential tests with their large counts (KELP_SOAK=1, read by
# tests/support/soak.hpp): minutes to hours, so CI does not run it. SOAK_TESTS
# narrows it to the tests whose names match a regular expression.
SOAK_TESTS ?= .
soak: all
	cd $(BUILD) && KELP_SOAK=1 $(TEST_ENV) ctest --output-on-failure --no-tests=error -j $(JOBS) -R '$(SOAK_TESTS)'

# The library and the unit tests at -O0, where calls that optimisation would
# remove (an error path under std::is_constant_evaluated(), say) are emitted
# and must link. The checks that look only at sources ran in `make test`.
debug-test:
	$(MAKE) BUILD=build-debug CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Debug -DKELP_SOURCE_CHECKS=OFF $(CMAKE_FLAGS)" test

# The tests under ASan and UBSan in the Debug build (-O0): the sanitisers see
# every access (nothing is optimised away), calls that optimisation would
# remove are emitted and must link, and it compiles in a fifth of the time of
# the instrumented -O2 build. So CI runs this instead of debug-test.
asan:
	$(MAKE) BUILD=build-asan CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Debug -DKELP_SANITIZE=address $(CMAKE_FLAGS)" TEST_ENV="$(SAN_ENV)" test

tsan:
	$(MAKE) BUILD=build-tsan CMAKE_FLAGS="-DKELP_SANITIZE=thread $(CMAKE_FLAGS)" TEST_ENV="$(SAN_ENV)" test

# The thread, lock and once-cell tests under ThreadSanitizer, building only
# their executables (what CI runs; `make tsan` runs the whole suite).
TSAN_TESTS ?= test_std_sync test_std_thread test_core_cell test_std_stdio
tsan-threads:
	$(MAKE) BUILD=build-tsan CMAKE_FLAGS="-DKELP_SANITIZE=thread $(CMAKE_FLAGS)" configure
	cmake --build build-tsan -j $(JOBS) --target $(TSAN_TESTS)
	@set -e; for t in $(TSAN_TESTS); do echo "== $$t"; $(SAN_ENV) build-tsan/tests/$$t --gtest_brief=1 --gtest_catch_exceptions=0; done

clang-test:
	$(MAKE) BUILD=build-clang DEPS="base clang" CMAKE_FLAGS="-DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)" test

# The shared object, the headers and the package files only: no test, no
# example is built. In a build directory of its own, CMAKE_FLAGS=-DKELP_TESTS=OFF
# DEPS=build also spare the configure GoogleTest (make install
# BUILD=build-install CMAKE_FLAGS=-DKELP_TESTS=OFF DEPS=build).
install: configure
	cmake --build $(BUILD) -j $(JOBS) --target kelpstd
	cmake --install $(BUILD) --prefix $(PREFIX)

# Each fuzz target $(FUZZ_BUILD)/fuzz/<name>_fuzz runs for FUZZ_SECONDS, growing
# $(FUZZ_BUILD)/corpus/<name> from the seeds in fuzz/corpus/<name> and using
# fuzz/<name>.dict when they exist.
fuzz:
	@bash tools/deps.sh build fuzz
	$(call kelp_configure,$(FUZZ_BUILD),-DCMAKE_CXX_COMPILER=clang++ -DKELP_FUZZ=ON -DKELP_TESTS=OFF $(CMAKE_FLAGS))
	@set -e; \
	cmake --build $(FUZZ_BUILD) -j $(JOBS); \
	found=0; \
	for exe in $(FUZZ_BUILD)/fuzz/*_fuzz; do \
	  [ -x "$$exe" ] || continue; \
	  found=1; name=$$(basename "$$exe" _fuzz); \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
	  seeds=; [ -d fuzz/corpus/$$name ] && seeds=fuzz/corpus/$$name; \
	  dict=; [ -f fuzz/$$name.dict ] && dict=-dict=fuzz/$$name.dict; \
	  echo "== $$name: $(FUZZ_SECONDS) s"; \
	  "$$exe" -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 $$dict $(FUZZ_BUILD)/corpus/$$name $$seeds; \
	done; \
	[ $$found = 1 ] || echo "fuzz: no $(FUZZ_BUILD)/fuzz/*_fuzz executables"

# The benchmarks' own driver, tools/bench/run_all.sh <build dir>, runs them and
# prints the table.
bench:
	@bash tools/deps.sh build bench
	$(call kelp_configure,$(BENCH_BUILD),-DCMAKE_BUILD_TYPE=Release -DKELP_BENCH=ON -DKELP_TESTS=OFF $(CMAKE_FLAGS))
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bash tools/bench/run_all.sh $(BENCH_BUILD)

clean:
	rm -rf build build-debug build-asan build-tsan build-clang build-bench build-fuzz

# Rewrites library/kelpstd.abi, the exported symbols of the shared object that
# `make test` compares against (GCC, unsanitised, default build type).
.PHONY: abi-list
abi-list: configure
	cmake --build $(BUILD) --target abi-list
