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

clean:
	rm -rf $(VENV) build
