/*
 * Implements the pitch, key and chord arithmetic and the text readers declared in the header. A
 * pitch is a letter plus a pitch class, and its accidental is never stored: it is always derived
 * as the signed distance from the letter's natural note. Keys build their degrees from the mode
 * tables, and respelled and fromPitchClass choose among letters for one pitch class by counting
 * those derived accidentals. findKeyInText and findModeInText share one tokeniser and return the
 * first token that matches. parseChordName reads names through readNote and the quality table, and
 * identifyChord goes the other way, from notes back to a root and a quality.
 */
#include "MusicTheory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tolvo::standin
{
namespace
{
    // Indexed by letter 0..6. accidentalOf measures every accidental against these, so the order
    // must match letterNames.
    constexpr std::array<int, 7> naturals { 0, 2, 4, 5, 7, 9, 11 };
    constexpr const char* letterNames = "CDEFGAB";

    // Unlike %, this gives 0..m-1 for negative values too: mod (-1, 7) is 6, so letter arithmetic
    // wraps below C.
    int mod (int value, int m) noexcept { return ((value % m) + m) % m; }

    // Signed semitones from the letter's natural note. Letter D (1) with pitch class 3 gives +1,
    // one sharp; letter E with pitch class 3 gives -1, one flat.
    int accidentalOf (SpelledPitch p) noexcept { return pitchDistance (naturals[(size_t) mod (p.letter, 7)], p.pitchClass); }

    // A case-insensitive whole-word match that accepts both short and long spellings; callers
    // decide when a short one counts.
    std::optional<Mode> modeFromWord (const juce::String& word)
    {
        // clang-format off
        static const std::pair<const char*, Mode> words[] = {
            { "major", Mode::major },       { "maj", Mode::major },         { "ionian", Mode::major },
            { "minor", Mode::minor },       { "min", Mode::minor },         { "aeolian", Mode::minor },
            { "dorian", Mode::dorian },     { "phrygian", Mode::phrygian }, { "lydian", Mode::lydian },
            { "mixolydian", Mode::mixolydian }, { "locrian", Mode::locrian },
        };
        // clang-format on
        for (const auto& [text, mode] : words)
            if (word.equalsIgnoreCase (text))
                return mode;
        return std::nullopt;
    }

    /** Reads a note letter with accidentals at the start of a token: returns
        the spelled pitch and how many characters it used. */
    std::optional<std::pair<SpelledPitch, int>> readNote (const juce::String& token)
    {
        if (token.isEmpty())
            return std::nullopt;
        const auto first = juce::CharacterFunctions::toUpperCase (token[0]);
        // strchr also finds the string's terminator, so the first == 0 test is what keeps a NUL
        // character from reading as an eighth letter.
        const auto* found = std::strchr (letterNames, (int) first);
        if (first == 0 || found == nullptr)
            return std::nullopt;
        SpelledPitch p;
        p.letter = (int) (found - letterNames);
        p.pitchClass = naturals[(size_t) p.letter];
        // Every following '#' or 'b' is consumed and shifts the pitch class by one, so "Bbb" reads
        // as letter B with pitch class 9.
        int used = 1;
        while (used < token.length() && (token[used] == '#' || token[used] == 'b'))
        {
            // "Bbm" reads as B flat minor, but a "b" that starts a word ("Cb" is fine, "Cblues" is not) stays.
            p.pitchClass = mod (p.pitchClass + (token[used] == '#' ? 1 : -1), 12);
            ++used;
        }
        return std::make_pair (p, used);
    }
} // namespace

//==============================================================================
const std::array<int, 7>& scaleOf (Mode mode) noexcept
{
    // Rows follow the enum's order, so a Mode value indexes its scale directly. A new mode needs a
    // row here and a name in modeName.
    static const std::array<int, 7> scales[] = {
        { 0, 2, 4, 5, 7, 9, 11 }, // major
        { 0, 2, 3, 5, 7, 8, 10 }, // minor
        { 0, 2, 3, 5, 7, 9, 10 }, // dorian
        { 0, 1, 3, 5, 7, 8, 10 }, // phrygian
        { 0, 2, 4, 6, 7, 9, 11 }, // lydian
        { 0, 2, 4, 5, 7, 9, 10 }, // mixolydian
        { 0, 1, 3, 5, 6, 8, 10 }, // locrian
        { 0, 2, 3, 5, 7, 8, 11 }, // harmonic minor
    };
    return scales[(size_t) mode];
}

bool isMinorFamily (Mode mode) noexcept
{
    // Harmonic minor counts with the minor modes; major, lydian and mixolydian do not.
    return mode == Mode::minor || mode == Mode::dorian || mode == Mode::phrygian || mode == Mode::locrian
           || mode == Mode::harmonicMinor;
}

juce::String modeName (Mode mode)
{
    // Same order as the Mode enum, as in scaleOf.
    static const char* names[] = { "major", "minor", "dorian", "phrygian", "lydian", "mixolydian", "locrian", "harmonic minor" };
    return names[(size_t) mode];
}

int naturalPitchClass (int letter) noexcept { return naturals[(size_t) mod (letter, 7)]; }

int pitchDistance (int from, int to) noexcept
{
    // Folds the distance into -6..5. From 11 to 0 gives +1, from 0 to 11 gives -1, and the tritone
    // from 0 to 6 comes out as -6.
    auto d = mod (to - from, 12);
    return d >= 6 ? d - 12 : d;
}

juce::String spell (SpelledPitch pitch)
{
    const auto letter = mod (pitch.letter, 7);
    const auto acc = accidentalOf ({ letter, pitch.pitchClass });
    // Beyond a double accidental the letter is given up. Letter C with pitch class 3 (three
    // sharps) is written from the sharp table as "D#".
    if (std::abs (acc) > 2)
    {
        static const char* sharps[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        return sharps[mod (pitch.pitchClass, 12)];
    }
    juce::String text = juce::String::charToString ((juce::juce_wchar) letterNames[letter]);
    for (int i = 0; i < std::abs (acc); ++i)
        text << (acc > 0 ? "#" : "b");
    return text;
}

//==============================================================================
SpelledPitch Key::degree (int d) const noexcept
{
    const auto& scale = scaleOf (mode);
    // The letter steps by d while the pitch class follows the mode's table. In D minor (letter 1,
    // pitch class 2), degree 2 is letter 3 with pitch class 5, which is F.
    return { mod (tonic.letter + d, 7), mod (tonic.pitchClass + scale[(size_t) mod (d, 7)], 12) };
}

juce::String Key::name() const { return spell (tonic) + " " + modeName (mode); }

Key Key::respelled() const
{
    // Scores a key as (worst accidental, total accidentals); the pair compares worst first, then
    // total.
    auto accidentals = [] (const Key& k) {
        int total = 0, worst = 0;
        for (int d = 0; d < 7; ++d)
        {
            const auto a = std::abs (accidentalOf (k.degree (d)));
            total += a;
            worst = std::max (worst, a);
        }
        return std::make_pair (worst, total);
    };

    const auto mine = accidentals (*this);
    // A key whose degrees all use at most one sharp or flat is kept as written.
    if (mine.first < 2)
        return *this;

    auto best = *this;
    auto bestScore = mine;
    // Only the neighbouring letters can spell the same tonic within one accidental. D# major has a
    // double sharp among its degrees, so C (three sharps, skipped) and E (one flat) are tried, and
    // the result is Eb major.
    for (int step : { -1, 1 })
    {
        Key other { { mod (tonic.letter + step, 7), tonic.pitchClass }, mode };
        if (std::abs (accidentalOf (other.tonic)) > 1)
            continue;
        const auto score = accidentals (other);
        if (score < bestScore)
        {
            best = other;
            bestScore = score;
        }
    }
    return best;
}

Key Key::fromPitchClass (int pitchClass, Mode mode)
{
    pitchClass = mod (pitchClass, 12);
    // Pick whichever of the (up to) two spellings gives the scale fewer accidentals.
    std::optional<Key> best;
    int bestTotal = 1000;
    // Each letter whose tonic needs at most one accidental is scored. Double accidentals in the
    // scale weigh ten times a single one, and on a tie the lower letter stays. For pitch class 10
    // in major, A# major scores 64 and Bb major 2, so Bb wins.
    for (int letter = 0; letter < 7; ++letter)
    {
        Key k { { letter, pitchClass }, mode };
        if (std::abs (accidentalOf (k.tonic)) > 1)
            continue;
        int total = 0;
        for (int d = 0; d < 7; ++d)
            total += std::abs (accidentalOf (k.degree (d))) * (std::abs (accidentalOf (k.degree (d))) > 1 ? 10 : 1);
        if (total < bestTotal)
        {
            best = k;
            bestTotal = total;
        }
    }
    return best.value_or (Key { { 0, 0 }, mode });
}

//==============================================================================
namespace
{
    juce::StringArray tokenise (const juce::String& text)
    {
        // The two escaped UTF-8 sequences are rewritten to ASCII '#' and 'b' before splitting, so
        // readNote only ever meets those two accidental characters.
        auto cleaned = text.replace (juce::CharPointer_UTF8 ("\xe2\x99\xaf"), "#").replace (juce::CharPointer_UTF8 ("\xe2\x99\xad"), "b");
        juce::StringArray tokens;
        // Punctuation and quotes split tokens too, so "(Cm)" yields the token Cm. '#', '/' and '-'
        // do not split.
        tokens.addTokens (cleaned, " \t\r\n,.;:!?()[]{}\"'", "");
        tokens.removeEmptyStrings();
        return tokens;
    }

    bool isContextWord (const juce::String& word)
    {
        return word.equalsIgnoreCase ("in") || word.equalsIgnoreCase ("of") || word.equalsIgnoreCase ("to")
               || word.equalsIgnoreCase ("key") || word.equalsIgnoreCase ("into");
    }
} // namespace

std::optional<Key> findKeyInText (const juce::String& text)
{
    const auto tokens = tokenise (text);
    // Tokens are tried left to right and the first that reads as a key wins. Any later key in the
    // same text is ignored.
    for (int i = 0; i < tokens.size(); ++i)
    {
        const auto& token = tokens[i];
        const auto note = readNote (token);
        if (! note)
            continue;

        auto [pitch, used] = *note;
        const bool upper = juce::CharacterFunctions::isUpperCase (token[0]);
        const bool afterContext = i > 0 && isContextWord (tokens[i - 1]);
        auto rest = token.substring (used);
        auto next = i + 1;

        // An accidental spelled out in the next word ("F sharp minor") is applied and that word
        // consumed. used becomes 2, so the note no longer counts as a bare letter.
        if (rest.isEmpty() && next < tokens.size() && (tokens[next].equalsIgnoreCase ("sharp") || tokens[next].equalsIgnoreCase ("flat")))
        {
            pitch.pitchClass = mod (pitch.pitchClass + (tokens[next].equalsIgnoreCase ("sharp") ? 1 : -1), 12);
            ++next;
            used = 2;
        }

        std::optional<Mode> mode;
        // A suffix attached to the note must be "m" on an upper-case letter, or a mode word whose
        // note is upper-case or which is longer than three letters. Anything else ("Dm9", "amin")
        // skips the token.
        if (rest.isNotEmpty())
        {
            // A suffix inside the token: "Cm", "F#min", "Ebmajor". Chord symbols such as "Dm9" are not keys.
            if (rest == "m" && upper)
                mode = Mode::minor;
            else if (auto m = modeFromWord (rest); m && (upper || rest.length() > 3))
                mode = m;
            else
                continue;
        }
        else
        {
            // With nothing attached, the next word may supply the mode, and "harmonic minor" is
            // read across two words.
            if (next < tokens.size())
            {
                if (tokens[next].equalsIgnoreCase ("harmonic") && next + 1 < tokens.size() && tokens[next + 1].equalsIgnoreCase ("minor"))
                    mode = Mode::harmonicMinor;
                else
                    mode = modeFromWord (tokens[next]);
            }

            // With no mode word, a capital note such as "F#", or a bare letter after
            // in/of/to/key/into, becomes major. A bare capital A is taken only after such a word,
            // because it is so often the article.
            const bool bareLetter = used == 1;
            if (! mode)
            {
                // A bare note without a mode word: only when the prompt plainly names a key with it.
                if (! (upper && (afterContext || ! bareLetter)))
                    continue;
                if (bareLetter && token[0] == 'A' && ! afterContext)
                    continue;
                mode = Mode::major;
            }
            else if (! upper && ! afterContext && token[0] == 'a')
            {
                continue; // "a minor change" is an article, "in a minor" is a key
            }
            else if (! upper && token.length() > 1)
            {
                continue; // "eb" or "bb" lower-case: too easily a word
            }
        }

        // The spelling read from the text may be awkward, such as "D# major", so it is respelled
        // before it is returned.
        return Key { pitch, *mode }.respelled();
    }
    return std::nullopt;
}

std::optional<Mode> findModeInText (const juce::String& text)
{
    const auto tokens = tokenise (text);
    for (int i = 0; i < tokens.size(); ++i)
    {
        const auto& t = tokens[i];
        // "harmonic minor" is checked first so that it is not returned as plain minor. Only words
        // longer than three letters count, so a lone "maj" or "min" is not taken as a mode.
        if (t.equalsIgnoreCase ("harmonic") && i + 1 < tokens.size() && tokens[i + 1].equalsIgnoreCase ("minor"))
            return Mode::harmonicMinor;
        if (t.length() > 3)
            if (auto m = modeFromWord (t))
                return m;
    }
    return std::nullopt;
}

//==============================================================================
const std::vector<Quality>& allQualities()
{
    // Extensions are written above the octave, with 14 for the ninth. Reduced modulo 12, as
    // identifyChord does, add9's pitch classes are 0, 2, 4 and 7.
    static const std::vector<Quality> qualities = {
        { "", { 0, 4, 7 } },
        { "m", { 0, 3, 7 } },
        { "dim", { 0, 3, 6 } },
        { "aug", { 0, 4, 8 } },
        { "sus2", { 0, 2, 7 } },
        { "sus4", { 0, 5, 7 } },
        { "5", { 0, 7 } },
        { "6", { 0, 4, 7, 9 } },
        { "m6", { 0, 3, 7, 9 } },
        { "add9", { 0, 4, 7, 14 } },
        { "madd9", { 0, 3, 7, 14 } },
        { "6/9", { 0, 4, 7, 9, 14 } },
        { "maj7", { 0, 4, 7, 11 } },
        { "m7", { 0, 3, 7, 10 } },
        { "7", { 0, 4, 7, 10 } },
        { "m7b5", { 0, 3, 6, 10 } },
        { "dim7", { 0, 3, 6, 9 } },
        { "mMaj7", { 0, 3, 7, 11 } },
        { "maj7#5", { 0, 4, 8, 11 } },
        { "7sus4", { 0, 5, 7, 10 } },
        { "maj9", { 0, 4, 7, 11, 14 } },
        { "m9", { 0, 3, 7, 10, 14 } },
        { "9", { 0, 4, 7, 10, 14 } },
        { "7b9", { 0, 4, 7, 10, 13 } },
        { "7#9", { 0, 4, 7, 10, 15 } },
        { "9sus4", { 0, 5, 7, 10, 14 } },
        { "maj7#11", { 0, 4, 7, 11, 18 } },
        { "maj9#11", { 0, 4, 7, 11, 14, 18 } },
        { "m11", { 0, 3, 7, 10, 14, 17 } },
        { "13", { 0, 4, 7, 10, 14, 21 } },
        { "maj13", { 0, 4, 7, 11, 14, 21 } },
        { "m13", { 0, 3, 7, 10, 14, 21 } },
        { "7b13", { 0, 4, 7, 10, 20 } },
    };
    return qualities;
}

const Quality* findQuality (const juce::String& symbol)
{
    // An exact, case-sensitive match comes first, so "m" is minor, while "M" reaches the major
    // triad only through the alias table. An alias is resolved by looking up its real symbol once
    // more.
    for (const auto& q : allQualities())
        if (symbol == q.symbol)
            return &q;

    // Common alternative spellings.
    // clang-format off
    static const std::pair<const char*, const char*> aliases[] = {
        { "M", "" },        { "maj", "" },       { "min", "m" },     { "-", "m" },        { "M7", "maj7" },
        { "Maj7", "maj7" }, { "min7", "m7" },    { "-7", "m7" },     { "dom7", "7" },     { "o", "dim" },
        { "o7", "dim7" },   { "ø", "m7b5" },     { "ø7", "m7b5" },  { "m7-5", "m7b5" },  { "+", "aug" },
        { "sus", "sus4" },  { "M9", "maj9" },    { "min9", "m9" },   { "Maj9", "maj9" },  { "mmaj7", "mMaj7" },
        { "add2", "add9" }, { "69", "6/9" },     { "min11", "m11" }, { "mM7", "mMaj7" },
    };
    // clang-format on
    for (const auto& [alias, real] : aliases)
        if (symbol == juce::CharPointer_UTF8 (alias))
            return findQuality (real);
    return nullptr;
}

std::optional<ParsedChordName> parseChordName (const juce::String& name)
{
    const auto text = name.trim();
    // A name must start with an upper-case letter after trimming, so lower-case words never read
    // as chords.
    if (text.isEmpty() || ! juce::CharacterFunctions::isUpperCase (text[0]))
        return std::nullopt;

    auto body = text;
    std::optional<SpelledPitch> bass;
    // The last slash starts a bass note unless it belongs to a "6/9" quality. "C6/9" stays whole,
    // while "C6/9/E" splits at its second slash into the body C6/9 and the bass E.
    if (const auto slash = text.lastIndexOfChar ('/'); slash > 0 && ! text.substring (slash - 1).startsWith ("6/9"))
    {
        const auto bassText = text.substring (slash + 1);
        const auto note = readNote (bassText);
        // The bass must be a complete note name, so "C/E7" is rejected rather than read with part
        // of a bass.
        if (! note || note->second != bassText.length())
            return std::nullopt;
        bass = note->first;
        body = text.substring (0, slash);
    }

    const auto root = readNote (body);
    if (! root)
        return std::nullopt;
    // Whatever follows the root is the quality. An empty rest matches the plain major triad, whose
    // symbol is empty.
    const auto* quality = findQuality (body.substring (root->second));
    if (quality == nullptr)
        return std::nullopt;
    return ParsedChordName { root->first, quality, bass };
}

std::optional<std::pair<int, const Quality*>> identifyChord (const std::vector<int>& notes)
{
    if (notes.empty())
        return std::nullopt;

    auto sorted = notes;
    std::sort (sorted.begin(), sorted.end());
    // Octaves and doubled notes collapse into one set of pitch classes. That set must equal a
    // quality's set exactly, with no extra or missing notes.
    std::array<bool, 12> present {};
    for (auto n : sorted)
        present[(size_t) mod (n, 12)] = true;

    const auto lowest = mod (sorted.front(), 12);
    std::optional<std::pair<int, const Quality*>> found;
    // Candidate roots are tried upward from the lowest note's pitch class, so inversions still
    // find their root and an ambiguous set favours the bass. A C E G with A lowest is named Am7
    // before C6 is reached, while E G C with E lowest finds no E chord and is named C.
    for (int step = 0; step < 12; ++step)
    {
        const auto root = mod (lowest + step, 12);
        if (! present[(size_t) root])
            continue;
        for (const auto& q : allQualities())
        {
            std::array<bool, 12> pcs {};
            for (auto i : q.intervals)
                pcs[(size_t) mod (root + i, 12)] = true;
            if (pcs == present)
                return std::make_pair (root, &q);
        }
    }
    return found;
}
} // namespace tolvo::standin
