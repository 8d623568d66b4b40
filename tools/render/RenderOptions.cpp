/*
 * Turns the render tool's command-line words into a RenderOptions value and supplies the matching
 * usage text. parseRenderOptions reads the arguments once, left to right. Options that take a
 * value pull the following word through a local lambda, and numeric values go through parseNumber
 * and then a range check. The first failure fills the error text and returns an empty optional.
 * Repeating a single-value option overwrites the earlier value, while --set entries pile up in the
 * order given.
 */
#include "RenderOptions.h"

namespace hl72render
{
namespace
{
// Rejects any word with a character outside digits, signs, dot and exponent letters before
// converting it, then also rejects an infinite or NaN result, such as an oversized exponent may
// produce.
bool parseNumber(const juce::String& text, double& value)
{
    const auto t = text.trim();
    if (t.isEmpty() || !t.containsOnly("0123456789.-+eE"))
        return false;
    value = t.getDoubleValue();
    return std::isfinite(value);
}
} // namespace

juce::String renderUsage()
{
    return "usage: hushlock72-render [options] [input.wav]\n"
           "Runs Hushlock 72 over a WAV file (or a built-in demo phrase) and writes a 24-bit stereo WAV.\n"
           "  -o, --out FILE        output file (default hushlock72-render.wav)\n"
           "  --preset NAME|INDEX   start from a factory preset (e.g. --preset \"Deep Freeze\" or --preset 7)\n"
           "  --case FILE           start from a case file (.hl72case)\n"
           "  --save-case FILE      save the final settings as a case file (extension forced to .hl72case)\n"
           "  --set ID=VALUE        set a parameter in its own units, e.g. --set freeze=80 --set adv_mode=3\n"
           "                        (choices take an index or a label, switches on/off or 1/0); repeatable\n"
           "  --block N             block size handed to the plug-in (1..65536, default 512)\n"
           "  --rate HZ             sample rate of the demo phrase (8000..384000, default 48000)\n"
           "  --bpm BPM             host tempo (default: the host gives no tempo)\n"
           "  --time-sig N/D        host time signature (default 4/4)\n"
           "  --stopped             the host transport is stopped (default: playing)\n"
           "  --tail SECONDS        render this much silence after the input (0..600, default 0)\n"
           "  --progress, --quiet   always or never draw the progress bar (default: on long files in a terminal)\n"
           "  -h, --help            this text\n";
}

std::optional<RenderOptions> parseRenderOptions(const juce::StringArray& args, juce::String& error)
{
    RenderOptions o;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Captures i by reference, so taking the value advances the outer loop past it: for "-o
        // out.wav" at i=0, i becomes 1 and the loop continues at 2, so the file name is never read
        // as an option.
        auto next = [&](juce::String& value) -> bool
        {
            if (i + 1 >= args.size())
            {
                error = "option " + arg + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };

        juce::String value;
        double number = 0.0;
        // Only sets the flag; parsing carries on, so a bad option later on the line still produces
        // an error.
        if (arg == "-h" || arg == "--help")
            o.showHelp = true;
        else if (arg == "-o" || arg == "--out")
        {
            if (!next(value))
                return std::nullopt;
            o.outputPath = value;
        }
        else if (arg == "--preset" || arg == "--case" || arg == "--save-case")
        {
            if (!next(value))
                return std::nullopt;
            if (value.trim().isEmpty())
            {
                error = "option " + arg + " needs a non-empty value";
                return std::nullopt;
            }
            (arg == "--preset" ? o.preset : arg == "--case" ? o.caseFile : o.saveCasePath) = value;
            // Checked after every assignment, so "--case a --preset b" and "--preset b --case a"
            // fail alike.
            if (o.preset.isNotEmpty() && o.caseFile.isNotEmpty())
            {
                error = "--preset and --case cannot be combined";
                return std::nullopt;
            }
        }
        else if (arg == "--set")
        {
            if (!next(value))
                return std::nullopt;
            // The ID before the first '=' must be non-blank, but the value may be empty; "mix=a=b"
            // splits into ID "mix" and value "a=b".
            if (!value.containsChar('=') || value.upToFirstOccurrenceOf("=", false, false).trim().isEmpty())
            {
                error = "--set takes ID=VALUE, got '" + value + "'";
                return std::nullopt;
            }
            o.parameters.emplace_back(value.upToFirstOccurrenceOf("=", false, false).trim(),
                                      value.fromFirstOccurrenceOf("=", false, false).trim());
        }
        else if (arg == "--block")
        {
            if (!next(value))
                return std::nullopt;
            // The floor test turns away "512.5", while "5e2" passes as 500.
            if (!parseNumber(value, number) || number != std::floor(number) || number < 1 || number > 65536)
            {
                error = "--block must be a whole number from 1 to 65536, got '" + value + "'";
                return std::nullopt;
            }
            o.blockSize = static_cast<int>(number);
        }
        else if (arg == "--rate")
        {
            if (!next(value))
                return std::nullopt;
            // Unlike the block size, the rate need not be whole, so 44100.5 is accepted.
            if (!parseNumber(value, number) || number < 8000 || number > 384000)
            {
                error = "--rate must be from 8000 to 384000 Hz, got '" + value + "'";
                return std::nullopt;
            }
            o.demoSampleRate = number;
        }
        else if (arg == "--bpm")
        {
            if (!next(value))
                return std::nullopt;
            if (!parseNumber(value, number) || number <= 0 || number > 999)
            {
                error = "--bpm must be above 0 and at most 999, got '" + value + "'";
                return std::nullopt;
            }
            // bpm stays unset unless this option appears, which means the host reports no tempo.
            o.bpm = number;
        }
        else if (arg == "--time-sig")
        {
            if (!next(value))
                return std::nullopt;
            const auto num = value.upToFirstOccurrenceOf("/", false, false);
            const auto den = value.fromFirstOccurrenceOf("/", false, false);
            double n = 0, d = 0;
            // Both halves must pass parseNumber, so "3/4/5" fails because its denominator text
            // "4/5" contains a slash outside the allowed characters.
            if (!value.containsChar('/') || !parseNumber(num, n) || !parseNumber(den, d) || n != std::floor(n)
                || d != std::floor(d) || n < 1 || n > 64 || d < 1 || d > 64)
            {
                error = "--time-sig takes N/D with whole numbers from 1 to 64, got '" + value + "'";
                return std::nullopt;
            }
            o.timeSigNumerator = static_cast<int>(n);
            o.timeSigDenominator = static_cast<int>(d);
        }
        else if (arg == "--stopped")
            o.playing = false;
        else if (arg == "--playing")
            o.playing = true;
        else if (arg == "--tail")
        {
            if (!next(value))
                return std::nullopt;
            if (!parseNumber(value, number) || number < 0 || number > 600)
            {
                error = "--tail must be from 0 to 600 seconds, got '" + value + "'";
                return std::nullopt;
            }
            o.tailSeconds = number;
        }
        else if (arg == "--progress")
            o.progress = RenderOptions::Progress::always;
        else if (arg == "--quiet")
            o.progress = RenderOptions::Progress::never;
        else if (arg.startsWith("-") && arg != "-")
        {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        else if (o.inputPath.isNotEmpty())
        {
            error = "only one input file can be given";
            return std::nullopt;
        }
        else
            o.inputPath = arg;
    }
    // Returned even when help was requested, so the caller decides whether to print usage instead
    // of rendering.
    return o;
}
} // namespace hl72render
