# The two set-up commands: `make run` and `make test`. Both install the Debian packages that are
# missing, then configure and build into build/.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The project's own builds treat warnings as errors; plain CMake builds (packagers) do not.
WARNINGS := -DBROOKBELL_WARNINGS_AS_ERRORS=ON

.PHONY: run test deps build build-sanitize package clean

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B build -G Ninja $(WARNINGS) $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

build-sanitize: deps
	cmake -S . -B build-sanitize -G Ninja $(WARNINGS) -DBROOKBELL_SANITIZE=ON -DBROOKBELL_CORE_ONLY=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-sanitize -j $(JOBS)

# The Debian package of build/: build/brookbell_<version>_<architecture>.deb.
package: build
	cmake --build build --target package

run: build
	./build/brookbell

test: build build-sanitize
	bash scripts/run-tests.sh

clean:
	rm -rf build build-sanitize
