# A thin task runner over CMake. `make run` and `make test` do all the set-up.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
# Cache settings for the build, such as CMAKE_ARGS=-DSKEWGEN_WERROR=ON; given to the
# first configure, and applied again to a build that was configured before.
CMAKE_ARGS ?=

.PHONY: all build run test bench fuzz install package clean

all: build

# A build that was configured before is configured again when CMAKE_ARGS asks, and
# while its last configure went without a package it looks for (it lists them in
# $(BUILD)/missing-packages), so that a package installed since is found.
CONFIGURE_AGAIN := $(or $(CMAKE_ARGS),$(shell test -s $(BUILD)/missing-packages && echo yes))

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_ARGS)

build: $(BUILD)/CMakeCache.txt
	$(if $(CONFIGURE_AGAIN),cmake -S . -B $(BUILD) $(CMAKE_ARGS))
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/skewgen

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	bash bench/run.sh $(BUILD)

fuzz:
	bash fuzz/run.sh

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
