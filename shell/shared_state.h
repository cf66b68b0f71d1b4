#pragma once
// The application's shared values, one per type, looked up by type.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace shell {

class SharedState {
 public:
  // Registering a second value of a type is a programming error that ends the process.
  template <typename T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    if (!values_.emplace(std::type_index(typeid(T)), std::move(value)).second) {
      std::fprintf(stderr, "shared state: a value of type %s is already registered\n", typeid(T).name());
      std::abort();
    }
  }

  // The registered value, or null.
  template <typename T>
  std::shared_ptr<T> find() const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(std::type_index(typeid(T)));
    return found == values_.end() ? nullptr : std::static_pointer_cast<T>(found->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace shell
