/*
 * Checks that StandardOutput::Write passes bytes on unaltered and survives a closed output, with a
 * pipe in place of the real one.
 */
#include "app/StandardOutput.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace aw {
namespace {

// Points the standard output at a pipe for the length of a test.
class StandardOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::pipe(pipe_), 0);
        // Kept so that TearDown can put the real output back.
        saved_ = ::dup(STDOUT_FILENO);
        ASSERT_GE(saved_, 0);
        ASSERT_GE(::dup2(pipe_[1], STDOUT_FILENO), 0);
    }
    void TearDown() override {
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
    // Takes what one read gives, at most 256 bytes. The pipe's writing end stays open here, so
    // with nothing written this would wait.
    std::string Written() {
        std::string text(256, '\0');
        const ssize_t count = ::read(pipe_[0], text.data(), text.size());
        text.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
        return text;
    }

private:
    int pipe_[2] = {-1, -1};
    int saved_ = -1;
};

TEST_F(StandardOutputTest, WritesTheBytesUnchanged) {
    StandardOutput::Write("caf\xC3\xA9\r\nline\n");
    EXPECT_EQ(Written(), "caf\xC3\xA9\r\nline\n");
}

TEST_F(StandardOutputTest, AClosedOutputDropsTheTextQuietly) {
    ::close(STDOUT_FILENO);
    StandardOutput::Write("nowhere\n");
    SUCCEED();
}

}  // namespace
}  // namespace aw
