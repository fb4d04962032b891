#pragma once

#include <omp.h>

#include <cstddef>
#include <exception>
#include <vector>

namespace cpp_core::package {

// Runs body(workspace, i) for i = 0 … count-1 on the OpenMP team (on the
// calling thread alone when `parallel` is false), each thread with a
// workspace of its own that it keeps for all its items: a panel allocates
// once per thread. Items are independent, so the results depend neither on
// the thread count nor on which thread took an item. The first exception
// (an allocation failure) is rethrown once the team has joined. Call it
// with the interpreter lock released.
template <class Workspace, class Body>
void for_each_item(std::ptrdiff_t count, bool parallel, const Body& body) {
    std::vector<Workspace> workspaces(static_cast<std::size_t>(omp_get_max_threads()));
    std::exception_ptr failure;
#pragma omp parallel if (parallel)
    {
        Workspace& workspace = workspaces[static_cast<std::size_t>(omp_get_thread_num())];
#pragma omp for schedule(dynamic)
        for (std::ptrdiff_t i = 0; i < count; ++i) {
            try {
                body(workspace, i);
            } catch (...) {
#pragma omp critical(cpp_core_item_failure)
                if (!failure) failure = std::current_exception();
            }
        }
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace cpp_core::package
