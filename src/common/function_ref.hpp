#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace cpp_core {

template <class Signature>
class FunctionRef;

// Non-owning, type-erased reference to a callable: two pointers, never an
// allocation. The callable must outlive every call made through it, which
// holds for a temporary passed straight to a function taking a FunctionRef.
template <class R, class... Args>
class FunctionRef<R(Args...)> {
public:
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef>>>
    FunctionRef(F&& callable) noexcept  // NOLINT: implicit by design, like std::function
        : callable_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          invoke_(&invoke<std::remove_reference_t<F>>) {}

    R operator()(Args... args) const { return invoke_(callable_, std::forward<Args>(args)...); }

private:
    template <class F>
    static R invoke(void* callable, Args... args) {
        return (*static_cast<F*>(callable))(std::forward<Args>(args)...);
    }

    void* callable_;
    R (*invoke_)(void*, Args...);
};

}  // namespace cpp_core
