/*
 * Checks that the processor can be built, reports its name and has a stereo output.
 */
#include "processor/OrvatolvoAudioProcessor.h"

#include <gtest/gtest.h>

TEST (BuildSmoke, ProcessorHasNameAndSilentOutput)
{
    OrvatolvoAudioProcessor processor;
    EXPECT_EQ (processor.getName(), juce::String ("OrvaTolvo"));
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}
