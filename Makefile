# The two commands of the README. Each installs what it needs first.
BUILD ?= build
BUILD_SANITIZE ?= build-sanitize
BUILD_FUZZ ?= build-fuzz
JOBS ?= $(shell nproc)

.PHONY: run test deps build build-sanitize build-fuzz bundle release format

deps:
	tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/jyv-desktop

# The unit tests only, which are what this build runs.
build-sanitize: deps
	cmake -S . -B $(BUILD_SANITIZE) -DCMAKE_BUILD_TYPE=Debug -DJYV_SANITIZE=ON -DJYV_BUILD_BENCHMARKS=OFF
	cmake --build $(BUILD_SANITIZE) -j $(JOBS) --target unit_tests

# The fuzz targets only, built with clang; their tests run each corpus once.
build-fuzz: deps
	cmake -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
		-DCMAKE_CXX_COMPILER=clang++ -DJYV_FUZZ=ON -DJYV_BUILD_BENCHMARKS=OFF
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_targets

test: build build-sanitize build-fuzz
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD_SANITIZE) && ctest --output-on-failure -j $(JOBS) -L unit
	cd $(BUILD_FUZZ) && ctest --output-on-failure -j $(JOBS) -L fuzz

# JYV.app and its archive in $(BUILD); `make release KEY=path/to/jyv.key [NOTES=...]` also signs the
# archive and writes $(BUILD)/latest.json (see README, Releases).
bundle: build
	cmake --build $(BUILD) --target bundle

release: build
	JYV_RELEASE_KEY="$(abspath $(KEY))" JYV_RELEASE_NOTES="$(NOTES)" cmake --build $(BUILD) --target release

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i
