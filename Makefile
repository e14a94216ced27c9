# Front door: `make run` builds and starts the show, `make test` builds and runs every test,
# `make deb` builds the Debian package build/pelorix_VERSION_ARCH.deb.
BUILD ?= build
ARGS ?=
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps deps-deb deps-test configure build run test deb clean

all: build

deps:
	@bash scripts/install-deps.sh run

deps-deb:
	@bash scripts/install-deps.sh deb

deps-test:
	@bash scripts/install-deps.sh test

configure:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: deps configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD)/app && ./pelorix $(ARGS)

test: deps-test configure
	@cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

deb: deps-deb configure
	@cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
