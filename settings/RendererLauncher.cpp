/*
 * Finds the renderer's executable, starts it directly with posix_spawn and, for a screensaver run,
 * waits until it ends. GetRendererCandidates lists the paths, GetRendererPath picks the first that
 * can be executed, and GetRendererWorkingFolder chooses where it starts. StartRenderer does not
 * wait: it gives back a process id that its caller has to collect with waitpid.
 */
#include "RendererLauncher.h"

#include "ErrorBox.h"
#include "SettingsProduct.h"

#include "DialogText.h"
#include "Utils/NativePath.h"
#include "Utils/RegistryHelpers.h"

#include <libloaderapi.h>
#include <windows.h>

#include <cerrno>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
std::string ReadInstallFolder(const char* key, const char* name)
{
    std::string folder;
    DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, key, name, folder, true);
    return folder;
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsExecutableFile(const std::string& path)
{
    // A folder can pass the X_OK test too, so the regular-file check is what rules it out.
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The error text with the code in place of its "%u": the translated text is never a format.
std::string WithErrorCode(std::string text, int code)
{
    // Just the first marker is filled: "Error code: %u." with 2 becomes "Error code: 2." A
    // translation without the marker comes back unchanged.
    const size_t marker = text.find("%u");
    if (marker != std::string::npos)
        text.replace(marker, 2, std::to_string(static_cast<unsigned>(code)));
    return text;
}
} // namespace

std::string GetFolderOfPath(const std::string& path)
{
    // "C:\Apps\run.scr" gives "C:\Apps\"; the separator is kept so that a file name can be
    // appended directly.
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::vector<std::string> GetRendererCandidates(const std::string& fileName)
{
    std::vector<std::string> candidates;
    char module[261] = {};
    if (GetModuleFileNameA(nullptr, module, sizeof(module)) != 0) {
        const std::string folder = GetFolderOfPath(module);
        if (!folder.empty())
            candidates.push_back(NativePath(folder + fileName));
    }
    // An empty entry means that no folder was recorded and adds no candidate. These follow the
    // program's own folder, so a renderer beside the settings program wins over a recorded one.
    const std::string recorded[] = {
        ReadInstallFolder(SettingsProduct::ProductKey, "AppPath"),
        ReadInstallFolder(SettingsProduct::UninstallKeyA, "InstallLocation"),
        ReadInstallFolder(SettingsProduct::UninstallKeyB, "InstallLocation"),
    };
    for (const std::string& folder : recorded)
        if (!folder.empty())
            candidates.push_back(NativePath(folder + "\\" + fileName));
    return candidates;
}

std::string GetRendererPath(const std::string& fileName)
{
    for (const std::string& candidate : GetRendererCandidates(fileName))
        if (IsExecutableFile(candidate))
            return candidate;
    return std::string();
}

std::string GetRendererWorkingFolder(const std::string& rendererPath)
{
    // A recorded folder that is gone (a moved or removed installation) is passed over:
    // the run could not start in it.
    for (const std::string& folder : {ReadInstallFolder(SettingsProduct::ProductKey, "AppPath"),
                                      ReadInstallFolder(SettingsProduct::UninstallKeyA, "InstallLocation")})
        if (!folder.empty())
            return IsFolder(NativePath(folder)) ? NativePath(folder) : NativePath(GetFolderOfPath(rendererPath));
    return NativePath(GetFolderOfPath(rendererPath));
}

pid_t StartRenderer(const std::string& path, const std::vector<std::string>& arguments,
                    const std::string& workingFolder)
{
    std::vector<std::string> words = {path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // argv points into the strings of words, so words must not grow or change until the spawn has
    // returned.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The folder changes in the child before the file is executed; this process keeps its own.
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    pid_t pid = -1;
    const int error = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno. It is stored after the
    // destroy call, which could otherwise overwrite it.
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

bool RunScreensaver()
{
    const std::string path = GetRendererPath(SettingsProduct::RendererFileName);
    if (path.empty()) {
        ShowErrorBox(nullptr, TranslateUtf8("Can't find the main file! Please reinstall screensaver."),
                     TranslateUtf8("Error!"));
        return false;
    }
    const pid_t pid = StartRenderer(path, {}, GetRendererWorkingFolder(path));
    if (pid < 0) {
        const std::string text =
            TranslateUtf8("Can't start the screensaver! Error code: %u. Please try to restart your computer.");
        ShowErrorBox(nullptr, WithErrorCode(text, errno), TranslateUtf8("Error!"));
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait, so it is repeated on EINTR. The exit status is not looked
    // at: true says that the renderer was started, not that it ended well.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return true;
}
