# Two set-up commands: `make demo` and `make test`. Both create the virtual
# environment, build and install the package, then run the tour or the tests.
PYTHON ?= $(shell sh tools/find-python.sh 3.12)
VENV ?= .venv
VPY := $(VENV)/bin/python

.PHONY: demo test bench install clean

$(VPY):
	@test -n "$(PYTHON)" || { echo "CPython 3.12 not found: set PYTHON=/path/to/python3.12" >&2; exit 1; }
	$(PYTHON) -m venv $(VENV)
	$(VPY) -m pip install --quiet --upgrade pip

install: $(VPY)
	$(VPY) -m pip install --quiet .

demo: install
	$(VPY) examples/tour.py

test: $(VPY)
	$(VPY) -m pip install --quiet ".[test]"
	$(VPY) -m pytest

# Not one of the two set-up commands: times every routine against its peers.
bench: $(VPY)
	$(VPY) -m pip install --quiet ".[bench]"
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DCPP_CORE_BENCH=ON \
		-DCPP_CORE_TESTING_MODULE=OFF -DPython_EXECUTABLE=$(abspath $(VPY)) \
		-Dpybind11_DIR="$$($(VPY) -m pybind11 --cmakedir)"
	cmake --build build/bench --target iv_kernel_bench
	$(VPY) bench/run.py --kernel-bench build/bench/iv_kernel_bench

clean:
	rm -rf $(VENV) build
