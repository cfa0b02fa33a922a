// FunctionRef: a reference to something callable, for parameters that call back during the
// call and keep nothing afterwards.
//
// Contract:
// - It refers to the callable it was made from and neither copies nor owns it: it is valid
//   only while that callable lives. As a parameter type that always holds, since an
//   argument lives until the call returns; never keep one beyond the call.
// - Any callable with a matching signature binds: a lambda, a function, a std::function.
// - Calling it calls the callable with the arguments as given. Nothing here throws or
//   allocates.
#pragma once

#include <concepts>
#include <type_traits>

namespace mg {

template <class Signature>
class FunctionRef;

// A reference to a callable of the signature Result(Args...) (see the contract at the top of
// this file).
template <class Result, class... Args>
class FunctionRef<Result(Args...)> {
 public:
  // The formatter would join the constraint and the constructor and move the NOLINT away.
  // clang-format off
  template <class Callable>
    requires(!std::same_as<std::remove_cvref_t<Callable>, FunctionRef> &&
             std::is_invocable_r_v<Result, Callable&, Args...>)
  FunctionRef(Callable&& callable) noexcept {  // NOLINT: implicit on purpose, as for a lambda
    // clang-format on
    using Referred = std::remove_reference_t<Callable>;
    if constexpr (std::is_function_v<Referred>) {
      target_.function = callable;
      call_ = [](Target target, Args... args) -> Result { return target.function(static_cast<Args&&>(args)...); };
    } else {
      target_.object = const_cast<void*>(static_cast<const void*>(&callable));
      call_ = [](Target target, Args... args) -> Result {
        return (*static_cast<Referred*>(target.object))(static_cast<Args&&>(args)...);
      };
    }
  }

  // Calls the callable referred to.
  Result operator()(Args... args) const { return call_(target_, static_cast<Args&&>(args)...); }

 private:
  union Target {
    void* object;
    Result (*function)(Args...);
  };

  Target target_{};
  Result (*call_)(Target, Args...) = nullptr;
};

}  // namespace mg
