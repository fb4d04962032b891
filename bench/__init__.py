"""`make bench`: every routine against its peers. Run from the repository's
root as `python -m bench`; each module is one section of the report."""
