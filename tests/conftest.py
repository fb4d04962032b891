import os

from hypothesis import HealthCheck, settings

# Property tests run a moderate number of cases by default; raise it with
# HYPOTHESIS_MAX_EXAMPLES=5000 make test for a deeper search.
settings.register_profile(
    "cpp_core",
    max_examples=int(os.environ.get("HYPOTHESIS_MAX_EXAMPLES", "150")),
    deadline=None,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large],
)
settings.load_profile("cpp_core")
