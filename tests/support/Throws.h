#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <typeinfo>

namespace aw::test {

// The message of the `Kind` that `action` throws. Adds a test failure, and
// returns a text no product message has, when it throws nothing or another
// kind; so `EXPECT_EQ(ThrownMessage<Kind>(...), "message")` checks both.
template <class Kind, class Action>
std::string ThrownMessage(Action&& action) {
    try {
        action();
    } catch (const Kind& error) {
        return error.what();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "expected " << typeid(Kind).name() << ", got " << typeid(error).name()
                      << ": " << error.what();
        return "<another error kind>";
    }
    ADD_FAILURE() << "expected " << typeid(Kind).name() << ", nothing was thrown";
    return "<nothing thrown>";
}

}  // namespace aw::test
