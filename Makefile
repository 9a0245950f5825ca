# make run   - set up, build and start the program from the build folder
# make test  - set up, build and run every test (windows on Qt's offscreen platform) with the
#              fonts the set-up installs; TEST_FONTS=scripts/fontconfig/dejavu-only.conf runs them
#              as on a fresh Debian with DejaVu alone
# make check - the whole suite again, built with AddressSanitizer and UBSan, in its own folder
# make install - build and install for the current user: ~/.local/opt/Kalvexo and a menu entry
# make uninstall - remove what make install installed; the user's own files stay
# make deb   - build the Debian package kalvexo_<version>_amd64.deb (no tests needed)

BUILD ?= build
CHECK_BUILD ?= build-asan
DEB_BUILD ?= build-deb
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The fonts the tests see: those the set-up installs. Give scripts/fontconfig/dejavu-only.conf
# to run them as on a fresh Debian before the set-up.
TEST_FONTS ?= scripts/fontconfig/setup-fonts.conf

.PHONY: all setup configure build run test check fuzz bench install uninstall deb clean

all: build

setup:
	@sh scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DKALVEXO_TEST_FONTCONFIG=$(abspath $(TEST_FONTS)) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/Kalvexo

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

check: setup
	@cmake -S . -B $(CHECK_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKALVEXO_SANITIZE=ON \
		-DKALVEXO_TEST_FONTCONFIG=$(abspath $(TEST_FONTS)) >/dev/null
	@cmake --build $(CHECK_BUILD) -j $(JOBS)
	cd $(CHECK_BUILD) && QT_QPA_PLATFORM=offscreen \
		ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

# Only the program and its data are built for an install: no tests, benchmarks or fuzzers.
install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target Kalvexo kalvexo_data
	@cmake --install $(BUILD) --prefix "$(if $(PREFIX),$(PREFIX),$(HOME)/.local)"

uninstall:
	@cmake -DBUILD=$(BUILD) -P cmake/uninstall.cmake

deb:
	@cmake -S . -B $(DEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DKALVEXO_TESTS=OFF -DKALVEXO_PACKAGE=ON -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	@cmake --build $(DEB_BUILD) -j $(JOBS)
	@cd $(DEB_BUILD) && cpack -G DEB >/dev/null
	@cp $(DEB_BUILD)/kalvexo_*_amd64.deb .
	@ls kalvexo_*_amd64.deb

clean:
	rm -rf $(BUILD) $(CHECK_BUILD) $(FUZZ_BUILD) $(DEB_BUILD) kalvexo_*_amd64.deb
