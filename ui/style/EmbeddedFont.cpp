#include "ui/style/EmbeddedFont.h"

// The build generates the font (see CMakeLists.txt) and passes its path as
// TOLVO_FONT_FILE. The bytes are pulled in by the assembler, which costs no
// compile time, unlike a multi-megabyte C array.
#ifdef TOLVO_FONT_FILE
asm(".pushsection .rodata\n"
    ".balign 16\n"
    ".globl tolvoEmbeddedFontBegin\n"
    ".hidden tolvoEmbeddedFontBegin\n"
    "tolvoEmbeddedFontBegin:\n"
    ".incbin \"" TOLVO_FONT_FILE "\"\n"
    ".globl tolvoEmbeddedFontEnd\n"
    ".hidden tolvoEmbeddedFontEnd\n"
    "tolvoEmbeddedFontEnd:\n"
    ".byte 0\n"
    ".popsection\n");

extern "C" __attribute__ ((visibility ("hidden"))) const char tolvoEmbeddedFontBegin[];
extern "C" __attribute__ ((visibility ("hidden"))) const char tolvoEmbeddedFontEnd[];
#endif

namespace tolvo::embeddedFont
{
const void* data() noexcept
{
#ifdef TOLVO_FONT_FILE
    return tolvoEmbeddedFontBegin;
#else
    return nullptr;
#endif
}

size_t size() noexcept
{
#ifdef TOLVO_FONT_FILE
    return (size_t) (tolvoEmbeddedFontEnd - tolvoEmbeddedFontBegin);
#else
    return 0;
#endif
}
} // namespace tolvo::embeddedFont
