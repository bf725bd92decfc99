# SPDX-License-Identifier: GPL-3.0-or-later
# The two commands: `make run` and `make test`. Both set up the machine first.
JOBS ?= $(shell nproc)
BUILD_RUN  := build/release
BUILD_TEST := build/asan
BUILD_PKG  := build/package

# `make fuzz`: the libFuzzer targets built with clang, each run for FUZZ_SECONDS on its run
# corpus build/fuzz/corpus-run/<target>: the seeds of fuzz/corpus/<target> (copied in when
# missing) and what earlier runs found there. A crash stops the run and leaves
# build/fuzz/crash-<target>-<hash>.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= messages manifest store strings localparams svg images jpegxr vorbis wav fvg respack resjson
BUILD_FUZZ := build/fuzz

.PHONY: all setup run test test-shuffle build bench package fuzz clean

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

# Every unit-test binary run whole, shuffled, with more seeds and repeats than `make test`
# tries (SEEDS="1 2 3", REPEAT=3).
test-shuffle: setup
	@cmake -S . -B $(BUILD_TEST) -DCMAKE_BUILD_TYPE=Debug -DKIWABI_SANITIZE=ON -DKIWABI_BENCH=OFF >/dev/null
	@cmake --build $(BUILD_TEST) -j $(JOBS)
	@JOBS=$(JOBS) scripts/test-shuffle $(BUILD_TEST)

bench: setup
	@cmake -S . -B $(BUILD_RUN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIWABI_TESTS=OFF >/dev/null
	@cmake --build $(BUILD_RUN) -j $(JOBS)
	@cmake --build $(BUILD_RUN) -j $(JOBS) --target kiwabi
	@for b in $(BUILD_RUN)/bench/bench_*; do [ -f "$$b" ] && [ -x "$$b" ] || continue; echo "== $$b"; SDL_VIDEODRIVER=offscreen $$b || exit 1; done
	@echo "== bench/startup.py"; /usr/bin/python3 bench/startup.py $(BUILD_RUN)/kiwabi

# The Debian packages in build/package: kiwabi_<version>_<arch>.deb and
# kiwabi-data_<version>_all.deb, built with Debian's hardening flags (fortified functions,
# stack protector, full RELRO with immediate binding, PIE).
PKG_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package: setup
	@cmake -S . -B $(BUILD_PKG) -DCMAKE_BUILD_TYPE=Release -DKIWABI_TESTS=OFF -DKIWABI_BENCH=OFF \
		-DKIWABI_PACKAGE=ON -DCMAKE_INSTALL_PREFIX=/usr \
		-DCMAKE_C_FLAGS="$$($(PKG_FLAGS) CPPFLAGS) $$($(PKG_FLAGS) CFLAGS)" \
		-DCMAKE_CXX_FLAGS="$$($(PKG_FLAGS) CPPFLAGS) $$($(PKG_FLAGS) CXXFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$($(PKG_FLAGS) LDFLAGS)" >/dev/null
	@cmake --build $(BUILD_PKG) -j $(JOBS)
	@cd $(BUILD_PKG) && rm -f kiwabi*.deb && cpack -G DEB >/dev/null && ls kiwabi*.deb

fuzz: SHELL := /bin/bash
fuzz: setup
	@cmake -S fuzz -B $(BUILD_FUZZ) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(BUILD_FUZZ) -j $(JOBS)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(BUILD_FUZZ)/corpus-run/$$t && cp -n fuzz/corpus/$$t/* $(BUILD_FUZZ)/corpus-run/$$t/; \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
	  dict=""; [ -f fuzz/$$t.dict ] && dict="-dict=$(CURDIR)/fuzz/$$t.dict"; \
	  (cd $(BUILD_FUZZ) && ./fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=30 -print_final_stats=1 $$dict \
	    -artifact_prefix=crash-$$t- corpus-run/$$t 2>&1 | grep -E "^#[0-9]+.*DONE|stat::number_of_executed_units|ERROR|SUMMARY|Test unit written" ; \
	    exit $${PIPESTATUS[0]}) || exit 1; \
	done

clean:
	rm -rf build
