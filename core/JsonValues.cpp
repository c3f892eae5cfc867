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
} // namespace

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
