// Parsing JSON that comes from outside (service replies, the data file) and reading
// single values out of it the way every reader of this system does: a missing member
// or one of the wrong kind gives an empty text, 0 or false.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tolvo::json
{
/** Bounds of the text that parse hands to juce::JSON. juce::JSON's parser recurses once
    per nesting level (a deep enough text overflows the stack), and its number reader
    overflows signed integers on overlong digit runs; both are far beyond anything the
    service or the data file holds (nesting below 10 levels, numbers below 25 characters). */
inline constexpr int maxNestingDepth = 128;
inline constexpr int maxNumberLength = 64;  // characters of one number, sign to last exponent digit
inline constexpr int maxIntegerDigits = 18; // digits before a '.' or exponent (int64 holds every 18-digit value)
inline constexpr int maxExponentDigits = 9; // digits of an exponent, leading zeros included

/** Checks text against the bounds above, scanning it the way juce::JSON's parser
    tokenises it (strings in double or single quotes with backslash escapes, '-' that
    may be followed by blanks). Fails for nesting deeper than maxNestingDepth, for a
    number outside the bounds, and for a '-' outside a string that no digit follows. */
juce::Result checkParseable (const juce::String& text);

/** juce::JSON::parse (text, result) for text from outside: text that fails
    checkParseable is never given to juce::JSON and reads as not JSON (result void). */
juce::Result parse (const juce::String& text, juce::var& result);

/** As juce::JSON::parse (text): a void value for text that is not JSON or fails checkParseable. */
juce::var parse (const juce::String& text);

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

/** The value as juce::var's double conversion gives it, except that a text whose
    number juce could not read without undefined behaviour (an exponent of more than
    maxExponentDigits digits) gives fallback. */
double readDouble (const juce::var& value, double fallback);

/** The value as juce::var's bool conversion gives it, without undefined behaviour for odd texts. */
bool readBool (const juce::var& value);

/** A member path such as "user" then "username": a missing or non-object step reads as empty. */
juce::var member (const juce::var& object, const char* name);

/** Reads a decimal integer the way atoi does (leading blanks, one sign, digits up to
    the first non-digit; no digits gives 0), saturating instead of overflowing. */
int64_t readDecimalPrefix (const juce::String& text);
} // namespace tolvo::json
