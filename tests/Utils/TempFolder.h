// A fresh folder under the temporary folder, removed with the object.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

class TempFolder {
public:
    explicit TempFolder(const std::string& name)
        : m_Path(std::filesystem::temp_directory_path() /
                 ("quellmoor-" + name + "-" + std::to_string(getpid())))
    {
        std::filesystem::remove_all(m_Path);
        std::filesystem::create_directories(m_Path);
    }
    ~TempFolder() { std::filesystem::remove_all(m_Path); }

    const std::filesystem::path& Path() const { return m_Path; }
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
