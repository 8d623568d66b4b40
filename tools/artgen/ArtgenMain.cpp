// hl72_artgen: draws the panel's pictures with the plug-in's own drawing code and writes them as PNG
// files, for the build to compile in as resources.
//
//   hl72_artgen <output folder> [<DejaVuSans.ttf> <DejaVuSans-Bold.ttf> <DejaVuSerif-Bold.ttf>]

#include "ArtgenFonts.h"
#include "DrawerSheetArt.h"
#include "KnobArt.h"
#include "MainPanelArt.h"

#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
// Answers false after reporting the path on stderr if the stream cannot open or the PNG encoder
// fails, so main can stop at the first failure.
bool writePng(const juce::Image& image, const juce::File& file)
{
    // A juce::FileOutputStream on an existing file writes from its end, so the old file is removed
    // first; otherwise a rerun would append a second PNG to the old bytes.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream(image, out))
    {
        std::cerr << "hl72_artgen: cannot write " << file.getFullPathName() << "\n";
        return false;
    }
    out.flush();
    return true;
}
} // namespace

int main(int argc, char* argv[])
{
    // Two command lines are accepted: the folder alone (argc 2), or the folder plus all three font
    // files (argc 5). Anything else exits with 2.
    if (argc != 2 && argc != 5)
    {
        std::cerr << "usage: hl72_artgen <output folder> [<sans.ttf> <sans-bold.ttf> <serif-bold.ttf>]\n";
        return 2;
    }

    // getChildFile resolves a relative argument against the working directory and takes an
    // absolute one as it stands.
    const juce::File outDir = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    if (!outDir.createDirectory())
    {
        std::cerr << "hl72_artgen: cannot create " << outDir.getFullPathName() << "\n";
        return 1;
    }

    if (argc == 5)
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        if (!loadArtgenFonts(cwd.getChildFile(argv[2]), cwd.getChildFile(argv[3]), cwd.getChildFile(argv[4])))
        {
            std::cerr << "hl72_artgen: cannot read the font files\n";
            return 1;
        }
    }

    // The && chain stops at the first failed write, so the pictures after it are not written and
    // the exit code is 1.
    const bool ok = writePng(drawKnobImage(), outDir.getChildFile("knob.png")) &&
                    writePng(drawCapImage(), outDir.getChildFile("cap.png")) &&
                    writePng(mainart::draw(), outDir.getChildFile("nano_main.png")) &&
                    writePng(sheetart::draw(), outDir.getChildFile("nano_advanced_sheet.png"));
    return ok ? 0 : 1;
}
