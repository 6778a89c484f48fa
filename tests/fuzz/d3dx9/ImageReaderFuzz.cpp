// Feeds arbitrary bytes to the image readers (DDS, and PNG/JPEG/BMP/TGA
// through stb_image) and to the shader assembler: each must fail cleanly.
#include "AsmTranslator.h"
#include "ImageData.h"
#include "PixelFormat.h"
#include "ShaderAssembler.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QmDx::ImageData image;
    std::string error;
    D3DXIMAGE_INFO info;
    QmDx::ReadImageInfo(data, size, info, error);
    if (QmDx::ReadImage(data, size, image, error) && image.width <= 256 && image.height <= 256) {
        std::vector<BYTE> bgra(static_cast<size_t>(image.width) * image.height * 4);
        QmDx::DecodeToBgra(image.format, image.Surface(0, 0).data(), QmDx::RowBytes(image.format, image.width),
                           image.width, image.height, bgra.data());
    }
    QmDx::AsmProgram program;
    std::string glsl;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (QmDx::AssembleShader(text, "fuzz", program, error))
        QmDx::TranslateAssembly(program, "fuzz", glsl, error);
    return 0;
}
