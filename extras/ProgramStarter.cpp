#include "ProgramStarter.h"

#include "Utils/NativePath.h"

#include <windows.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace DXUtil {

bool IsScreenSaverSecure()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS)
        return false;
    char text[16] = {};
    DWORD size = sizeof(text) - 1;
    DWORD type = 0;
    const bool read = RegQueryValueExA(key, "ScreenSaverIsSecure", nullptr, &type, reinterpret_cast<BYTE*>(text),
                                       &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return read && type == REG_SZ && std::string(text) == "1";
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

bool StartProgram(const std::string& path, const std::string& commandLine, bool useShell)
{
    if (IsScreenSaverSecure())
        return false;
    std::vector<std::string> arguments = SplitCommandLine(commandLine);
    if (!path.empty())
        arguments.insert(arguments.begin(), NativePath(path));
    if (arguments.empty())
        return false;
    if (useShell && access(arguments[0].c_str(), X_OK) != 0)
        arguments.insert(arguments.begin(), "xdg-open");

    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // Nobody waits for the program; this reaps it when it ends.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    return true;
}

} // namespace DXUtil
