// A fresh folder under the temporary folder for one test, removed with
// everything in it afterwards, and the small file helpers tests use on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TempFolder {
public:
    // name goes into the folder's name, to tell leftovers apart.
    explicit TempFolder(const std::string& name = "test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / ("quellmoor-" + name + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr)
            m_Path = pattern;
        EXPECT_FALSE(m_Path.empty()) << "no temporary folder for " << name;
    }
    ~TempFolder()
    {
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return (m_Path / name).string(); }
    // The folder as the system writes it, with "\" separators and a final one.
    std::string WindowsPath() const
    {
        std::string path = m_Path.string();
        for (char& c : path)
            c = c == '/' ? '\\' : c;
        return path + "\\";
    }

    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(m_Path / name, std::ios::binary) << text;
    }

private:
    std::filesystem::path m_Path;
};

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}
