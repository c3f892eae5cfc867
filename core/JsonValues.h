// Reading single values out of parsed JSON the way every reader of this system
// does: a missing member or one of the wrong kind gives an empty text, 0 or false.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tolvo::json
{
/** True only for a JSON object (juce::var counts arrays as objects too). */
inline bool isObject (const juce::var& value) noexcept { return value.getDynamicObject() != nullptr; }

/** The value's text (juce::var::toString); a missing value gives "". */
juce::String readText (const juce::var& value);

/** The value as an integer, as juce::var's int conversion gives it for ordinary
    values; numbers beyond the int range and overlong digit strings never cause
    undefined behaviour (doubles are clamped, digit strings wrap). */
int readInt (const juce::var& value);

/** The value's integer kept as its low 8 bits read as a signed value (200 reads as -56). */
int8_t readInt8 (const juce::var& value);

/** The value as juce::var's bool conversion gives it, without undefined behaviour for odd texts. */
bool readBool (const juce::var& value);

/** A member path such as "user" then "username": a missing or non-object step reads as empty. */
juce::var member (const juce::var& object, const char* name);

/** Reads a decimal integer the way atoi does (leading blanks, one sign, digits up to
    the first non-digit; no digits gives 0), saturating instead of overflowing. */
int64_t readDecimalPrefix (const juce::String& text);
} // namespace tolvo::json
