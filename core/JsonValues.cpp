#include "core/JsonValues.h"

#include <cmath>
#include <limits>

namespace tolvo::json
{
namespace
{
    // juce::String::getIntValue negates INT_MIN for "-2147483648", which is undefined
    // behaviour; this does the same reading in unsigned arithmetic.
    int wrappedIntFromText (const juce::String& text) noexcept
    {
        auto s = text.getCharPointer().findEndOfWhitespace();
        const bool negative = *s == '-';

        if (negative)
            ++s;

        uint32_t v = 0;

        for (;;)
        {
            const auto c = s.getAndAdvance();

            if (c < '0' || c > '9')
                break;

            v = v * 10u + (uint32_t) (c - '0');
        }

        return static_cast<int> (negative ? 0u - v : v);
    }

    using CharPointer = juce::String::CharPointerType;

    bool isAsciiDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    /** Reads an exponent as juce's double reader does ('e' or 'E', an optional sign,
        then digits) and checks it. t stands just after the mantissa. */
    bool exponentIsSafe (CharPointer& t) noexcept
    {
        if (*t != 'e' && *t != 'E')
            return true;

        ++t;

        if (*t == '+' || *t == '-')
            ++t;

        int digits = 0;

        // juce counts every character its isDigit accepts, which on some platforms
        // includes digits of other scripts whose values are far above 9.
        for (; juce::CharacterFunctions::isDigit (*t); ++t)
            if (! isAsciiDigit (*t) || ++digits > maxExponentDigits)
                return false;

        return true;
    }

    /** Scans one number outside a string as juce::JSON reads it, t standing on its first
        digit: the integer digits, then (for '.', 'e' or 'E') the double reader's
        mantissa and exponent. Leaves t after the number. */
    bool numberIsSafe (CharPointer& t) noexcept
    {
        const auto start = t;
        int integerDigits = 0;

        while (isAsciiDigit (*t))
        {
            if (++integerDigits > maxIntegerDigits)
                return false;

            ++t;
        }

        if (*t == '.' || *t == 'e' || *t == 'E')
        {
            // The double reader starts again at the first digit.
            t = start;
            bool pointFound = false;

            for (;;)
            {
                if (juce::CharacterFunctions::isDigit (*t))
                {
                    if (! isAsciiDigit (*t))
                        return false;

                    ++t;
                }
                else if (! pointFound && *t == '.')
                {
                    pointFound = true;
                    ++t;
                }
                else
                {
                    break;
                }

                if (t.getAddress() - start.getAddress() > maxNumberLength)
                    return false;
            }

            if (! exponentIsSafe (t))
                return false;
        }

        return t.getAddress() - start.getAddress() <= maxNumberLength;
    }

} // namespace

juce::Result checkParseable (const juce::String& text)
{
    auto t = text.getCharPointer();
    int depth = 0;

    for (;;)
    {
        const auto c = *t;

        if (c == 0)
            return juce::Result::ok();

        if (c == '"' || c == '\'')
        {
            // A string, read as juce reads it: a backslash takes the next character
            // with it, and the string ends only at its own kind of quote.
            ++t;

            for (;;)
            {
                const auto s = t.getAndAdvance();

                if (s == 0)
                    return juce::Result::ok(); // unterminated: the parser reports it

                if (s == c)
                    break;

                if (s == '\\' && t.getAndAdvance() == 0)
                    return juce::Result::ok();
            }

            continue;
        }

        if (c == '[' || c == '{')
        {
            if (++depth > maxNestingDepth)
                return juce::Result::fail ("JSON nested more than " + juce::String (maxNestingDepth) + " levels deep");
        }
        else if (c == ']' || c == '}')
        {
            if (depth > 0)
                --depth;
        }
        else if (c == '-' || isAsciiDigit (c))
        {
            if (c == '-')
            {
                // juce reads a '-' as a number whatever follows its blanks.
                t = (t + 1).findEndOfWhitespace();

                if (! isAsciiDigit (*t))
                    return juce::Result::fail ("JSON number without digits");
            }

            if (! numberIsSafe (t))
                return juce::Result::fail ("JSON number too long");

            continue;
        }

        ++t;
    }
}

juce::Result parse (const juce::String& text, juce::var& result)
{
    result = juce::var();
    const auto check = checkParseable (text);

    if (check.failed())
        return check;

    return juce::JSON::parse (text, result);
}

juce::var parse (const juce::String& text)
{
    juce::var result;

    if (parse (text, result).failed())
        return {};

    return result;
}

juce::String readText (const juce::var& value)
{
    return value.toString();
}

int readInt (const juce::var& value)
{
    if (value.isDouble())
    {
        // A plain cast of a double outside the int range is undefined behaviour.
        const auto d = static_cast<double> (value);

        if (std::isnan (d))
            return 0;

        if (d >= static_cast<double> (std::numeric_limits<int>::max()))
            return std::numeric_limits<int>::max();

        if (d <= static_cast<double> (std::numeric_limits<int>::min()))
            return std::numeric_limits<int>::min();

        return static_cast<int> (d);
    }

    if (value.isString())
        return wrappedIntFromText (value.toString());

    return static_cast<int> (value);
}

int8_t readInt8 (const juce::var& value)
{
    return static_cast<int8_t> (static_cast<uint8_t> (static_cast<uint32_t> (readInt (value)) & 0xffu));
}

double readDouble (const juce::var& value, double fallback)
{
    if (value.isString())
    {
        // juce::String::getDoubleValue reads blanks, a sign, digits and a point, then
        // an exponent whose digits it adds up in an int.
        const auto text = value.toString();
        auto t = text.getCharPointer().findEndOfWhitespace();

        if (*t == '+' || *t == '-')
            ++t;

        while (juce::CharacterFunctions::isDigit (*t) || *t == '.')
            ++t;

        if (! exponentIsSafe (t))
            return fallback;
    }

    return static_cast<double> (value);
}

bool readBool (const juce::var& value)
{
    if (value.isString())
    {
        const auto text = value.toString();
        return wrappedIntFromText (text) != 0
               || text.trim().equalsIgnoreCase ("true")
               || text.trim().equalsIgnoreCase ("yes");
    }

    return static_cast<bool> (value);
}

juce::var member (const juce::var& object, const char* name)
{
    if (auto* dynamicObject = object.getDynamicObject())
        return dynamicObject->getProperty (juce::Identifier (name));

    return {};
}

int64_t readDecimalPrefix (const juce::String& text)
{
    constexpr int64_t limit = int64_t (1) << 40;
    auto s = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;

    if (*s == '-' || *s == '+')
    {
        negative = *s == '-';
        ++s;
    }

    int64_t v = 0;

    for (;;)
    {
        const auto c = s.getAndAdvance();

        if (c < '0' || c > '9')
            break;

        v = juce::jmin (limit, v * 10 + (int64_t) (c - '0'));
    }

    return negative ? -v : v;
}
} // namespace tolvo::json
