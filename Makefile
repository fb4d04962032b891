# Set-up commands: `make demo`, `make test` and `make bench`. Each creates the
# virtual environment, builds and installs the package, then runs the tour,
# the tests or the benchmarks.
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

bench: install
	$(VPY) -m pip install --quiet ".[bench]"
	@for script in benchmarks/bench_*.py; do echo "== $$script"; $(VPY) $$script || exit 1; done

clean:
	rm -rf $(VENV) build
