# Entry points of the project; CMake + Ninja underneath.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all demo test asan tsan clang-test bench fuzz install clean deps

all: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DKELP_WERROR=ON $(CMAKE_FLAGS)

demo: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target tour
	$(BUILD)/tour

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

asan:
	$(MAKE) BUILD=build-asan CMAKE_FLAGS="-DKELP_SANITIZE=address $(CMAKE_FLAGS)" test

tsan:
	$(MAKE) BUILD=build-tsan CMAKE_FLAGS="-DKELP_SANITIZE=thread $(CMAKE_FLAGS)" test

clang-test:
	$(MAKE) BUILD=build-clang CMAKE_FLAGS="-DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)" test

clean:
	rm -rf build build-asan build-tsan build-clang build-bench build-fuzz
