# Kelvaro's front door. `make run` and `make test` install what is missing first.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# SANITIZE=1 builds everything with AddressSanitizer, UBSan and LeakSanitizer.
SANITIZE ?= 0

ifeq ($(SANITIZE),1)
BUILD := build-asan
BUILD_TYPE := Debug
endif

CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKELVARO_SANITIZE=$(if $(filter 1,$(SANITIZE)),ON,OFF)

.PHONY: deps configure build run test shot bench package clean

deps:
	@scripts/install-deps.sh

configure:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the program itself: the tests and the bench are built by `make test` and `make bench`.
run: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target kelvaro
	@scripts/run.sh $(BUILD)/kelvaro

test: deps build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 900

shot: deps build
	@scripts/shot.sh $(BUILD)/kelvaro docs/screenshot.png

bench: deps
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARO_TESTS=OFF
	cmake --build build-release -j $(JOBS)
	@bench/run.sh build-release

package: deps
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARO_TESTS=OFF
	cmake --build build-release -j $(JOBS)
	cd build-release && cpack -G DEB

clean:
	rm -rf build build-asan build-release
