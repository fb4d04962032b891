#pragma once

// NumPy's C API for creating ufuncs. Only the translation unit that defines
// CPP_CORE_IMPORTS_NUMPY_API imports the API tables; the others share them.
#define NPY_NO_DEPRECATED_API NPY_1_22_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL cpp_core_package_ARRAY_API
#define PY_UFUNC_UNIQUE_SYMBOL cpp_core_package_UFUNC_API
#ifndef CPP_CORE_IMPORTS_NUMPY_API
#define NO_IMPORT_ARRAY
#define NO_IMPORT_UFUNC
#endif

#include <Python.h>
#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>
