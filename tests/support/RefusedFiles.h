// The files a reader of files from outside must refuse at once, without waiting or
// filling memory: a FIFO without a writer, a folder, a link to an endless device and
// a file one byte over the limit of its kind.
#pragma once

#include <OutsideFile.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

// Makes each in turn at path (which must hold nothing) and hands body the words the
// log gives for it after the file's quoted name.
inline void ForEachRefusedFile(const std::string& path, QmOutsideFile::Kind kind,
                               const std::function<void(const std::string& reason)>& body)
{
    const std::size_t limit = QmOutsideFile::LimitOf(kind);
    const struct {
        const char* what;
        std::function<void()> make;
        std::string reason;
    } cases[] = {
        {"a FIFO without a writer", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "is not a regular file"},
        {"a folder", [&] { std::filesystem::create_directory(path); }, "is not a regular file"},
        {"a link to an endless device", [&] { std::filesystem::create_symlink("/dev/zero", path); },
         "is not a regular file"},
        {"a file one byte over its kind's limit",
         [&] {
             std::ofstream(path).close();
             std::filesystem::resize_file(path, limit + 1);
         },
         "is larger than " + std::to_string(limit >> 20) + " MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path);
        c.make();
        body(c.reason);
    }
    std::filesystem::remove_all(path);
}
