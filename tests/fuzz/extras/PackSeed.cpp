// Writes a well-formed pack as the fuzzer's seed, so its runs start from
// real structure: several kinds, a repeated name and an empty record.
#include "PackWriter.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string pack = WritePack({{"Box01", "GO", "geometry bytes"},
                                        {"Box01", "M", "material"},
                                        {"Camera01", "C", "camera"},
                                        {"Omni01", "L", ""},
                                        {"Scene", "Env", "environment"},
                                        {"Other", "X", "unknown kind"}});
    FILE* file = std::fopen(argv[1], "wb");
    if (!file)
        return 1;
    const bool written = std::fwrite(pack.data(), 1, pack.size(), file) == pack.size();
    return std::fclose(file) == 0 && written ? 0 : 1;
}
