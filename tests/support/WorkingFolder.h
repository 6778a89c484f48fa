// The process's working folder moved to a folder while this lives and moved back when
// it goes, also when a failed assertion ends the test early (a test left standing in a
// removed temporary folder would break the tests after it).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

class WorkingFolder {
public:
    // Throws, which fails the test, when the folder cannot be entered.
    explicit WorkingFolder(const std::filesystem::path& folder)
        : m_Previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder()
    {
        std::error_code error;
        std::filesystem::current_path(m_Previous, error);
        EXPECT_FALSE(error) << "cannot go back to " << m_Previous << ": " << error.message();
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path m_Previous;
};
