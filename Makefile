# Quillpress: thin wrapper around CMake.
#   make run    install dependencies, build the quillpress command and the
#               library it loads (nothing else), print the shipped sample
#               into out/hello.pdf
#   make install  build and install the command, its library, the CUPS
#               backend and PPD, and the agent's user unit and autostart entry
#   make test   build (warnings as errors) and run every test, then again
#               under AddressSanitizer + UndefinedBehaviorSanitizer
BUILD    ?= build
ASAN     ?= build-asan
# What `make run` needs: the command and the library `quillpress print` loads.
RUN_TARGETS = quillpress QuillpressUtils
JOBS     ?= $(shell nproc)
CORPUS   ?= $(abspath ../shared/corpus)
CMAKE_GEN = -G Ninja

.PHONY: all deps build build-run build-asan run install test test-main test-asan bench clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DQP_WERROR=ON

$(ASAN)/build.ninja:
	cmake -S . -B $(ASAN) $(CMAKE_GEN) -DQP_WERROR=ON -DQP_SANITIZE=ON -DQP_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

build-run: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)

build-asan: deps $(ASAN)/build.ninja
	cmake --build $(ASAN) -j $(JOBS)

run: build-run
	@mkdir -p out
	@$(BUILD)/cli/quillpress print --no-ui --output out/hello.pdf samples/hello.emf >/dev/null
	@echo "Printed samples/hello.emf through quillpress print: $(abspath out/hello.pdf)"

install: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS) quillpress_backend
	cmake --install $(BUILD)

test-main: build
	cd $(BUILD) && QUILLPRESS_CORPUS="$${QUILLPRESS_CORPUS:-$(CORPUS)}" QT_QPA_PLATFORM=offscreen \
	  ctest --output-on-failure -j $(JOBS)

# intercept_tls_get_addr=0: the leak checker of GCC 12's runtime takes some
# thread-local blocks of a dlopen'ed library (`quillpress print` loads the
# conversion library) for blocks of an old glibc layout, reads a bogus range
# before them and crashes at exit now and then ("LeakSanitizer has
# encountered a fatal error"). Those blocks are reached through glibc's own
# heap-allocated thread vector all the same, so no leak goes unseen.
test-asan: build-asan
	cd $(ASAN) && QUILLPRESS_CORPUS="$${QUILLPRESS_CORPUS:-$(CORPUS)}" QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

test: test-main test-asan

bench: build
	$(BUILD)/bench/quillpress_bench

clean:
	rm -rf $(BUILD) $(ASAN)
