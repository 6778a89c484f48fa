// Writes the binary resource fixture: every byte value 0..255 once, then again reversed.
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr)
        return 1;
    for (int i = 0; i < 256; ++i)
        std::fputc(i, file);
    for (int i = 255; i >= 0; --i)
        std::fputc(i, file);
    return std::fclose(file) == 0 ? 0 : 1;
}
