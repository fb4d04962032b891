# Two set-up commands: `make demo` and `make test`. Both create the virtual
# environment, build and install the package, then run the tour or the tests.
PYTHON ?= $(shell sh tools/find-python.sh 3.12)
VENV ?= .venv
VPY := $(VENV)/bin/python

.PHONY: demo test test-sanitized bench install clean

$(VPY):
	@test -n "$(PYTHON)" || { echo "CPython 3.12 not found: set PYTHON=/path/to/python3.12" >&2; exit 1; }
	$(PYTHON) -m venv $(VENV)
	$(VPY) -m pip install --quiet --upgrade pip

install: $(VPY)
	$(VPY) -m pip install --quiet .

demo: install
	$(VPY) examples/tour.py

# The private test extension is built for the test run only, in a build
# directory of its own so that `make install` never picks it up.
TESTING_MODULE := -Ccmake.define.CPP_CORE_TESTING_MODULE=ON

test: $(VPY)
	$(VPY) -m pip install --quiet ".[test]" $(TESTING_MODULE) -Cbuild-dir=build/test
	MYPYPATH=python $(VPY) -m mypy.stubtest cpp_core _cpp_core
	$(VPY) -m pytest

# The whole suite against an AddressSanitizer + UBSan build, in its own venv.
# The interpreter itself is not instrumented, so the ASan runtime is preloaded;
# leak detection is off because CPython deliberately keeps memory at exit.
ASAN_VENV := .venv-sanitized
test-sanitized:
	$(MAKE) VENV=$(ASAN_VENV) $(ASAN_VENV)/bin/python
	$(ASAN_VENV)/bin/python -m pip install --quiet ".[test]" $(TESTING_MODULE) \
		-Ccmake.define.CPP_CORE_SANITIZE=ON -Cbuild-dir=build/sanitized
	LD_PRELOAD="$$(gcc -print-file-name=libasan.so) $$(gcc -print-file-name=libubsan.so)" \
		ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		PYTHONMALLOC=malloc $(ASAN_VENV)/bin/python -m pytest -p no:cacheprovider

# Not one of the two set-up commands: times every routine against its peers
# and writes bench/results.md. `make bench SECTION=heston` runs one section
# (a module of bench/: implied_vol, models, heston, series, panels, stattools,
# large_inputs, dask) and only prints its tables.
bench: $(VPY)
	$(VPY) -m pip install --quiet ".[bench,dask]"
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DCPP_CORE_BENCH=ON \
		-DCPP_CORE_TESTING_MODULE=OFF -DPython_EXECUTABLE=$(abspath $(VPY)) \
		-Dpybind11_DIR="$$($(VPY) -m pybind11 --cmakedir)"
	cmake --build build/bench --target iv_kernel_bench
	$(VPY) -m bench --kernel-bench build/bench/iv_kernel_bench $(if $(SECTION),--section $(SECTION))

clean:
	rm -rf $(VENV) $(ASAN_VENV) build
