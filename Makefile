# The two commands of the README. Each installs what it needs first.
BUILD ?= build
BUILD_SANITIZE ?= build-sanitize
JOBS ?= $(shell nproc)

.PHONY: run test deps build build-sanitize bundle format

deps:
	tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/jyv-desktop

build-sanitize: deps
	cmake -S . -B $(BUILD_SANITIZE) -DCMAKE_BUILD_TYPE=Debug -DJYV_SANITIZE=ON -DJYV_BUILD_BENCHMARKS=OFF
	cmake --build $(BUILD_SANITIZE) -j $(JOBS)

test: build build-sanitize
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD_SANITIZE) && ctest --output-on-failure -j $(JOBS) -L unit

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i
