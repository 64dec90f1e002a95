// The two kinds of once-made values of the game program. A `SetOnce` is filled from outside by
// start-up (the first value stays, later ones are discarded; readers find nothing until then). A
// `Lazy` makes its value on the first request; when several threads ask at once, one makes it and
// the others wait. A making that throws leaves the cell empty and the next request tries again.
// Both are safe on any thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zarn_solvane::once {

template <class T>
class SetOnce {
 public:
  // Stores the value unless one is stored already; returns whether this one was stored.
  bool set(T value) {
    const std::lock_guard lock(mutex_);
    if (value_) {
      return false;
    }
    value_ = std::make_shared<const T>(std::move(value));
    return true;
  }

  // The value, or null while the cell is empty. The value lives as long as the cell.
  const T* get() const {
    const std::lock_guard lock(mutex_);
    return value_.get();
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const T> value_;
};

template <class T>
class Lazy {
 public:
  Lazy() = default;
  explicit Lazy(std::function<T()> make) : make_(std::move(make)) {}

  // The value, made with the cell's own maker on the first request.
  const T& get() const {
    return get_or_make(make_);
  }

  // The value, made with `make` when no value is stored yet.
  template <class Make>
  const T& get_or_make(Make&& make) const {
    std::unique_lock lock(mutex_);
    made_.wait(lock, [this] { return !making_; });
    if (value_) {
      return *value_;
    }
    making_ = true;
    lock.unlock();
    std::optional<T> result;
    try {
      result.emplace(std::forward<Make>(make)());
    } catch (...) {
      lock.lock();
      making_ = false;
      made_.notify_all();
      throw;
    }
    lock.lock();
    value_ = std::move(result);
    making_ = false;
    made_.notify_all();
    return *value_;
  }

  // The value when it is made; never waits for a maker (null while one is at work). The lock is
  // never held while a value is made, so this returns at once.
  const T* peek() const {
    const std::lock_guard lock(mutex_);
    if (making_ || !value_) {
      return nullptr;
    }
    return &*value_;
  }

 private:
  std::function<T()> make_;
  mutable std::mutex mutex_;
  mutable std::condition_variable made_;
  mutable bool making_ = false;
  mutable std::optional<T> value_;
};

}  // namespace zarn_solvane::once
