#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace aw::test {

// Runs `action` and expects it to throw exactly `Kind` (not a subclass of it:
// the kind is part of the product) with exactly `message`.
template <class Kind, class Action>
void ExpectThrows(Action&& action, std::string_view message) {
    try {
        std::forward<Action>(action)();
        ADD_FAILURE() << "nothing thrown; expected " << typeid(Kind).name() << ": " << message;
    } catch (const std::exception& error) {
        EXPECT_EQ(typeid(error), typeid(Kind)) << "expected " << typeid(Kind).name() << ", got "
                                               << typeid(error).name() << ": " << error.what();
        EXPECT_EQ(std::string_view(error.what()), message);
    }
}

}  // namespace aw::test
