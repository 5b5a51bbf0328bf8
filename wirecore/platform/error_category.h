// The category of a set of fixed error values: its name and the message of
// each value. Each errors.cc makes its category with it:
//
//   const char* messageOf(StreamError e) {
//     switch (e) {
//       case StreamError::kEndOfStream:
//         return "end of stream";
//       ...
//     }
//     return "unknown stream error";
//   }
//
//   const std::error_category& StreamCategory() noexcept {
//     return platform::ErrorCategoryOf<StreamError>("stream", &messageOf);
//   }
//
// There is one category per enumeration E, made by the first call (the
// arguments of later calls are not looked at) and never destroyed, so that
// error codes of it stay usable in code that runs at exit. Safe to call from
// any number of threads at once.
#pragma once

#include <string>
#include <system_error>
#include <type_traits>

namespace wirecore::platform {

template <class E>
requires std::is_enum_v<E>
const std::error_category& ErrorCategoryOf(const char* name,
                                           const char* (*messageOf)(E)) {
  class Category final : public std::error_category {
   public:
    Category(const char* name, const char* (*messageOf)(E))
        : name_(name), messageOf_(messageOf) {}
    const char* name() const noexcept override { return name_; }
    std::string message(int value) const override {
      return messageOf_(static_cast<E>(value));
    }

   private:
    const char* name_;
    const char* (*messageOf_)(E);
  };
  static const Category* const category = new Category(name, messageOf);
  return *category;
}

}  // namespace wirecore::platform
