# The two commands: `make run` and `make test`. Both set up the machine first.
JOBS ?= $(shell nproc)
BUILD_RUN  := build/release
BUILD_TEST := build/asan
BUILD_PKG  := build/package

.PHONY: all setup run test build bench package clean

all: build

setup:
	@scripts/setup

build: setup
	@cmake -S . -B $(BUILD_RUN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIWABI_TESTS=OFF >/dev/null
	@cmake --build $(BUILD_RUN) -j $(JOBS) --target kiwabi

run: build
	$(BUILD_RUN)/kiwabi $(ARGS)

test: setup
	@cmake -S . -B $(BUILD_TEST) -DCMAKE_BUILD_TYPE=Debug -DKIWABI_SANITIZE=ON -DKIWABI_BENCH=OFF >/dev/null
	@cmake --build $(BUILD_TEST) -j $(JOBS)
	@cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: setup
	@cmake -S . -B $(BUILD_RUN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIWABI_TESTS=OFF >/dev/null
	@cmake --build $(BUILD_RUN) -j $(JOBS)
	@cmake --build $(BUILD_RUN) -j $(JOBS) --target kiwabi
	@for b in $(BUILD_RUN)/bench/bench_*; do [ -f "$$b" ] && [ -x "$$b" ] || continue; echo "== $$b"; SDL_VIDEODRIVER=offscreen $$b || exit 1; done
	@echo "== bench/startup.py"; /usr/bin/python3 bench/startup.py $(BUILD_RUN)/kiwabi

# The Debian package, kiwabi_<version>_<arch>.deb, in build/package.
package: setup
	@cmake -S . -B $(BUILD_PKG) -DCMAKE_BUILD_TYPE=Release -DKIWABI_TESTS=OFF -DKIWABI_BENCH=OFF \
		-DKIWABI_PACKAGE=ON -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	@cmake --build $(BUILD_PKG) -j $(JOBS)
	@cd $(BUILD_PKG) && cpack -G DEB >/dev/null && ls kiwabi_*.deb

clean:
	rm -rf build
