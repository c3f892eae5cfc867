// The plug-in's 26-byte processor state and the two wrappers around it: the
// VST3 component state (the plug-in's bytes plus JUCE's private trailer) and
// the blob that JUCE's VST3 host keeps for an instance (the way a DAW stores it).
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace tolvo::host
{
/** Bank reference of a history entry (tag 1, low 56 bits the index). */
constexpr std::uint64_t historyBankRef (std::uint64_t index) noexcept
{
    return (std::uint64_t { 1 } << 56) | (index & 0x00FF'FFFF'FFFF'FFFFull);
}

/** Bank reference of a pack bank (tag 2, pack index in bits 40 to 55, bank index in bits 0 to 39). */
constexpr std::uint64_t packBankRef (std::uint64_t packIndex, std::uint64_t bankIndex) noexcept
{
    return (std::uint64_t { 2 } << 56) | ((packIndex & 0xFFFFull) << 40) | (bankIndex & 0xFF'FFFF'FFFFull);
}

/** The processor state: 26 bytes, little-endian, no header. */
struct ProcessorState
{
    static constexpr size_t size = 26;

    std::uint64_t bankRef = 0;
    std::uint8_t velocityLevel = 80;
    std::uint8_t velocityHumanize = 0;
    std::int32_t strumDelayMs = 5;
    double strumHumanize = 0.0;
    std::int32_t strumDirection = 3;

    juce::MemoryBlock toBytes() const;

    /** Reads the first 26 bytes; nothing when there are fewer. */
    static std::optional<ProcessorState> fromBytes (const juce::MemoryBlock& bytes);

    bool operator== (const ProcessorState&) const = default;
};

/** The bytes the plug-in itself wrote, with the private trailer that JUCE's
    VST3 wrapper appends to a component state taken off (when there is one). */
juce::MemoryBlock stripJucePrivateData (const juce::MemoryBlock& componentState);

/** A host blob, as JUCE's VST3 host stores it, that restores the given component state. */
juce::MemoryBlock wrapComponentState (const juce::MemoryBlock& componentState);

/** The component state inside a host blob; nothing when the blob holds none. */
std::optional<juce::MemoryBlock> unwrapComponentState (const juce::MemoryBlock& hostBlob);

/** Bytes as lower-case hex pairs separated by blanks, for messages. */
juce::String toHex (const juce::MemoryBlock& bytes);
} // namespace tolvo::host
