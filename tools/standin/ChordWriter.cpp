/*
 * Writes chord banks from free-text prompts and edits them afterwards, using keyword tables
 * instead of any model. generate picks a style, key, richness level and voicing, writeProgression
 * fills in chords from Roman-numeral templates through parseToken, and applyStyleColours and
 * varyRepeats then adjust those chords. render turns each chord description into a spelled name
 * and MIDI notes; it recomputes notes only for chords flagged needsVoicing, and leads each voicing
 * from the previous chord's upper voices. fromChords rebuilds a session from chords that were
 * already written, by scoring every major and minor key. modify maps edit words to changeKey,
 * setLevel, setInversions and reharmonise, then renders a summary. Every random choice draws on
 * the one seeded engine, so the same seed and the same calls repeat the same result.
 */
#include "ChordWriter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tolvo::standin
{
namespace
{
    using Family = ChordSpec::Family;

    // Always returns a value in [0, m), even for negative input: mod (-3, 12) is 9, where % alone
    // gives -3.
    int mod (int value, int m) noexcept { return ((value % m) + m) % m; }

    // The extra rule a style applies in applyStyleColours; none leaves chords as they are.
    enum class Colour
    {
        none,
        pop,
        ambient,
        power,
        blues
    };

    // words are matched against the prompt; level is the style's default richness from 0 to 3;
    // minorPercent is the chance of a minor key when the prompt names none; bassLow is the lowest
    // MIDI note a bass may take, and centre is the pitch the upper voices aim at; major and minor
    // hold the progression templates.
    struct Style
    {
        const char* name;
        std::vector<const char*> words;
        int level;
        Voicing voicing;
        int minorPercent;
        int bassLow;
        int centre;
        Colour colour;
        std::vector<const char*> major;
        std::vector<const char*> minor;
    };

    // Progressions are written in Roman numerals relative to the key. Upper
    // case asks for a major (or, on V and on IV of a minor key, dominant)
    // chord, lower case for a minor one; "b"/"#" alter a degree of the major
    // scale; "V/ii" is a secondary dominant; ":7", ":dim7", ":sus", ":5" force
    // a quality; "@1" puts the chord's third in the bass, ">5" the fifth
    // degree of the key.
    const std::vector<Style>& styles()
    {
        // clang-format off
        static const std::vector<Style> table = {
            { "pop", { "pop", "catchy", "radio", "anthem", "anthemic", "ballad" }, 0, Voicing::close, 30, 36, 62, Colour::pop,
              { "I V vi IV", "I vi IV V", "I IV vi V", "I V@1 vi IV", "IV I V vi", "vi IV I V", "I iii IV V" },
              { "i VI III VII", "i iv VI V", "i VII VI VII", "VI VII i i", "i III VII VI" } },
            { "jazz", { "jazz", "jazzy", "jazzier", "bebop", "swing", "standards", "smoky" }, 2, Voicing::rootless, 35, 36, 62, Colour::none,
              { "I vi ii V", "iii vi ii V", "I V/ii ii V", "ii bII:7 I vi", "I VI:7 ii V", "IV #iv:dim7 I@2 V" },
              { "i iv ii V", "ii V i VI", "i VI ii V", "i iv VII III", "i bII:7 i V" } },
            { "neo-soul", { "neo-soul", "neo soul", "neosoul", "soul", "soulful", "r&b", "rnb" }, 3, Voicing::drop2, 50, 36, 63, Colour::none,
              { "I IV iii vi", "IV iii ii I", "ii iii IV V:sus", "I vi ii V:sus", "IV V/vi vi I" },
              { "i iv VII III", "i IV i VII", "VI v iv i", "i iv v VI", "iv VII III VI" } },
            { "lofi", { "lofi", "lo-fi", "lo fi", "chill", "chillhop", "study", "mellow", "relaxed", "cozy" }, 2, Voicing::drop2, 45, 36, 62, Colour::none,
              { "ii V I vi", "IV iii vi I", "I vi ii V", "IV V iii vi", "I iii IV iv" },
              { "i iv VII III", "ii V i VI", "i VI III VII", "iv VII III VI" } },
            { "gospel", { "gospel", "church", "worship", "praise" }, 3, Voicing::close, 20, 36, 64, Colour::none,
              { "I V/vi vi I@2", "IV #iv:dim7 I@2 VI:7", "ii iii IV IV>5", "I V@1 vi I@2", "IV V/V I@2 V" },
              { "i iv VII III", "iv V i VI", "i VI V/V V" } },
            { "blues", { "blues", "bluesy", "bluesier", "shuffle", "twelve-bar", "12-bar" }, 1, Voicing::shell, 25, 36, 60, Colour::blues,
              { "I IV I V", "IV IV I I", "V IV I V", "I IV V IV" },
              { "i iv i V", "iv iv i i", "VI V i V" } },
            { "classical", { "classical", "baroque", "romantic", "choral", "chorale", "hymn", "string quartet" }, 0, Voicing::close, 40, 36, 60, Colour::none,
              { "I IV V:7 I", "I vi ii@1 V", "I IV@2 I V:7", "I V@1 vi iii", "IV I@1 ii V", "I ii@1 V:7 I", "I vii@1 I@1 IV" },
              { "i iv V:7 i", "i VI iv V", "i ii@1 V i", "i iv@1 V i", "VI iv V:7 i" } },
            { "cinematic", { "cinematic", "epic", "film", "movie", "soundtrack", "orchestral", "trailer", "heroic" }, 0, Voicing::spread, 70, 33, 64, Colour::pop,
              { "I V vi IV", "I bVI bVII I", "I iii IV iv", "IV I V vi", "I bVII IV I" },
              { "i VI III VII", "i iv VI V", "i VI VII i", "i III VII iv", "i bII i V" } },
            { "ambient", { "ambient", "dreamy", "ethereal", "atmospheric", "spacey", "floating", "calm", "meditative", "pad", "pads" }, 1, Voicing::spread, 40, 33, 67, Colour::ambient,
              { "I IV I vi", "IV I V vi", "I iii IV IV", "I II I II", "I II IV I" },
              { "i VI III VII", "i III iv VI", "i VI i VII" } },
            { "rock", { "rock", "grunge", "punk", "metal", "riff", "riffs" }, 0, Voicing::power, 45, 40, 55, Colour::power,
              { "I bVII IV I", "I IV V IV", "vi IV I V", "I V bVII IV", "I bIII IV I" },
              { "i VII VI VII", "i VI VII i", "i iv VII i", "i III VII VI" } },
            { "edm", { "edm", "house", "trance", "dance", "electronic", "festival", "techno", "synthwave", "club" }, 0, Voicing::spread, 65, 36, 64, Colour::pop,
              { "vi IV I V", "I V vi IV", "IV V vi I", "I IV vi V" },
              { "i VI III VII", "VI VII i i", "i VII VI VII", "i III VI VII" } },
            { "funk", { "funk", "funky", "disco", "groove", "groovy" }, 2, Voicing::shell, 50, 36, 62, Colour::none,
              { "I:7 IV:7 I:7 V:7", "I:7 bVII:7 IV:7 I:7", "ii V ii V" },
              { "i IV i IV", "i VII i IV", "iv VII i i" } },
            { "bossa nova", { "bossa", "bossa nova", "latin", "samba", "brazilian" }, 2, Voicing::rootless, 40, 36, 62, Colour::none,
              { "I ii V I", "ii V I VI:7", "I V/ii ii V", "I #i:dim7 ii V" },
              { "i ii V i", "i iv V i", "ii V i VI" } },
            { "folk", { "folk", "country", "acoustic", "americana", "campfire", "singer-songwriter" }, 0, Voicing::close, 15, 36, 60, Colour::pop,
              { "I IV I V", "I IV V I", "I vi IV V", "I V vi IV", "IV I V I" },
              { "i VII VI VII", "i iv VII III" } },
            { "dark", { "dark", "trap", "drill", "sinister", "evil", "horror", "spooky", "creepy", "ominous" }, 0, Voicing::close, 100, 36, 58, Colour::none,
              { "I bVI bVII I", "I iv bVI V" },
              { "i VI v i", "i bII i VII", "i iv VI bII", "i VI iv V", "i v VI iv" } },
        };
        // clang-format on
        return table;
    }

    // writeProgression reaches this only when usesModalProgressions is true, so the three
    // non-modal cases never use the dorian fallback from there.
    const std::vector<const char*>& modalProgressions (Mode mode)
    {
        static const std::vector<const char*> dorian { "i IV i IV", "i ii i IV", "i VII IV i", "i IV VII i" };
        static const std::vector<const char*> phrygian { "i II i VII", "i II III II", "i II vii i" };
        static const std::vector<const char*> lydian { "I II I II", "I II iii II", "I II V I" };
        static const std::vector<const char*> mixolydian { "I VII IV I", "I v IV I", "I VII v I" };
        static const std::vector<const char*> locrian { "i II i VII", "i iv II i" };
        switch (mode)
        {
            case Mode::dorian: return dorian;
            case Mode::phrygian: return phrygian;
            case Mode::lydian: return lydian;
            case Mode::mixolydian: return mixolydian;
            case Mode::locrian: return locrian;
            case Mode::major:
            case Mode::minor:
            case Mode::harmonicMinor: break;
        }
        return dorian;
    }

    bool usesModalProgressions (Mode mode)
    {
        return mode == Mode::dorian || mode == Mode::phrygian || mode == Mode::lydian || mode == Mode::mixolydian || mode == Mode::locrian;
    }

    // Semitones from a scale degree up a given number of scale steps, wrapping at the octave; for
    // a scale array 0,2,4,5,7,9,11, degree 4 up 2 steps gives 11 - 7 = 4.
    int interval (const std::array<int, 7>& scale, int degree, int steps)
    {
        return mod (scale[(size_t) mod (degree + steps, 7)] - scale[(size_t) mod (degree, 7)], 12);
    }

    // Stacks thirds on the degree within the mode's scale and classifies the chord by its third,
    // fifth and seventh. With scale 0,2,4,5,7,9,11, degree 4 gives 4, 7, 10 (dominant), and degree
    // 6 gives 3, 6, 10 (half-diminished).
    Family familyFromScale (Mode mode, int degree)
    {
        const auto& s = scaleOf (mode);
        const auto third = interval (s, degree, 2), fifth = interval (s, degree, 4), seventh = interval (s, degree, 6);
        if (third == 4 && fifth == 7)
            return seventh == 10 ? Family::dominant : Family::major;
        if (third == 3 && fifth == 7)
            return seventh == 11 ? Family::minorMajor : Family::minor;
        if (third == 3 && fifth == 6)
            return seventh == 9 ? Family::diminished : Family::halfDiminished;
        if (third == 4 && fifth == 8)
            return Family::augmented;
        // Shapes not matched above fall back on the third alone.
        return third == 4 ? Family::major : Family::minor;
    }

    // Families whose chord has a minor third.
    bool isMinorish (Family f) { return f == Family::minor || f == Family::halfDiminished || f == Family::diminished || f == Family::minorMajor; }

    // Exact symbol match only; any symbol not in the table, including a misspelt one, is treated
    // as major.
    Family familyOfQuality (const juce::String& symbol)
    {
        static const std::pair<const char*, Family> table[] = {
            { "", Family::major },
            { "maj7", Family::major },
            { "maj9", Family::major },
            { "maj13", Family::major },
            { "maj7#11", Family::major },
            { "maj9#11", Family::major },
            { "6", Family::major },
            { "6/9", Family::major },
            { "add9", Family::major },
            { "5", Family::major },
            { "m", Family::minor },
            { "m7", Family::minor },
            { "m9", Family::minor },
            { "m11", Family::minor },
            { "m13", Family::minor },
            { "m6", Family::minor },
            { "madd9", Family::minor },
            { "7", Family::dominant },
            { "9", Family::dominant },
            { "13", Family::dominant },
            { "7#9", Family::dominant },
            { "7b13", Family::alteredDominant },
            { "7b9", Family::alteredDominant },
            { "m7b5", Family::halfDiminished },
            { "dim", Family::diminished },
            { "dim7", Family::diminished },
            { "mMaj7", Family::minorMajor },
            { "aug", Family::augmented },
            { "maj7#5", Family::augmented },
            { "sus2", Family::suspended },
            { "sus4", Family::suspended },
            { "7sus4", Family::suspended },
            { "9sus4", Family::suspended },
        };
        for (const auto& [s, f] : table)
            if (symbol == s)
                return f;
        return Family::major;
    }

    /** The quality a chord has at the session's level, given where it sits in the key. */
    juce::String qualityFor (const ChordSpec& c, const SessionMusic& m)
    {
        // A fixed quality or a kept name skips the level chain; for a kept-name chord this returns
        // whatever fixedQuality holds, empty included.
        if (c.fixedQuality.isNotEmpty() || c.keptName.isNotEmpty())
            return c.fixedQuality;

        // The effective level is the larger of the session level and the chord's minLevel, clamped
        // to 0..3, and it indexes the four-step chain below.
        const auto level = (size_t) juce::jlimit (0, 3, std::max (m.level, c.minLevel));
        const auto& s = scaleOf (m.key.mode);
        // A semitone from the root to the next scale note rules out natural ninths. With scale
        // 0,2,4,5,7,9,11, degree 2 has 5 - 4 = 1, so that chord tops out at m7.
        const bool flatNinth = c.degree >= 0 && interval (s, c.degree, 1) == 1;
        // True when the fourth scale step above the root is six semitones away (degree 3 of
        // 0,2,4,5,7,9,11: 11 - 5 = 6). Chromatic chords with degree -1 are treated as having it.
        const bool sharpEleven = c.degree >= 0 ? interval (s, c.degree, 3) == 6 : true;

        using Chain = std::array<const char*, 4>;
        Chain chain {};
        switch (c.family)
        {
            case Family::major: chain = { "", "maj7", "maj9", sharpEleven ? "maj9#11" : "maj13" }; break;
            case Family::minor: chain = flatNinth ? Chain { "m", "m7", "m7", "m7" } : Chain { "m", "m7", "m9", "m11" }; break;
            case Family::dominant: chain = flatNinth ? Chain { "", "7", "7b9", "7b9" } : Chain { "", "7", "9", "13" }; break;
            case Family::alteredDominant: chain = { "", "7", "7b9", "7b9" }; break;
            case Family::halfDiminished: chain = { "dim", "m7b5", "m7b5", "m7b5" }; break;
            case Family::diminished: chain = { "dim", "dim7", "dim7", "dim7" }; break;
            case Family::minorMajor: chain = { "m", "mMaj7", "mMaj7", "mMaj7" }; break;
            case Family::augmented: chain = { "aug", "maj7#5", "maj7#5", "maj7#5" }; break;
            case Family::suspended: chain = { "sus4", "7sus4", "9sus4", "9sus4" }; break;
        }
        return chain[level];
    }

    /** How many letters above the root a chord tone is spelled (a third two, a seventh six). */
    int letterSteps (int semitones, const juce::String& symbol)
    {
        switch (mod (semitones, 12))
        {
            case 0: return 0;
            case 1:
            case 2: return 1;
            case 3:
            case 4: return 2;
            case 5: return 3;
            case 6: return symbol.contains ("#11") ? 3 : 4;
            case 7: return 4;
            case 8: return symbol.contains ("aug") || symbol.contains ("#5") ? 4 : 5;
            case 9: return symbol == "dim7" ? 6 : 5;
            default: return 6;
        }
    }

    // Letter and pitch class are offset separately from the tonic, so a chord keeps its letter
    // spelling; bII has letterOffset 1 and semitones 1.
    SpelledPitch rootOf (const ChordSpec& c, const Key& key)
    {
        return { mod (key.tonic.letter + c.letterOffset, 7), mod (key.tonic.pitchClass + c.semitones, 12) };
    }

    /** The chord's bass: its spelling (for the slash name) and pitch class. */
    SpelledPitch bassOf (const ChordSpec& c, const Key& key, const Quality& q)
    {
        // A pedal degree takes precedence over any bass tone.
        if (c.pedalDegree >= 0)
            return key.degree (c.pedalDegree);
        const auto root = rootOf (c, key);
        // A bassTone of 0, or one past the quality's intervals (such as @3 on a three-interval
        // triad), leaves the root in the bass.
        if (c.bassTone <= 0 || (size_t) c.bassTone >= q.intervals.size())
            return root;
        const auto i = q.intervals[(size_t) c.bassTone];
        return { mod (root.letter + letterSteps (i, q.symbol), 7), mod (root.pitchClass + i, 12) };
    }

    // Returns the intervals above the root (index 0 is dropped), thinned to suit the voicing; a
    // triad 0,4,7 in close voicing comes back as 4, 7, 12.
    std::vector<int> tonesAbove (const Quality& q, Voicing v)
    {
        std::vector<int> tones (q.intervals.begin() + 1, q.intervals.end());
        auto dropFifth = [&tones] { tones.erase (std::remove (tones.begin(), tones.end(), 7), tones.end()); };

        // Rootless voicings give up the fifth once there is an extension to
        // carry instead; shells always do.
        if ((v == Voicing::rootless && tones.size() >= 4) || (v == Voicing::shell && tones.size() >= 3))
            dropFifth();
        // At five or more tones the fifth goes whatever the voicing.
        if (tones.size() >= 5)
            dropFifth();
        // For intervals 0,4,7,10,14 this first drops 7, keeps 4 and 10 below the octave, and then
        // adds 14 back on top.
        if (v == Voicing::shell && tones.size() >= 3)
        {
            // Third, seventh and the top extension only.
            std::vector<int> shell;
            for (auto t : tones)
                if (t < 12 && t != 7)
                    shell.push_back (t);
            if (shell.size() > 2)
                shell.erase (shell.begin() + 1, shell.end() - 1);
            if (tones.back() > 12)
                shell.push_back (tones.back());
            tones = shell;
        }
        const bool sparse = v == Voicing::shell || v == Voicing::rootless;
        if (tones.size() < (sparse ? 2u : 3u))
            tones.push_back (12); // triads keep their root above the bass
        return tones;
    }

    double centroid (const std::vector<int>& notes)
    {
        return notes.empty() ? 0.0 : (double) std::accumulate (notes.begin(), notes.end(), 0) / (double) notes.size();
    }

    /** Voices one chord: a bass note, then the other tones stacked in the
        inversion that moves least from the previous chord's upper voices. */
    std::vector<int> voiceChord (const Quality& q, int rootPc, int bassPc, Voicing voicing, int bassLow, int centre,
                                 const std::vector<int>& previousUpper)
    {
        // The lowest note with the bass pitch class at or above bassLow: bassLow 36 and pitch
        // class 2 give 36 + mod (-34, 12) = 38.
        const auto bass = bassLow + mod (bassPc - bassLow, 12);
        std::vector<int> notes { bass };

        // Only the quality "5" is stacked as a power chord; every other quality under power
        // voicing is voiced as close below.
        if (voicing == Voicing::power && juce::String (q.symbol) == "5")
        {
            // Root and fifth stacked above the bass (which is the fifth itself in an inverted power chord).
            const auto root = bass + mod (rootPc - bassPc, 12);
            // With bass and root at 40 and centre 55, this keeps 47 and 52 (within an octave of
            // the root) and 59 (not above centre + 7 = 62).
            for (auto note : { root, root + 7, root + 12, root + 19 })
                if (note > bass && (note <= root + 12 || note <= centre + 7))
                    notes.push_back (note);
            return notes;
        }

        std::vector<int> pcs;
        for (auto t : tonesAbove (q, voicing == Voicing::power ? Voicing::close : voicing))
            pcs.push_back (mod (rootPc + t, 12));
        // After sorting, duplicates are removed so each pitch class appears only once in the upper
        // voices.
        if (bassPc != rootPc)
            pcs.push_back (rootPc); // over another bass note the root must still sound
        std::sort (pcs.begin(), pcs.end());
        pcs.erase (std::unique (pcs.begin(), pcs.end()), pcs.end());

        const auto upperCentre = voicing == Voicing::spread ? centre + 5 : centre;
        std::vector<int> best;
        double bestCost = 1.0e9;
        // Each pitch class is tried as the lowest upper voice, in every octave from upperCentre -
        // 14 up to upperCentre + 4. The remaining classes are stacked upward in rotation.
        for (size_t start = 0; start < pcs.size(); ++start)
        {
            for (int first = upperCentre - 14 + mod (pcs[start] - (upperCentre - 14), 12); first <= upperCentre + 4; first += 12)
            {
                std::vector<int> candidate { first };
                for (size_t k = 1; k < pcs.size(); ++k)
                {
                    const auto pc = pcs[(start + k) % pcs.size()];
                    // The next note with that pitch class strictly above the previous one: after
                    // 60, class 0 gives 72 rather than 60.
                    candidate.push_back (candidate.back() + 1 + mod (pc - candidate.back() - 1, 12));
                }
                // Drop-2 lowers the second voice from the top by an octave, then re-sorts.
                if (voicing == Voicing::drop2 && candidate.size() >= 4)
                {
                    candidate[candidate.size() - 2] -= 12;
                    std::sort (candidate.begin(), candidate.end());
                }
                // The lowest upper voice must sit at least three semitones above the bass. If no
                // candidate passes, best stays empty and only the bass (plus the spread note)
                // sounds.
                if (candidate.front() <= bass + 2)
                    continue;

                // Cost is half the distance from the target centre, plus the total per-voice
                // motion when the voice count matches the previous chord's, or twice the centroid
                // shift otherwise. On a tie the earlier candidate is kept.
                double cost = 0.5 * std::abs (centroid (candidate) - upperCentre);
                if (previousUpper.size() == candidate.size())
                    for (size_t k = 0; k < candidate.size(); ++k)
                        cost += std::abs (candidate[k] - previousUpper[k]);
                else if (! previousUpper.empty())
                    cost += 2.0 * std::abs (centroid (candidate) - centroid (previousUpper));
                if (cost < bestCost)
                {
                    bestCost = cost;
                    best = candidate;
                }
            }
        }

        if (voicing == Voicing::spread)
        {
            // An open fifth above a root bass, otherwise the bass doubled an octave up.
            const bool fifth = bassPc == rootPc && std::find (q.intervals.begin(), q.intervals.end(), 7) != q.intervals.end();
            notes.push_back (bass + (fifth ? 7 : 12));
        }
        notes.insert (notes.end(), best.begin(), best.end());
        std::sort (notes.begin(), notes.end());
        notes.erase (std::unique (notes.begin(), notes.end()), notes.end());
        // Notes are sorted, so the limit of ten drops the highest ones.
        if (notes.size() > 10)
            notes.resize (10);
        return notes;
    }

    // All notes but the lowest; the next chord's voicing is measured against this.
    std::vector<int> upperOf (const std::vector<int>& notes)
    {
        if (notes.size() < 2)
            return {};
        auto sorted = notes;
        std::sort (sorted.begin(), sorted.end());
        return { sorted.begin() + 1, sorted.end() };
    }

    // Phrases containing a space or hyphen match as case-insensitive substrings, and single words
    // only as whole words, so pop does not fire on popular.
    bool hasAnyWord (const juce::String& text, std::initializer_list<const char*> words)
    {
        for (auto* w : words)
        {
            const juce::String word (w);
            if (word.containsChar (' ') || word.containsChar ('-') ? text.containsIgnoreCase (word) : text.containsWholeWordIgnoreCase (word))
                return true;
        }
        return false;
    }

    // Table order decides: "jazzy pop" yields pop, because index 0 is checked before jazz.
    std::optional<int> findStyle (const juce::String& prompt)
    {
        const auto& table = styles();
        for (size_t i = 0; i < table.size(); ++i)
            for (auto* w : table[i].words)
                if (hasAnyWord (prompt, { w }))
                    return (int) i;
        return std::nullopt;
    }

    // Sad words are tested first, so a prompt holding both kinds gives minor.
    std::optional<Mode> findMood (const juce::String& prompt)
    {
        if (hasAnyWord (prompt, { "sad", "sadder", "melancholy", "melancholic", "moody", "sorrowful", "gloomy", "haunting", "tense", "nostalgic", "darker" }))
            return Mode::minor;
        if (hasAnyWord (prompt, { "happy", "happier", "bright", "brighter", "uplifting", "joyful", "cheerful", "hopeful", "sunny", "triumphant", "euphoric" }))
            return Mode::major;
        return std::nullopt;
    }

    // The order of the tests sets precedence when a prompt names several voicings.
    std::optional<Voicing> findVoicing (const juce::String& prompt)
    {
        if (hasAnyWord (prompt, { "drop 2", "drop2", "drop-2" }))
            return Voicing::drop2;
        if (hasAnyWord (prompt, { "rootless" }))
            return Voicing::rootless;
        if (hasAnyWord (prompt, { "shell", "shells" }))
            return Voicing::shell;
        if (hasAnyWord (prompt, { "power chord", "power chords", "power-chord" }))
            return Voicing::power;
        if (hasAnyWord (prompt, { "open", "spread", "wide", "wider", "spacious" }))
            return Voicing::spread;
        if (hasAnyWord (prompt, { "close", "closed", "tight", "tighter", "compact", "block" }))
            return Voicing::close;
        return std::nullopt;
    }

    juce::String voicingText (Voicing v)
    {
        switch (v)
        {
            case Voicing::close: return "close voicings over the bass";
            case Voicing::drop2: return "drop-2 voicings";
            case Voicing::spread: return "wide, open voicings";
            case Voicing::shell: return "shell voicings (third and seventh over the root)";
            case Voicing::rootless: return "rootless voicings over the bass";
            case Voicing::power: return "power chords";
        }
        return {};
    }

    juce::String levelText (int level)
    {
        static const char* texts[] = { "plain triads", "seventh chords", "ninth chords", "extended chords (elevenths and thirteenths)" };
        return texts[juce::jlimit (0, 3, level)];
    }

    juce::String joinNames (const std::vector<WrittenChord>& chords)
    {
        juce::StringArray names;
        for (const auto& c : chords)
            names.add (c.name);
        return names.joinIntoString (", ");
    }

    // Digit strings of one to three characters, the words zero to sixteen, and a, an or another
    // (as 1); anything else gives nothing.
    std::optional<int> numberWord (const juce::String& word)
    {
        static const char* words[] = { "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
                                       "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen" };
        if (word.containsOnly ("0123456789") && word.isNotEmpty() && word.length() < 4)
            return word.getIntValue();
        for (int i = 0; i < (int) std::size (words); ++i)
            if (word.equalsIgnoreCase (words[i]))
                return i;
        if (word.equalsIgnoreCase ("a") || word.equalsIgnoreCase ("an") || word.equalsIgnoreCase ("another"))
            return 1;
        return std::nullopt;
    }

    // Hyphens become spaces first, so four-chord splits into four and chord.
    juce::StringArray wordsOf (const juce::String& text)
    {
        juce::StringArray words;
        words.addTokens (text.replaceCharacter ('-', ' '), " \t\r\n,.;:!?()\"'", "");
        words.removeEmptyStrings();
        return words;
    }

    /** A number right before "chord"/"chords" ("8 chords", "four more chords"). */
    std::optional<int> countBeforeChords (const juce::String& prompt)
    {
        const auto words = wordsOf (prompt);
        for (int i = 0; i < words.size(); ++i)
        {
            if (! words[i].startsWithIgnoreCase ("chord"))
                continue;
            // Looks one and then two words back from any word starting with chord, so "four more
            // chords" finds four. The first match in the prompt wins.
            for (int back = 1; back <= 2 && i - back >= 0; ++back)
                if (auto n = numberWord (words[i - back]))
                    return *n;
        }
        return std::nullopt;
    }

    // Markers are removed in a fixed order (@ first, then >, then :), so a token such as V:7@1
    // splits cleanly.
    ChordSpec parseToken (const juce::String& tokenText, const Key& key)
    {
        auto token = tokenText;
        ChordSpec c;

        if (const auto at = token.indexOfChar ('@'); at >= 0)
        {
            c.bassTone = token.substring (at + 1).getIntValue();
            token = token.substring (0, at);
        }
        if (const auto gt = token.indexOfChar ('>'); gt >= 0)
        {
            c.pedalDegree = token.substring (gt + 1).getIntValue() - 1;
            token = token.substring (0, gt);
        }
        juce::String suffix;
        if (const auto colon = token.indexOfChar (':'); colon >= 0)
        {
            suffix = token.substring (colon + 1);
            token = token.substring (0, colon);
        }

        auto romanValue = [] (const juce::String& r) {
            static const char* numerals[] = { "i", "ii", "iii", "iv", "v", "vi", "vii" };
            for (int i = 0; i < 7; ++i)
                if (r.equalsIgnoreCase (numerals[i]))
                    return i;
            // An unrecognised numeral reads as the tonic.
            return 0;
        };

        const auto& scale = scaleOf (key.mode);
        const auto& majorScale = scaleOf (Mode::major);
        const bool minorKey = isMinorFamily (key.mode);

        if (const auto slash = token.indexOfChar ('/'); slash >= 0)
        {
            // A secondary dominant sits a fifth above its target: in a scale 0,2,4,5,7,9,11, V/ii
            // targets degree 1, giving letterOffset 5 and semitones 2 + 7 = 9. It is marked
            // chromatic with degree -1.
            const auto target = romanValue (token.substring (slash + 1));
            c.letterOffset = mod (target + 4, 7);
            c.semitones = mod (scale[(size_t) target] + 7, 12);
            c.degree = -1;
            c.family = isMinorish (familyFromScale (key.mode, target)) ? Family::alteredDominant : Family::dominant;
            c.familyForced = true;
        }
        else
        {
            int alter = 0;
            if (token.startsWithChar ('b') || token.startsWithChar ('#'))
            {
                alter = token.startsWithChar ('b') ? -1 : 1;
                token = token.substring (1);
            }
            const auto d = romanValue (token);
            // Case is read after any accidental has been removed.
            const bool upper = juce::CharacterFunctions::isUpperCase (token[0]);
            c.letterOffset = d;
            // An accidental alters the major scale's degree, not the mode's; the chord counts as
            // diatonic only when the result equals the mode's own degree, in which case the
            // accidental changes nothing.
            c.semitones = alter == 0 ? scale[(size_t) d] : mod (majorScale[(size_t) d] + alter, 12);
            c.degree = c.semitones == scale[(size_t) d] ? d : -1;

            if (c.degree >= 0)
            {
                c.family = familyFromScale (key.mode, d);
                if (upper && isMinorish (c.family))
                {
                    // Upper case on a minor-sounding diatonic chord gives a dominant on V, and on
                    // IV of a minor key, and a major chord elsewhere. Minor-key V becomes the
                    // altered dominant.
                    c.family = (d == 4 || (d == 3 && minorKey)) ? Family::dominant : Family::major;
                    if (d == 4 && minorKey)
                        c.family = Family::alteredDominant; // the harmonic-minor dominant
                    c.familyForced = true;
                }
                else if (! upper && ! isMinorish (c.family))
                {
                    c.family = Family::minor;
                    c.familyForced = true;
                }
            }
            else
            {
                // Chromatic chords take their family from the numeral's case alone.
                c.family = upper ? Family::major : Family::minor;
                c.familyForced = true;
            }
        }

        // A suffix overrides the family chosen above; :7 keeps an altered dominant altered, and
        // minLevel 1 keeps a seventh even at level 0.
        if (suffix == "7")
        {
            c.family = c.family == Family::alteredDominant ? Family::alteredDominant : Family::dominant;
            c.minLevel = 1;
            c.familyForced = true;
        }
        else if (suffix == "dim7")
        {
            c.family = Family::diminished;
            c.minLevel = 1;
            c.familyForced = true;
        }
        else if (suffix == "sus")
        {
            c.family = Family::suspended;
            c.familyForced = true;
        }
        else if (suffix == "5")
        {
            // The fixed quality "5" makes qualityFor skip the level chain.
            c.fixedQuality = "5";
        }
        return c;
    }
} // namespace

//==============================================================================
ChordWriter::ChordWriter (std::uint32_t seed) : random (seed) {}

// Out-of-range indices are clamped to the first or last style.
juce::String ChordWriter::styleName (int style) { return styles()[(size_t) juce::jlimit (0, (int) styles().size() - 1, style)].name; }

// Exact style name first, then the keyword search, then 0 (pop).
int ChordWriter::styleIndex (const juce::String& name)
{
    for (size_t i = 0; i < styles().size(); ++i)
        if (name.equalsIgnoreCase (styles()[i].name))
            return (int) i;
    return findStyle (name).value_or (0);
}

// A count in the prompt wins over the fallback, and either is clamped to 1..maxChords.
int ChordWriter::chooseCount (const juce::String& prompt, int fallback) const
{
    return juce::jlimit (1, maxChords, countBeforeChords (prompt).value_or (fallback));
}

// Appends to the chords already present, so modify can extend a bank. A template that would
// overrun the count is cut off partway through.
void ChordWriter::writeProgression (SessionMusic& music, int count, bool tonicFirst)
{
    const auto& style = styles()[(size_t) music.style];
    const auto& templates = usesModalProgressions (music.key.mode) ? modalProgressions (music.key.mode)
                            : isMinorFamily (music.key.mode)       ? style.minor
                                                                   : style.major;

    auto startsOnTonic = [] (const char* t) { return (t[0] == 'I' || t[0] == 'i') && (t[1] == ' ' || t[1] == ':' || t[1] == '@'); };

    int last = -1;
    while ((int) music.chords.size() < count)
    {
        std::vector<int> choices;
        for (size_t i = 0; i < templates.size(); ++i)
            if ((int) i != last && (! tonicFirst || ! music.chords.empty() || startsOnTonic (templates[i])))
                choices.push_back ((int) i);
        // If filtering leaves no template (a list of one, for instance), every template becomes
        // eligible again.
        if (choices.empty())
            for (size_t i = 0; i < templates.size(); ++i)
                choices.push_back ((int) i);

        last = choices[std::uniform_int_distribution<size_t> (0, choices.size() - 1) (random)];
        juce::StringArray tokens;
        tokens.addTokens (templates[(size_t) last], " ", "");
        for (const auto& t : tokens)
            if ((int) music.chords.size() < count)
                music.chords.push_back (parseToken (t, music.key));
    }
}

// Every chord from the given index that has no kept name is flagged for revoicing, even when its
// colour does not change.
void ChordWriter::applyStyleColours (SessionMusic& music, size_t from)
{
    const auto& style = styles()[(size_t) music.style];
    std::uniform_int_distribution<int> percent (0, 99);
    const auto& s = scaleOf (music.key.mode);

    for (size_t i = from; i < music.chords.size(); ++i)
    {
        auto& c = music.chords[i];
        if (c.keptName.isNotEmpty())
            continue;
        c.needsVoicing = true;

        switch (style.colour)
        {
            case Colour::pop:
                // Pop colour applies only at level 0 and never to the first chord: 25% of major
                // triads become sus2, sus4 or add9 (picked by a second draw), and 15% of minor
                // triads become madd9.
                if (music.level == 0 && i > 0 && c.family == Family::major && percent (random) < 25)
                    c.fixedQuality = std::array<const char*, 3> { "sus2", "sus4", "add9" }[(size_t) percent (random) % 3];
                else if (music.level == 0 && i > 0 && c.family == Family::minor && percent (random) < 15)
                    c.fixedQuality = "madd9";
                break;
            case Colour::ambient:
                if (music.level <= 1 && c.family == Family::major)
                {
                    // Level 1 turns a lydian-flavoured major chord into maj7#11. Otherwise half of
                    // the major chords become add9 or sus2, and the first chord always gets add9.
                    const bool lydian = c.degree < 0 || interval (s, c.degree, 3) == 6;
                    if (music.level == 1 && lydian)
                        c.fixedQuality = "maj7#11";
                    else if (percent (random) < 50)
                        c.fixedQuality = (i == 0 || percent (random) < 50) ? "add9" : "sus2";
                }
                else if (music.level == 0 && c.family == Family::minor && percent (random) < 40)
                {
                    c.fixedQuality = "madd9";
                }
                break;
            case Colour::power:
                // At level 0 every chord except the diminished ones becomes a power chord.
                if (music.level == 0 && c.family != Family::diminished && c.family != Family::halfDiminished)
                    c.fixedQuality = "5";
                break;
            case Colour::blues:
                // Blues in a major-family key turns I, IV and V into dominants; at level 3 the
                // tonic becomes 7#9.
                if (! isMinorFamily (music.key.mode) && (c.degree == 0 || c.degree == 3 || c.degree == 4))
                {
                    c.family = Family::dominant;
                    c.familyForced = true;
                    if (music.level >= 3 && c.degree == 0)
                        c.fixedQuality = "7#9";
                }
                break;
            case Colour::none: break;
        }
    }
}

void ChordWriter::varyRepeats (SessionMusic& music, size_t from)
{
    // A bank is a palette played from the keys, so a chord that the
    // progression repeats is worth more as a relative: the diatonic chord a
    // third below or above (which shares two of its notes), or else the same
    // chord over its third. Blues keeps its three chords and adds colour.
    const auto& style = styles()[(size_t) music.style];
    const auto& scale = scaleOf (music.key.mode);
    // Compares everything that affects the rendered name and bass; chords with kept names never
    // count as equal.
    auto same = [] (const ChordSpec& a, const ChordSpec& b) {
        return a.keptName.isEmpty() && b.keptName.isEmpty() && a.semitones == b.semitones && a.family == b.family
               && a.fixedQuality == b.fixedQuality && a.bassTone == b.bassTone && a.pedalDegree == b.pedalDegree;
    };
    auto repeatsEarlier = [&] (size_t i, const ChordSpec& c) {
        for (size_t j = 0; j < i; ++j)
            if (same (music.chords[j], c))
                return true;
        return false;
    };

    // Starts at index 1 at the earliest, because the first chord cannot repeat an earlier one.
    for (size_t i = std::max<size_t> (from, 1); i < music.chords.size(); ++i)
    {
        auto& c = music.chords[i];
        if (c.keptName.isNotEmpty() || ! repeatsEarlier (i, c))
            continue;
        c.needsVoicing = true;

        if (style.colour == Colour::blues && (c.family == Family::dominant || c.family == Family::alteredDominant))
        {
            // Blues dominants become 9 below level 2 and 13 from level 2; if that still repeats an
            // earlier chord, the bass-tone step below is tried.
            c.fixedQuality = music.level < 2 ? "9" : "13";
            if (! repeatsEarlier (i, c))
                continue;
        }
        else if (c.degree > 0 && style.colour != Colour::power)
        {
            bool replaced = false;
            // Steps of 5 and then 2 (mod 7) try the chord a third below, then a third above: for V
            // (degree 4) that is degree 2, then degree 6. Tonic, augmented and already-used
            // relatives are passed over.
            for (int step : { 5, 2 })
            {
                ChordSpec relative;
                relative.degree = (c.degree + step) % 7;
                relative.letterOffset = relative.degree;
                relative.semitones = scale[(size_t) relative.degree];
                relative.family = familyFromScale (music.key.mode, relative.degree);
                if (relative.degree == 0 || relative.family == Family::augmented || repeatsEarlier (i, relative))
                    continue;
                c = relative;
                replaced = true;
                break;
            }
            if (replaced)
                continue;
        }

        // Tries the third and then the fifth in the bass; if both still repeat, the chord keeps
        // bassTone 2.
        for (int tone : { 1, 2 })
        {
            c.bassTone = tone;
            if (! repeatsEarlier (i, c))
                break;
        }
    }
}

SessionMusic ChordWriter::generate (const juce::String& prompt, int levelBias, juce::String& description)
{
    SessionMusic music;
    // Table indices for pop, neo-soul, lofi, cinematic and ambient, the styles used when the
    // prompt names none. The random draw is made even when a style is found, because value_or
    // evaluates its argument first.
    static const int everydayStyles[] = { 0, 2, 3, 7, 8 };
    music.style = findStyle (prompt).value_or (everydayStyles[std::uniform_int_distribution<int> (0, 4) (random)]);
    const auto& style = styles()[(size_t) music.style];

    // A key named in the prompt wins, then a mode word, then a mood word, then a random tonic with
    // the style's minorPercent chance of minor.
    if (auto key = findKeyInText (prompt))
    {
        music.key = *key;
    }
    else
    {
        auto mode = findModeInText (prompt);
        if (! mode)
            mode = findMood (prompt);
        if (! mode)
            mode = std::uniform_int_distribution<int> (0, 99) (random) < style.minorPercent ? Mode::minor : Mode::major;
        music.key = Key::fromPitchClass (std::uniform_int_distribution<int> (0, 11) (random), *mode);
    }

    music.level = style.level + levelBias;
    // Triad words reset the level before seventh and ninth words raise it, so "simple ninth
    // chords" ends at level 2.
    if (hasAnyWord (prompt, { "triads", "triad", "simple", "basic", "easy", "beginner" }))
        music.level = 0;
    else if (hasAnyWord (prompt, { "complex", "rich", "lush", "extended", "sophisticated", "colorful", "colourful", "spicy" }))
        music.level += 1;
    if (hasAnyWord (prompt, { "seventh", "sevenths", "7ths" }))
        music.level = std::max (music.level, 1);
    if (hasAnyWord (prompt, { "ninth", "ninths", "9ths" }))
        music.level = std::max (music.level, 2);
    music.level = juce::jlimit (0, 3, music.level);

    music.voicing = findVoicing (prompt).value_or (style.voicing);
    // Power voicing is kept only for plain triads; at any higher level it becomes close.
    if (music.voicing == Voicing::power && music.level > 0)
        music.voicing = Voicing::close;

    writeProgression (music, chooseCount (prompt, defaultChords), true);
    applyStyleColours (music, 0);
    varyRepeats (music, 0);
    if (hasAnyWord (prompt, { "inversion", "inversions", "smooth bass", "bass line", "bassline", "walking" }))
        setInversions (music, true);

    const auto written = render (music);
    description = juce::String (written.size()) + " " + style.name + " chords in " + music.key.name() + ", " + levelText (music.level)
                  + " in " + voicingText (music.voicing) + ": " + joinNames (written) + ".";
    return music;
}

// Chords that can be read are rebuilt as descriptions that keep their original notes (needsVoicing
// false), so render reproduces them until something asks for a revoice.
SessionMusic ChordWriter::fromChords (const std::vector<WrittenChord>& chords)
{
    struct Read
    {
        std::optional<ParsedChordName> name;
        std::optional<std::pair<int, const Quality*>> identified;
        const WrittenChord* source;
    };
    std::vector<Read> reads;
    // The name is preferred, and the chord is identified from its notes only when the name cannot
    // be parsed.
    for (const auto& c : chords)
        reads.push_back ({ parseChordName (c.name), identifyChord (c.notes), &c });

    auto rootPc = [] (const Read& r) -> std::optional<int> {
        if (r.name)
            return r.name->root.pitchClass;
        if (r.identified)
            return r.identified->first;
        return std::nullopt;
    };
    auto qualityOf = [] (const Read& r) -> const Quality* {
        if (r.name)
            return r.name->quality;
        if (r.identified)
            return r.identified->second;
        return nullptr;
    };

    // The key whose scale holds most of the chords' roots and tones, with a
    // bonus for opening or closing on its tonic.
    int bestScore = -100000;
    Key best = Key::fromPitchClass (0, Mode::major);
    for (auto mode : { Mode::major, Mode::minor })
    {
        for (int tonic = 0; tonic < 12; ++tonic)
        {
            const auto& s = scaleOf (mode);
            auto inScale = [&] (int pc) { return std::find (s.begin(), s.end(), mod (pc - tonic, 12)) != s.end(); };
            int score = 0;
            for (size_t i = 0; i < reads.size(); ++i)
            {
                const auto root = rootPc (reads[i]);
                if (! root)
                    continue;
                // A root in the scale scores +3 (otherwise -2), and each chord tone ±1. A tonic
                // chord at either end adds 3, plus 2 when it opens the bank and its minor-ness
                // matches the mode. A first chord on C with three in-scale intervals scores 3 + 3
                // + 3 + 2 = 11 for C major.
                score += inScale (*root) ? 3 : -2;
                if (const auto* q = qualityOf (reads[i]))
                    for (auto iv : q->intervals)
                        score += inScale (*root + iv) ? 1 : -1;
                if (*root == tonic && (i == 0 || i + 1 == reads.size()))
                    score += 3;
                if (const auto* q = qualityOf (reads[i]); *root == tonic && i == 0 && q != nullptr
                                                          && isMinorish (familyOfQuality (q->symbol)) == (mode == Mode::minor))
                    score += 2;
            }
            // Strict comparison keeps the earlier key on a tie: major before minor, and lower
            // tonic first.
            if (score > bestScore)
            {
                bestScore = score;
                best = Key::fromPitchClass (tonic, mode);
                // When a chord has the winning tonic as its root, the key is rebuilt from that
                // chord's root spelling.
                for (const auto& r : reads)
                    if (r.name && r.name->root.pitchClass == tonic)
                    {
                        best = Key { r.name->root, mode }.respelled();
                        break;
                    }
            }
        }
    }

    SessionMusic music;
    music.key = best;
    const auto& s = scaleOf (best.mode);
    int toneCount = 0, counted = 0;

    for (const auto& r : reads)
    {
        ChordSpec c;
        c.notes = r.source->notes;
        c.needsVoicing = false;
        const auto root = rootPc (r);
        const auto* quality = qualityOf (r);
        if (! root || quality == nullptr)
        {
            // A chord that cannot be read keeps its name (or ? when there is none) and its notes;
            // its position is taken from its lowest note.
            c.keptName = r.source->name.isNotEmpty() ? r.source->name : juce::String ("?");
            c.semitones = c.notes.empty() ? 0 : mod (*std::min_element (c.notes.begin(), c.notes.end()) - best.tonic.pitchClass, 12);
            music.chords.push_back (c);
            continue;
        }

        c.semitones = mod (*root - best.tonic.pitchClass, 12);
        if (r.name)
            c.letterOffset = mod (r.name->root.letter - best.tonic.letter, 7);
        else
            c.letterOffset = mod (Key::fromPitchClass (*root, Mode::major).tonic.letter - best.tonic.letter, 7);
        c.fixedQuality = quality->symbol;
        c.family = familyOfQuality (quality->symbol);
        // The chord counts as diatonic only when its letter offset and semitones agree with the
        // key's scale.
        c.degree = s[(size_t) c.letterOffset] == c.semitones ? c.letterOffset : -1;
        // A chromatic chord, or one whose family differs from the scale's, is forced, so changeKey
        // keeps its family when the mode changes.
        c.familyForced = c.degree < 0 || familyFromScale (best.mode, c.degree) != c.family;

        if (r.name && r.name->bass)
        {
            const auto bassPc = r.name->bass->pitchClass;
            // bassTone becomes the index of the interval that matches the slash bass. A bass that
            // is no chord tone is looked up among the key's degrees as a pedal.
            for (size_t k = 0; k < quality->intervals.size(); ++k)
                if (mod (*root + quality->intervals[k], 12) == bassPc)
                    c.bassTone = (int) k;
            if (c.bassTone == 0)
                for (int d = 0; d < 7; ++d)
                    if (best.degree (d).pitchClass == bassPc)
                        c.pedalDegree = d;
        }
        toneCount += (int) quality->intervals.size();
        ++counted;
        music.chords.push_back (c);
    }

    const auto averageTones = counted > 0 ? (double) toneCount / counted : 3.0;
    // Richness comes from the average interval count: an average of 4 gives level 1, 5 gives 2, 6
    // gives 3. With no readable chords the default of 3.0 gives level 0.
    music.level = averageTones < 3.5 ? 0 : averageTones < 4.5 ? 1
                                       : averageTones < 5.5   ? 2
                                                              : 3;
    // Level 0 maps to pop, level 3 to neo-soul, and the rest to lofi (table indices 0, 2 and 3).
    music.style = music.level == 0 ? 0 : music.level == 3 ? 2
                                                          : 3;
    music.voicing = styles()[(size_t) music.style].voicing;
    if (music.chords.size() > (size_t) maxChords)
        music.chords.resize ((size_t) maxChords);
    return music;
}

// Also mutates the session: it stores new voicings and clears their flags, so a second call reuses
// them. previousUpper carries each chord's upper voices into the next chord's voicing.
std::vector<WrittenChord> ChordWriter::render (SessionMusic& music) const
{
    const auto& style = styles()[(size_t) music.style];
    std::vector<WrittenChord> out;
    std::vector<int> previousUpper;

    for (auto& c : music.chords)
    {
        WrittenChord w;
        if (c.keptName.isNotEmpty())
        {
            w.name = c.keptName;
        }
        else
        {
            const auto* q = findQuality (qualityFor (c, music));
            // A symbol with no known quality falls back to the first entry of allQualities.
            if (q == nullptr)
                q = &allQualities().front();
            const auto root = rootOf (c, music.key);
            const auto bass = bassOf (c, music.key, *q);
            // The name is the spelled root plus the symbol, with "/" and the bass added only when
            // the bass pitch class differs from the root.
            w.name = spell (root) + q->symbol + (bass.pitchClass != root.pitchClass ? "/" + spell (bass) : juce::String());

            if (c.needsVoicing)
            {
                c.notes = voiceChord (*q, root.pitchClass, bass.pitchClass, music.voicing, style.bassLow + music.registerShift,
                                      style.centre + music.registerShift, previousUpper);
                c.needsVoicing = false;
            }
        }

        // Every chord, kept ones included, is clamped to MIDI range and to ten notes before it is
        // written out.
        for (auto& n : c.notes)
            n = juce::jlimit (0, 127, n);
        if (c.notes.size() > 10)
            c.notes.resize (10);
        w.notes = c.notes;
        previousUpper = upperOf (c.notes);
        out.push_back (std::move (w));
    }
    return out;
}

//==============================================================================
void ChordWriter::changeKey (SessionMusic& music, Key newKey)
{
    const auto old = music.key;
    // Every voicing that is kept is moved by this one distance, so its shape survives the change.
    const auto shift = pitchDistance (old.tonic.pitchClass, newKey.tonic.pitchClass);
    music.key = newKey;

    for (auto& c : music.chords)
    {
        // On a mode change, diatonic chords follow the new scale; a family that is not forced is
        // re-derived, and a fixed quality is dropped when that family changes.
        if (old.mode != newKey.mode && c.keptName.isEmpty() && c.degree >= 0)
        {
            c.semitones = scaleOf (newKey.mode)[(size_t) c.degree];
            if (! c.familyForced)
            {
                const auto family = familyFromScale (newKey.mode, c.degree);
                if (family != c.family)
                    c.fixedQuality = {};
                c.family = family;
            }
            c.needsVoicing = true;
        }

        // A chord that keeps its quality keeps its voicing too, moved to the new key.
        if (! c.needsVoicing)
        {
            for (auto& n : c.notes)
                n += shift;
            // A transposed voicing that leaves the MIDI range is revoiced. Kept-name chords cannot
            // be revoiced, so render clamps them instead.
            if (std::any_of (c.notes.begin(), c.notes.end(), [] (int n) { return n < 0 || n > 127; }))
                c.needsVoicing = c.keptName.isEmpty();
        }
    }
}

void ChordWriter::setLevel (SessionMusic& music, int level)
{
    // Clearing fixed qualities removes earlier colours and :5 marks; applyStyleColours then
    // recolours the chords at the new level and flags them for revoicing.
    music.level = juce::jlimit (0, 3, level);
    if (music.voicing == Voicing::power && music.level > 0)
        music.voicing = Voicing::close;
    for (auto& c : music.chords)
        if (c.keptName.isEmpty())
            c.fixedQuality = {};
    applyStyleColours (music, 0);
}

// Clears all pedals and bass tones first, so a call with smoothBass false puts every chord in root
// position.
void ChordWriter::setInversions (SessionMusic& music, bool smoothBass)
{
    const auto& style = styles()[(size_t) music.style];
    int previousBass = -1;
    for (size_t i = 0; i < music.chords.size(); ++i)
    {
        auto& c = music.chords[i];
        if (c.keptName.isNotEmpty())
            continue;
        c.pedalDegree = -1;
        c.bassTone = 0;
        c.needsVoicing = true;
        const auto* q = findQuality (qualityFor (c, music));
        // A chord with an unknown quality keeps its root bass and does not update previousBass, so
        // the next chord is compared with the bass before it.
        if (q == nullptr)
            continue;
        const auto root = rootOf (c, music.key).pitchClass;
        const auto low = style.bassLow + music.registerShift;
        auto bassFor = [&] (int k) { return low + mod (root + q->intervals[(size_t) k] - low, 12); };

        if (smoothBass && i > 0 && previousBass >= 0)
        {
            double best = 1.0e9;
            // Among the first four intervals below an octave, the bass nearest the previous one
            // wins, with a 1.5 penalty for inversions. From a bass at 36, a 0,4,7 G chord costs 7
            // on G (43) and 3.5 on D (38), so D is chosen.
            for (int k = 0; k < std::min<int> (4, (int) q->intervals.size()); ++k)
            {
                if (q->intervals[(size_t) k] >= 12)
                    continue;
                const double cost = std::abs (bassFor (k) - previousBass) + (k == 0 ? 0.0 : 1.5);
                if (cost < best)
                {
                    best = cost;
                    c.bassTone = k;
                }
            }
        }
        previousBass = bassFor (c.bassTone);
    }
}

juce::String ChordWriter::reharmonise (SessionMusic& music)
{
    // The names are recorded before any change, so the summary can show old -> new.
    const auto before = render (music);
    std::vector<size_t> candidates;
    for (size_t i = 1; i < music.chords.size(); ++i)
        if (music.chords[i].keptName.isEmpty())
            candidates.push_back (i);
    // At most two chords, never the first and never one with a kept name, are chosen at random.
    std::shuffle (candidates.begin(), candidates.end(), random);
    if (candidates.size() > 2)
        candidates.resize (2);

    const bool minorKey = isMinorFamily (music.key.mode);
    juce::StringArray changes;
    for (auto i : candidates)
    {
        auto& c = music.chords[i];
        const auto next = i + 1 < music.chords.size() ? std::optional<size_t> (i + 1) : std::nullopt;
        ChordSpec replacement;

        if ((c.family == Family::dominant || c.family == Family::alteredDominant) && c.degree == 4 && music.level >= 1)
        {
            // Tritone substitute: the dominant a diminished fifth away shares its third and seventh.
            replacement.letterOffset = 1;
            replacement.semitones = 1;
            replacement.family = Family::dominant;
            replacement.familyForced = true;
            replacement.minLevel = 1;
        }
        else if (next && music.chords[*next].degree > 0 && music.chords[*next].keptName.isEmpty()
                 && music.chords[*next].family != Family::diminished && music.chords[*next].family != Family::halfDiminished)
        {
            // A secondary dominant that leads into the next chord.
            const auto target = music.chords[*next];
            replacement.letterOffset = mod (target.letterOffset + 4, 7);
            replacement.semitones = mod (target.semitones + 7, 12);
            replacement.family = isMinorish (target.family) ? Family::alteredDominant : Family::dominant;
            replacement.familyForced = true;
        }
        else if (c.degree == 3 || c.degree == 0)
        {
            // Relative substitute: IV by ii, I by vi (in minor: iv by ii, i by VI).
            const auto d = c.degree == 3 ? 1 : 5;
            replacement = parseToken (minorKey ? (d == 1 ? "ii" : "VI") : (d == 1 ? "ii" : "vi"), music.key);
        }
        else
        {
            continue;
        }

        const auto& sc = scaleOf (music.key.mode);
        // The degree comes from the letter offset only when the replacement is diatonic and its
        // family is not forced; otherwise it keeps the value it already had.
        replacement.degree = (sc[(size_t) replacement.letterOffset] == replacement.semitones && ! replacement.familyForced)
                                 ? replacement.letterOffset
                                 : replacement.degree;
        c = replacement;
        c.needsVoicing = true;
        changes.add (before[i].name);
    }

    // Even with no swap, the render above has already revoiced any flagged chords.
    if (changes.isEmpty())
        return "Kept the harmony and refreshed the voicings.";

    const auto after = render (music);
    juce::StringArray swaps;
    // Only swaps whose rendered name actually changed are listed.
    for (auto i : candidates)
        if (before[i].name != after[i].name)
            swaps.add (before[i].name + " -> " + after[i].name);
    return "Reharmonised: " + swaps.joinIntoString (", ") + ".";
}

// Each section below takes at most one of its branches, but several sections can act on one
// prompt, in order: key, style, richness, voicing, register, inversions, length, reversal,
// regeneration. When nothing matches, the bank is reharmonised.
juce::String ChordWriter::modify (SessionMusic& music, const juce::String& prompt)
{
    juce::StringArray said;
    bool changedSomething = false;
    const auto& style = styles()[(size_t) music.style];

    // Key and mode.
    if (auto key = findKeyInText (prompt))
    {
        changeKey (music, *key);
        said.add ("Moved to " + music.key.name() + ".");
        changedSomething = true;
    }
    else if (auto mode = findModeInText (prompt); mode && *mode != music.key.mode)
    {
        changeKey (music, Key { music.key.tonic, *mode }.respelled());
        said.add ("Changed the mode to " + music.key.name() + ".");
        changedSomething = true;
    }
    else if (hasAnyWord (prompt, { "transpose", "up", "down" }) && hasAnyWord (prompt, { "semitone", "semitones", "half step", "whole step", "step", "tone" }))
    {
        int amount = hasAnyWord (prompt, { "whole step", "tone" }) && ! hasAnyWord (prompt, { "semitone", "semitones" }) ? 2 : 1;
        for (const auto& w : wordsOf (prompt))
            if (auto n = numberWord (w); n && *n > 1 && *n < 12)
                amount = *n;
        if (hasAnyWord (prompt, { "down" }))
            amount = -amount;
        const auto newTonicPc = mod (music.key.tonic.pitchClass + amount, 12);
        changeKey (music, Key::fromPitchClass (newTonicPc, music.key.mode));
        said.add ("Transposed " + juce::String (amount > 0 ? "up " : "down ") + juce::String (std::abs (amount)) + " semitone"
                  + (std::abs (amount) == 1 ? "" : "s") + " to " + music.key.name() + ".");
        changedSomething = true;
    }
    else if (auto mood = findMood (prompt); mood && isMinorFamily (*mood) != isMinorFamily (music.key.mode))
    {
        changeKey (music, Key { music.key.tonic, *mood }.respelled());
        said.add ("Changed to the parallel " + modeName (*mood) + ": " + music.key.name() + ".");
        changedSomething = true;
    }

    // Style.
    if (auto newStyle = findStyle (prompt); newStyle && *newStyle != music.style)
    {
        music.style = *newStyle;
        const auto& s = styles()[(size_t) music.style];
        music.voicing = s.voicing;
        // A new style brings that style's voicing and default level, replacing the current ones.
        setLevel (music, s.level);
        said.add ("Recast the chords as " + juce::String (s.name) + ": " + levelText (music.level) + " in " + voicingText (music.voicing) + ".");
        changedSomething = true;
    }

    // Richness.
    if (hasAnyWord (prompt, { "simpler", "simplify", "simple", "less complex", "basic", "easier", "plainer", "triads", "fewer notes" }))
    {
        const bool triads = hasAnyWord (prompt, { "triads", "triad" });
        // Asking for triads also clears each chord's minLevel, so :7 chords drop to triads as
        // well.
        if (triads)
            for (auto& c : music.chords)
                c.minLevel = 0;
        setLevel (music, triads ? 0 : music.level - 1);
        said.add ("Simplified to " + levelText (music.level) + ".");
        changedSomething = true;
    }
    else if (hasAnyWord (prompt, { "more complex", "complex", "richer", "lusher", "lush", "extensions", "extended", "spicier", "fancier",
                                   "sophisticated", "more colour", "more color", "jazzier", "more tension" }))
    {
        // Once the level is already at its maximum of 3, "more complex" reharmonises instead.
        if (music.level >= 3)
        {
            said.add (reharmonise (music));
        }
        else
        {
            setLevel (music, music.level + 1);
            said.add ("Added colour: now " + levelText (music.level) + ".");
        }
        changedSomething = true;
    }
    else if (hasAnyWord (prompt, { "sevenths", "seventh", "7ths" }))
    {
        setLevel (music, 1);
        said.add ("Made them seventh chords.");
        changedSomething = true;
    }
    else if (hasAnyWord (prompt, { "ninths", "ninth", "9ths" }))
    {
        setLevel (music, 2);
        said.add ("Made them ninth chords.");
        changedSomething = true;
    }

    // Voicings and register.
    if (auto v = findVoicing (prompt))
    {
        // Power voicing falls back to close above level 0, the same rule generate applies.
        music.voicing = (*v == Voicing::power && music.level > 0) ? Voicing::close : *v;
        for (auto& c : music.chords)
            c.needsVoicing = c.keptName.isEmpty();
        said.add ("Revoiced with " + voicingText (music.voicing) + ".");
        changedSomething = true;
    }
    else if (hasAnyWord (prompt, { "voicing", "voicings", "revoice", "re-voice", "voiced" }))
    {
        static const Voicing cycle[] = { Voicing::close, Voicing::drop2, Voicing::spread, Voicing::rootless, Voicing::shell };
        auto current = std::find (std::begin (cycle), std::end (cycle), music.voicing);
        // Steps to the next voicing in the cycle; power, or the end of the cycle, wraps to close.
        music.voicing = current == std::end (cycle) || current + 1 == std::end (cycle) ? cycle[0] : *(current + 1);
        for (auto& c : music.chords)
            c.needsVoicing = c.keptName.isEmpty();
        said.add ("Changed the voicings to " + voicingText (music.voicing) + ".");
        changedSomething = true;
    }

    if (hasAnyWord (prompt, { "higher", "up an octave", "octave up", "brighter register" }))
    {
        // The register shift stays within two octaves either way.
        music.registerShift = std::min (24, music.registerShift + 12);
        for (auto& c : music.chords)
            c.needsVoicing = c.keptName.isEmpty();
        said.add ("Moved up an octave.");
        changedSomething = true;
    }
    else if (hasAnyWord (prompt, { "lower", "down an octave", "octave down", "deeper" }))
    {
        music.registerShift = std::max (-24, music.registerShift - 12);
        for (auto& c : music.chords)
            c.needsVoicing = c.keptName.isEmpty();
        said.add ("Moved down an octave.");
        changedSomething = true;
    }

    if (hasAnyWord (prompt, { "root position" }))
    {
        setInversions (music, false);
        said.add ("Put every chord in root position.");
        changedSomething = true;
    }
    else if (hasAnyWord (prompt, { "inversion", "inversions", "invert", "smoother", "smooth", "voice leading", "voice-leading", "bass line", "bassline" }))
    {
        setInversions (music, true);
        said.add ("Chose inversions for a stepwise bass line.");
        changedSomething = true;
    }

    // Length and order.
    const auto countNamed = countBeforeChords (prompt);
    int target = (int) music.chords.size();
    const bool mentionsChords = hasAnyWord (prompt, { "chord", "chords" });
    // "More chords" with no count adds 4, and longer, extend or add use the named count or 1.
    // "Fewer chords" removes 2 by default, shorter or remove remove the count or 1, and a bare
    // count ("8 chords") sets the length.
    if (hasAnyWord (prompt, { "more chords", "longer", "extend" }) || (mentionsChords && hasAnyWord (prompt, { "add" })))
        target += hasAnyWord (prompt, { "more chords" }) && ! countNamed ? 4 : countNamed.value_or (1);
    else if (hasAnyWord (prompt, { "fewer chords", "shorter" }) || (mentionsChords && hasAnyWord (prompt, { "remove", "drop" })))
        target -= countNamed.value_or (hasAnyWord (prompt, { "fewer chords" }) ? 2 : 1);
    else if (countNamed)
        target = *countNamed;
    target = juce::jlimit (1, maxChords, target);
    if (target > (int) music.chords.size())
    {
        const auto from = music.chords.size();
        // Existing chords are kept; only the new ones are coloured and varied.
        writeProgression (music, target, false);
        applyStyleColours (music, from);
        varyRepeats (music, from);
        said.add ("Added " + juce::String (target - (int) from) + " chord" + (target - (int) from == 1 ? "" : "s") + ".");
        changedSomething = true;
    }
    else if (target < (int) music.chords.size())
    {
        // Truncation keeps the start of the bank.
        said.add ("Kept the first " + juce::String (target) + " chord" + (target == 1 ? "" : "s") + ".");
        music.chords.resize ((size_t) target);
        changedSomething = true;
    }

    if (hasAnyWord (prompt, { "reverse", "reversed", "backwards" }))
    {
        std::reverse (music.chords.begin(), music.chords.end());
        // Reversal revoices every chord, because each voicing follows its predecessor.
        for (auto& c : music.chords)
            c.needsVoicing = c.keptName.isEmpty();
        said.add ("Reversed the order.");
        changedSomething = true;
    }

    if (hasAnyWord (prompt, { "new progression", "different progression", "different chords", "new chords", "another progression",
                              "reharmonize", "reharmonise", "reharmonization", "variation", "something else", "regenerate" }))
    {
        // A new progression keeps the chord count, key and style.
        const auto count = (int) music.chords.size();
        music.chords.clear();
        writeProgression (music, count, true);
        applyStyleColours (music, 0);
        varyRepeats (music, 0);
        said.add ("Wrote a new " + juce::String (style.name) + " progression in " + music.key.name() + ".");
        changedSomething = true;
    }

    if (! changedSomething)
        said.add (reharmonise (music));

    const auto written = render (music);
    // The reply collects every change made, then lists the rendered names.
    return said.joinIntoString (" ") + " Now: " + joinNames (written) + ".";
}
} // namespace tolvo::standin
