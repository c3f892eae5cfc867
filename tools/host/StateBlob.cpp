/*
 * Converts the plug-in's processor state to and from its fixed 26-byte little-endian form, and
 * moves a component state into and out of the two containers around it. toBytes writes the six
 * fields in a fixed order through writeLittleEndian, and fromBytes reads them back from the
 * matching offsets, so the two must always change together. stripJucePrivateData cuts the private
 * trailer off the end of a component state. wrapComponentState and unwrapComponentState put a
 * component state into, and take it back out of, base64 text inside an XML element stored in
 * JUCE's binary XML form.
 */
#include "tools/host/StateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace tolvo::host
{
namespace
{
    // Compared against the last bytes of a component state; its strlen length also sets the size
    // of the trailer that is removed.
    constexpr const char* jucePrivateDataIdentifier = "JUCEPrivateData";

    // Copies the value's object bytes with memcpy and reverses them on big-endian builds, so the
    // stream always receives the least significant byte first; for example a std::uint32_t holding
    // 0x01020304 goes out as 04 03 02 01 on every platform.
    template <typename Value>
    void writeLittleEndian (juce::MemoryOutputStream& out, Value value)
    {
        std::uint8_t bytes[sizeof (Value)];
        std::memcpy (bytes, &value, sizeof (Value));

        if constexpr (juce::ByteOrder::isBigEndian())
            std::reverse (std::begin (bytes), std::end (bytes));

        out.write (bytes, sizeof (Value));
    }

    // Inverse of writeLittleEndian; the source may be unaligned because it is read through memcpy,
    // but the caller must ensure that sizeof (Value) bytes are readable.
    template <typename Value>
    Value readLittleEndian (const std::uint8_t* source)
    {
        std::uint8_t bytes[sizeof (Value)];
        std::memcpy (bytes, source, sizeof (Value));

        if constexpr (juce::ByteOrder::isBigEndian())
            std::reverse (std::begin (bytes), std::end (bytes));

        Value value;
        std::memcpy (&value, bytes, sizeof (Value));
        return value;
    }
} // namespace

// The write order fixes the offsets that fromBytes reads: 8 + 1 + 1 + 4 + 8 + 4 = 26 bytes. The
// jassert flags any field type change in debug builds.
juce::MemoryBlock ProcessorState::toBytes() const
{
    juce::MemoryOutputStream out;
    writeLittleEndian (out, bankRef);
    writeLittleEndian (out, velocityLevel);
    writeLittleEndian (out, velocityHumanize);
    writeLittleEndian (out, strumDelayMs);
    writeLittleEndian (out, strumHumanize);
    writeLittleEndian (out, strumDirection);
    jassert (out.getDataSize() == size);
    return out.getMemoryBlock();
}

std::optional<ProcessorState> ProcessorState::fromBytes (const juce::MemoryBlock& bytes)
{
    // Longer input is accepted, and any bytes after the first 26 are ignored.
    if (bytes.getSize() < size)
        return std::nullopt;

    const auto* data = static_cast<const std::uint8_t*> (bytes.getData());
    ProcessorState state;
    state.bankRef = readLittleEndian<std::uint64_t> (data);
    state.velocityLevel = data[8];
    state.velocityHumanize = data[9];
    // Offsets follow toBytes: bankRef takes 0 to 7, the two velocity bytes take 8 and 9, then 10 +
    // 4 = 14 and 14 + 8 = 22.
    state.strumDelayMs = readLittleEndian<std::int32_t> (data + 10);
    state.strumHumanize = readLittleEndian<double> (data + 14);
    state.strumDirection = readLittleEndian<std::int32_t> (data + 22);
    return state;
}

juce::MemoryBlock stripJucePrivateData (const juce::MemoryBlock& componentState)
{
    // Layout written by JUCE's VST3 wrapper: plug-in bytes, 8 zero bytes,
    // private data, the private data's size (64-bit), the identifier text.
    const auto identifierSize = std::strlen (jucePrivateDataIdentifier);
    const auto size = componentState.getSize();
    const auto* data = static_cast<const char*> (componentState.getData());

    // The state needs room for the identifier plus two 64-bit words (the zero padding and the size
    // word); a state that is shorter or does not end in the identifier is returned unchanged.
    if (size < identifierSize + 2 * sizeof (std::uint64_t)
        || std::memcmp (data + size - identifierSize, jucePrivateDataIdentifier, identifierSize) != 0)
        return componentState;

    // The private data's size word sits immediately before the identifier text.
    const auto privateSize = readLittleEndian<std::uint64_t> (reinterpret_cast<const std::uint8_t*> (data + size - identifierSize - sizeof (std::uint64_t)));
    const auto trailer = identifierSize + 2 * sizeof (std::uint64_t);

    // With the 15-character identifier the trailer is 31 bytes, so a 26-byte plug-in state
    // carrying p private bytes is 57 + p long and 26 bytes are kept. A size word larger than what
    // remains returns the input unchanged.
    if (privateSize > size - trailer)
        return componentState;

    return juce::MemoryBlock (data, (size_t) (size - trailer - privateSize));
}

// Builds a VST3PluginState element holding the component state as base64 text in an IComponent
// child, then stores it with copyXmlToBinary; unwrapComponentState reverses each of these steps.
juce::MemoryBlock wrapComponentState (const juce::MemoryBlock& componentState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (state, blob);
    return blob;
}

std::optional<juce::MemoryBlock> unwrapComponentState (const juce::MemoryBlock& hostBlob)
{
    // getXmlFromBinary yields null when the blob is not in JUCE's binary XML form, and the
    // function then returns nothing.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize());

    if (xml == nullptr)
        return std::nullopt;

    const auto* component = xml->getChildByName ("IComponent");

    if (component == nullptr)
        return std::nullopt;

    juce::MemoryBlock bytes;

    // Malformed base64 returns nothing rather than a partly decoded block.
    if (! bytes.fromBase64Encoding (component->getAllSubText()))
        return std::nullopt;

    return bytes;
}

juce::String toHex (const juce::MemoryBlock& bytes)
{
    return juce::String::toHexString (bytes.getData(), (int) bytes.getSize());
}
} // namespace tolvo::host
