// The font file compiled into the plug-in: one TrueType face that covers the
// interface languages (Latin, Cyrillic, Devanagari, Hangul, kana and kanji).
#pragma once

#include <cstddef>

namespace tolvo::embeddedFont
{
/** The font file's bytes, or nullptr when the build embedded none. */
const void* data() noexcept;

/** The size of the font file in bytes; 0 when there is none. */
size_t size() noexcept;
} // namespace tolvo::embeddedFont
