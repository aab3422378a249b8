// The whole program as a musician meets it: a real window on an X display (run under
// xvfb-run), the JACK dummy driver as the audio device, an empty home folder, and the refresh
// tool scanning the project's own test plug-ins. The test drives the program with the mouse
// as a person would and checks each step by what the window shows and what Harvo plays at its
// outputs (a JACK client of the test records them). Screenshots of each view go to the folder
// named by $HARVO_JOURNEY_SHOTS when it is set (the README's pictures are made this way).
#include "RealWindow.h"

#include "support/JackListener.h"
#include "support/JackServer.h"

#include <jack/jack.h>

#include <atomic>
#include <functional>

namespace
{

using namespace harvo::test::realuse;
using vesk::test::Listener;

// The sequence workspace's step grid: 16 cells, 54 px wide and 60 px apart, from x 112; a ring
// inside the selected cell, the accent over the whole cell once the step is on.
int stepCellX(int step)
{
    return 112 + 60 * step;
}
constexpr int stepCellY = 536;
constexpr int stepProbeY = 556;
// The transport strip's PLAY/STOP button.
const juce::Point<int> transportButton{127, 25};
// The middle of the rail, and the height of its "test" band in a window of the given height.
constexpr int railX = 39;
int testNoteBand(int height)
{
    return height - 74 - 62 + 30;
}

// The steps the journey enters on track 1 (counted from 0), and the gaps in sixteenths between
// the notes they play round the 16-step loop: 3, 3, 4, 6.
constexpr std::array<int, 4> enteredSteps{0, 3, 6, 10};
// At 120 BPM a sixteenth lasts 44100 * 60 / 120 / 4 frames.
constexpr double framesPerStep = 44100.0 * 60.0 / 120.0 / 4.0;

// The gaps between consecutive onsets, in frames.
std::vector<double> gapsBetween(const std::vector<jack_nframes_t>& onsets)
{
    std::vector<double> gaps;
    for (std::size_t i = 1; i < onsets.size(); ++i)
        gaps.push_back(static_cast<double>(onsets[i] - onsets[i - 1]));
    return gaps;
}

// Whether the gaps are the entered steps' gaps round the loop, starting at any of them: what the
// onsets' times say of the tempo and the steps' places, free of where playing started in absolute
// time. A gap may come out up to `early` frames short or `late` frames long: each cycle the
// program misses on a loaded machine delays all it plays afterwards by one period, so gaps grow
// by whole periods and never shrink by more than a rounding. Both stay well below the sixteenth
// (5512 frames) that tells one step's place from the next.
bool gapsFollowTheSteps(const std::vector<double>& gaps, double early, double late)
{
    std::array<double, enteredSteps.size()> expected{};
    for (std::size_t i = 0; i < enteredSteps.size(); ++i)
    {
        const int next = i + 1 < enteredSteps.size() ? enteredSteps[i + 1] : enteredSteps[0] + 16;
        expected[i] = (next - enteredSteps[i]) * framesPerStep;
    }
    for (std::size_t start = 0; start < expected.size(); ++start)
    {
        bool fits = !gaps.empty();
        for (std::size_t k = 0; k < gaps.size() && fits; ++k)
        {
            const double off = gaps[k] - expected[(start + k) % expected.size()];
            fits = off >= -early && off <= late;
        }
        if (fits)
            return true;
    }
    return false;
}

juce::String describe(const std::vector<double>& gaps)
{
    juce::StringArray text;
    for (const double gap : gaps)
        text.add(juce::String(gap / 44.1, 1) + " ms");
    return "gaps between onsets: " + text.joinIntoString(", ");
}

class JourneyTest : public RealWindowTest
{
protected:
    // Saves what the window shows now under `name` in $HARVO_JOURNEY_SHOTS, when it is set.
    void shoot(Window window, const char* name)
    {
        const char* folder = std::getenv("HARVO_JOURNEY_SHOTS");
        if (folder == nullptr)
            return;
        // The pointer rests on the rail's empty stretch, where nothing shows a tooltip.
        XWarpPointer(display, None, window, 0, 0, 0, 0, 39, 470);
        XFlush(display);
        std::this_thread::sleep_for(300ms);
        const auto image = grab(window);
        auto file = juce::File(juce::String(folder)).getChildFile(name);
        file.deleteFile();
        juce::FileOutputStream stream(file);
        juce::PNGImageFormat().writeImageToStream(image, stream);
    }

    std::vector<std::string> environment() const
    {
        // The refresh tool scans the project's own test plug-ins instead of the system's.
        const auto folderOf = [](const char* binary)
        {
            return juce::File(juce::String(binary))
                .getParentDirectory()
                .getParentDirectory()
                .getParentDirectory()
                .getParentDirectory()
                .getFullPathName()
                .toStdString();
        };
        // The journey drives the framework's own chooser, which the program uses where no desktop
        // chooser is installed: its PATH holds nothing but "which", with which the framework looks
        // for zenity and kdialog (the desktop test drives those), whatever this machine has.
        const auto tools = home.getChildFile("tools");
        tools.createDirectory();
        juce::File("/usr/bin/which").createSymbolicLink(tools.getChildFile("which"), true);
        return {"VESK_VST3_PATH=" + folderOf(HARVO_TEST_SYNTH_BINARY) + ":" +
                    folderOf(HARVO_TEST_EFFECT_BINARY),
                "PATH=" + tools.getFullPathName().toStdString()};
    }

    static bool sanitizerQuiet(const juce::String& output)
    {
        return !output.contains("AddressSanitizer") && !output.contains("LeakSanitizer") &&
               !output.contains("runtime error:");
    }

    // A dialog of the program's own (the framework's file chooser: there is no desktop one
    // under Xvfb) once it is up and painted.
    std::optional<Window> waitForDialog(const char* title, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        do
        {
            for (auto window : windowsNamed(title))
                if (attributesOf(window).width > 200)
                {
                    std::this_thread::sleep_for(500ms);
                    return window;
                }
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        return std::nullopt;
    }

    // Whether the window's pixel at `at` has the colour, within a small tolerance per channel.
    bool pixelIs(Window window, juce::Point<int> at, juce::Colour colour)
    {
        const auto pixel = grab(window).getPixelAt(at.x, at.y);
        return std::abs(pixel.getRed() - colour.getRed()) <= 3 &&
               std::abs(pixel.getGreen() - colour.getGreen()) <= 3 &&
               std::abs(pixel.getBlue() - colour.getBlue()) <= 3;
    }

    static bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!condition() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(100ms);
        return condition();
    }

    // A left-button drag from one point of the window to another, in small moves as a hand
    // makes them.
    void drag(Window window, juce::Point<int> from, juce::Point<int> to)
    {
        const auto send = [&](int type, juce::Point<int> at, unsigned state)
        {
            XEvent event{};
            event.type = type;
            if (type == MotionNotify)
            {
                event.xmotion.display = display;
                event.xmotion.window = window;
                event.xmotion.root = DefaultRootWindow(display);
                event.xmotion.x = at.x;
                event.xmotion.y = at.y;
                event.xmotion.state = state;
                event.xmotion.same_screen = True;
                event.xmotion.time = CurrentTime;
            }
            else
            {
                event.xbutton.display = display;
                event.xbutton.window = window;
                event.xbutton.root = DefaultRootWindow(display);
                event.xbutton.x = at.x;
                event.xbutton.y = at.y;
                event.xbutton.button = Button1;
                event.xbutton.state = state;
                event.xbutton.same_screen = True;
                event.xbutton.time = CurrentTime;
            }
            const long mask = type == ButtonPress ? ButtonPressMask
                              : type == ButtonRelease
                                  ? ButtonReleaseMask
                                  : (PointerMotionMask | ButtonMotionMask | Button1MotionMask);
            XSendEvent(display, window, True, mask, &event);
            XFlush(display);
            std::this_thread::sleep_for(30ms);
        };
        send(ButtonPress, from, 0);
        constexpr int steps = 15;
        for (int i = 1; i <= steps; ++i)
            send(MotionNotify, from + (to - from) * i / steps, Button1Mask);
        send(ButtonRelease, to, Button1Mask);
    }

    // Types plain letters, digits and dots into the window's focused text box.
    void typeText(Window window, const std::string& text)
    {
        for (const char c : text)
        {
            const bool upper = std::isupper(static_cast<unsigned char>(c)) != 0;
            const KeySym symbol = c == '.' ? XK_period : static_cast<KeySym>(std::tolower(c));
            for (int type : {KeyPress, KeyRelease})
            {
                XEvent event{};
                event.xkey.type = type;
                event.xkey.display = display;
                event.xkey.window = window;
                event.xkey.root = DefaultRootWindow(display);
                event.xkey.keycode = XKeysymToKeycode(display, symbol);
                event.xkey.state = upper ? ShiftMask : 0;
                event.xkey.same_screen = True;
                event.xkey.time = CurrentTime;
                XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
                XFlush(display);
                std::this_thread::sleep_for(30ms);
            }
        }
    }

    // How loud the test note plays now: once the outputs are silent (the last note has ended), a
    // tap on the rail's "test" and the loudest sample of the note it starts.
    float testNotePeak(Window window, Listener& listener)
    {
        waitUntil([&] { return listener.peakOver(200ms) < 0.001f; }, 20s);
        click(window, railX, testNoteBand(680));
        return listener.peakOfNextSound(2s);
    }

    // Whether the grid's cell for `step` is lit as on, or ringed as selected.
    bool stepIsOn(Window window, int step)
    {
        return grab(window).getPixelAt(stepCellX(step) + 8, stepProbeY).getRed() > 0xc0;
    }
    bool stepIsSelected(Window window, int step)
    {
        return grab(window).getPixelAt(stepCellX(step) + 2, stepProbeY).getRed() > 0x90;
    }

    // Enters a step as a hand does: a click selects the cell, a click on the selected cell
    // turns it on. Each click waits until the grid shows the one before.
    bool enterStep(Window window, int step)
    {
        for (int attempt = 0; attempt < 3 && !stepIsOn(window, step); ++attempt)
        {
            if (!stepIsSelected(window, step))
            {
                click(window, stepCellX(step) + 27, stepCellY);
                waitUntil([&] { return stepIsSelected(window, step) || stepIsOn(window, step); }, 10s);
            }
            if (!stepIsOn(window, step))
            {
                click(window, stepCellX(step) + 27, stepCellY);
                waitUntil([&] { return stepIsOn(window, step); }, 10s);
            }
        }
        return stepIsOn(window, step);
    }

    // Plays the sequence until two rounds of the loop were heard (space starts it) and returns
    // the gaps between the notes' onsets; `stop` ends playing, and the outputs fall silent.
    std::vector<double> playTwoRounds(Window window, Listener& listener, float threshold,
                                      const std::function<void()>& stop)
    {
        // A note of the test synth ends within a fifth of a second; the closest entered
        // steps lie three sixteenths (0.375 s) apart.
        listener.listenForOnsets(threshold, static_cast<jack_nframes_t>(0.2 * 44100));
        pressKey(window, XK_space);
        const std::size_t wanted = 2 * enteredSteps.size() + 1;
        waitUntil([&] { return listener.onsets().size() >= wanted; }, 20s);
        const auto onsets = listener.onsets();
        stop();
        waitUntil([&] { return listener.peakOver(500ms) < 0.001f; }, 10s);
        return gapsBetween(
            {onsets.begin(), onsets.begin() + static_cast<std::ptrdiff_t>(std::min(onsets.size(), wanted))});
    }

    // Files a write left behind half-done: the program writes beside the target under a
    // hidden ".tmp-" name (the framework under "_temp") and renames it into place.
    static juce::StringArray halfWrittenFilesIn(const juce::File& folder)
    {
        juce::StringArray found;
        for (const auto& entry :
             juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories))
        {
            const auto name = entry.getFile().getFileName();
            if (name.contains(".tmp-") || name.contains("_temp"))
                found.add(entry.getFile().getFullPathName());
        }
        return found;
    }
};

// The rail's bands: 62 px each from 16 px down; the action bands sit at the bottom.
constexpr int railWidth = 78;
int railBand(int index)
{
    return 16 + index * 62 + 30;
}
constexpr int performBand = 0;
constexpr int sequenceBand = 1;
constexpr int browseBand = 3;
constexpr int setBand = 5;
constexpr int setupBand = 6;

// The set panel's action cards, in a row over the window right of the rail.
int setCardX(int card)
{
    return railWidth + 40 + 113 + card * 238;
}
constexpr int setCardY = 151;
constexpr int newSetCard = 0;

// The perform view: the morph bar's capture buttons and the middle of its track, the selected
// track's chain (the effect's block) and its first knob, the instrument's "Level".
constexpr int morphY = 218;
constexpr int captureAX = 698;
constexpr int captureBX = 1057;
constexpr int morphMiddleX = 878;
const juce::Point<int> effectBlock{295, 325};
// A point of the effect block's label: the accent while the effect plays, quiet when bypassed.
const juce::Point<int> effectLabel{250, 325};
const juce::Colour activeLabel{0xffd77d66u};
// Points of the capture buttons, lit once they hold a snapshot, and of the morph thumb half-way.
const juce::Point<int> captureALight{690, 205};
const juce::Point<int> captureBLight{1040, 205};
const juce::Colour captured{0xff422e2cu};
const juce::Point<int> morphMiddleThumb{868, 205};
const juce::Point<int> levelKnob{164, 453};
const juce::Point<int> gainKnob{164, 599};

// A point of the instrument's mark on track 1's card: the accent while an instrument is loaded,
// the selected card's face once the track is empty.
const juce::Point<int> instrumentMark{199, 101};
const juce::Colour accent{0xfff08a6eu};
const juce::Colour emptyCard{0xff23252bu};
constexpr int saveSetAsCard = 3;

const juce::Colour plate = juce::Colour(railColour).overlaidWith(juce::Colour(0x33f08a6eu));

} // namespace

TEST_F(JourneyTest, FirstStartRefreshLoadPlayAndQuit)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
    vesk::test::JackServer jack("harvo-journey");
    ASSERT_TRUE(jack.started());
    ASSERT_TRUE(jack.waitUntilReady(15s)) << jack.log();
    Listener listener;
    ASSERT_TRUE(listener.isOpen()) << "the JACK dummy server did not come up";

    auto started = startAlone(home, "journey.log", environment());
    ASSERT_TRUE(started != nullptr && started->started());
    Program& program = *started;
    const auto window = waitForWindow("Harvo", 1100, 680, startLimit, program);
    ASSERT_TRUE(window.has_value()) << program.output();

    // 1. First start: no library yet, so the program opens in the setup mode.
    ASSERT_TRUE(waitForPixel(*window, 12, railBand(setupBand) - 22, plate, 20s)) << program.output();
    shoot(*window, "setup-first-start.png");

    // "Run First Refresh" (the library card's first button) scans the test plug-ins; the
    // library is ready once its browser index is written.
    const auto index = userDataFolder().getChildFile("Library").getChildFile("index");
    click(*window, railWidth + 117, 150);
    const auto refreshEnd = std::chrono::steady_clock::now() + 180s;
    while (!index.getChildFile("browser-index.json").existsAsFile() && program.isRunning() &&
           std::chrono::steady_clock::now() < refreshEnd)
        std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(index.getChildFile("browser-index.json").existsAsFile()) << program.output();
    EXPECT_TRUE(index.getChildFile("plugin-index.json").loadFileAsString().contains("Harvo Test Synth"));
    std::this_thread::sleep_for(2s);
    shoot(*window, "setup.png");

    // The plug-in browser holds the test plug-ins.
    click(*window, railX, railBand(browseBand));
    EXPECT_TRUE(waitForPixel(*window, 12, railBand(setupBand) - 22, juce::Colour(railColour), 10s));
    click(*window, 340, 30);
    ASSERT_TRUE(waitForCard(*window, 388, 213, 20s)) << program.output();
    shoot(*window, "plugin-browser.png");

    // 2. A click on the instrument's card (the second, after the effect's) loads it into
    // track 1 and returns to the rack.
    click(*window, 388, 213);
    EXPECT_TRUE(waitForPixel(*window, 12, railBand(performBand) - 22, plate, 60s)) << program.output();

    // The program's outputs play what the instrument makes: silence first, then the test note.
    ASSERT_TRUE(listener.connectToProgram()) << program.output();
    EXPECT_LT(listener.peakOver(1s), 0.001f);
    const float dry = testNotePeak(*window, listener);
    EXPECT_GT(dry, 0.01f) << program.output();

    // The effect's card puts the effect after the instrument; the note still sounds through it.
    click(*window, railX, railBand(browseBand));
    EXPECT_TRUE(waitForPixel(*window, 12, railBand(performBand) - 22, juce::Colour(railColour), 10s));
    click(*window, 340, 30);
    ASSERT_TRUE(waitForCard(*window, 188, 213, 20s)) << program.output();
    click(*window, 188, 213);
    EXPECT_TRUE(waitForPixel(*window, 12, railBand(performBand) - 22, plate, 60s)) << program.output();
    const float wet = testNotePeak(*window, listener);
    EXPECT_GT(wet, 0.01f) << program.output();
    shoot(*window, "perform.png");

    // The effect's gain turned down makes the note quieter; a click on the selected effect's
    // block bypasses it and the note is as loud as without it; a second click brings it back.
    drag(*window, gainKnob, gainKnob + juce::Point<int>(0, 60));
    const float attenuated = testNotePeak(*window, listener);
    EXPECT_LT(attenuated, 0.7f * wet) << wet << " " << attenuated;
    click(*window, effectBlock.x, effectBlock.y);
    EXPECT_TRUE(waitUntil([&] { return !pixelIs(*window, effectLabel, activeLabel); }, 10s));
    EXPECT_NEAR(testNotePeak(*window, listener), wet, 0.1f * wet);
    shoot(*window, "bypassed.png");
    click(*window, effectBlock.x, effectBlock.y);
    EXPECT_TRUE(waitForPixel(*window, effectLabel.x, effectLabel.y, activeLabel, 10s));
    EXPECT_NEAR(testNotePeak(*window, listener), attenuated, 0.1f * attenuated);

    // 3. Capture A, turn the instrument's level down, capture B, and morph half-way: the note
    // sounds between the two.
    click(*window, captureAX, morphY);
    EXPECT_TRUE(waitForPixel(*window, captureALight.x, captureALight.y, captured, 10s));
    drag(*window, levelKnob, levelKnob + juce::Point<int>(0, 150));
    const float quiet = testNotePeak(*window, listener);
    EXPECT_LT(quiet, 0.7f * attenuated) << attenuated << " " << quiet;
    click(*window, captureBX, morphY);
    EXPECT_TRUE(waitForPixel(*window, captureBLight.x, captureBLight.y, captured, 10s));
    click(*window, morphMiddleX, morphY);
    EXPECT_TRUE(waitForPixel(*window, morphMiddleThumb.x, morphMiddleThumb.y, accent, 10s));
    shoot(*window, "morph.png");
    const float between = testNotePeak(*window, listener);
    EXPECT_GT(between, quiet * 1.1f) << attenuated << " " << quiet << " " << between;
    EXPECT_LT(between, attenuated * 0.95f) << attenuated << " " << quiet << " " << between;

    // 4. The sequence workspace shows track 1's steps; four steps entered with the mouse play
    // on space at their places in the loop and at the tempo's pace, and space stops them. The
    // onsets are compared with each other, in the JACK server's frames: a loaded machine may
    // start playing late, but the sequencer places the notes by the frame, and only the cycles
    // the program misses move them, each by a period.
    click(*window, railX, railBand(sequenceBand));
    EXPECT_TRUE(waitForPixel(*window, 12, railBand(sequenceBand) - 22, plate, 10s));
    EXPECT_TRUE(waitUntil([&] { return stepIsSelected(*window, 0); }, 10s)) << program.output();
    for (const int step : enteredSteps)
        EXPECT_TRUE(enterStep(*window, step)) << "step " << step + 1;
    const float threshold = std::max(0.002f, 0.1f * between);
    // A period of 512 frames early, eight late (93 ms).
    const double early = 512;
    const double late = 8 * 512;
    const auto played = playTwoRounds(*window, listener, threshold,
                                      [&]
                                      {
                                          shoot(*window, "sequence.png");
                                          pressKey(*window, XK_space);
                                      });
    EXPECT_EQ(played.size(), 2 * enteredSteps.size()) << describe(played) << program.output();
    EXPECT_TRUE(gapsFollowTheSteps(played, early, late)) << describe(played);

    // 5. "Save set as…" from the set panel: the chooser starts in the sets folder; the name
    // typed there ("Gig") becomes the set's folder, holding both plug-ins.
    const auto sets = home.getChildFile("Music").getChildFile("Harvo Rack").getChildFile("Sets");
    const auto gig = sets.getChildFile("Gig.veskrack");
    click(*window, railX, railBand(setBand));
    std::optional<Window> saveDialog;
    for (int attempt = 0; attempt < 5 && !saveDialog; ++attempt)
    {
        click(*window, setCardX(saveSetAsCard), setCardY);
        saveDialog = waitForDialog("Save set as", 5s);
    }
    ASSERT_TRUE(saveDialog.has_value()) << program.output();
    shoot(*saveDialog, "save-set-as.png");
    {
        const auto size = attributesOf(*saveDialog);
        click(*saveDialog, size.width / 2, size.height - 70);
    }
    std::this_thread::sleep_for(300ms);
    typeText(*saveDialog, "Gig.veskrack");
    shoot(*saveDialog, "save-set-as-typed.png");
    pressKey(*saveDialog, XK_Return);
    const auto saveEnd = std::chrono::steady_clock::now() + 20s;
    while (!gig.getChildFile("project.json").existsAsFile() && std::chrono::steady_clock::now() < saveEnd)
        std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(gig.getChildFile("project.json").existsAsFile()) << program.output();
    const auto saved = gig.getChildFile("project.json").loadFileAsString();
    EXPECT_TRUE(saved.contains("\"Gig\"")) << saved;
    EXPECT_TRUE(saved.contains("\"Harvo Test Synth\"")) << saved;
    EXPECT_TRUE(saved.contains("\"Harvo Test Effect\"")) << saved;

    // The set keeps the morph: half-way, and the instrument's level between its two snapshots.
    {
        const auto project = juce::JSON::parse(saved);
        const auto snapshots = project["snapshots"];
        EXPECT_NEAR(static_cast<double>(snapshots["morph"]), 0.5, 0.05) << saved;
        const auto levelIn = [](const juce::var& snapshot)
        {
            if (const auto* params = snapshot["params"].getArray())
                for (const auto& param : *params)
                    if (param["slot"].toString() == "voice" && param["id"].toString() == "p0")
                        return static_cast<double>(param["value"]);
            return -1.0;
        };
        const double a = levelIn(snapshots["a"]);
        const double b = levelIn(snapshots["b"]);
        const double now = project["tracks"][0]["voice"]["parameters"]["p0"];
        EXPECT_GT(a, b + 0.2) << saved;
        EXPECT_GT(b, 0.0) << saved;
        EXPECT_NEAR(now, (a + b) / 2, 0.05) << saved;
    }

    // "New set" empties the rack: track 1's card loses its instrument mark and the test note
    // is silent. The set panel, over the rack while it is open, hides the mark too.
    const auto markIs = [&](juce::Colour colour) { return pixelIs(*window, instrumentMark, colour); };
    click(*window, railX, railBand(performBand));
    ASSERT_TRUE(waitUntil([&] { return markIs(accent); }, 10s)) << program.output();
    click(*window, railX, railBand(setBand));
    EXPECT_TRUE(waitUntil([&] { return !markIs(accent); }, 10s));
    click(*window, setCardX(newSetCard), setCardY);
    EXPECT_TRUE(waitUntil([&] { return markIs(emptyCard); }, 10s)) << program.output();
    shoot(*window, "new-set.png");
    click(*window, railX, testNoteBand(680));
    EXPECT_LT(listener.peakOver(2s), 0.001f) << program.output();

    // The new set's sequencer is empty too: none of the steps is on.
    click(*window, railX, railBand(sequenceBand));
    EXPECT_TRUE(waitForPixel(*window, 12, railBand(sequenceBand) - 22, plate, 10s));
    // The grid is up once its second cell shows the face of a step that is off.
    EXPECT_TRUE(waitForPixel(*window, stepCellX(1) + 8, stepProbeY, juce::Colour(0xff1f2126u), 10s));
    for (const int step : enteredSteps)
        EXPECT_FALSE(stepIsOn(*window, step)) << "step " << step + 1;
    click(*window, railX, railBand(performBand));
    EXPECT_TRUE(waitUntil([&] { return markIs(emptyCard); }, 10s));

    // "Gig" from the set panel's list brings both plug-ins back: the mark is there again and
    // the test note sounds.
    click(*window, railX, railBand(setBand));
    EXPECT_TRUE(waitUntil([&] { return !markIs(emptyCard); }, 10s));
    shoot(*window, "set-panel-gig.png");
    click(*window, railWidth + 40 + 100, 250 + 24);
    EXPECT_TRUE(waitUntil([&] { return markIs(accent); }, 60s)) << program.output();
    click(*window, railX, railBand(performBand));
    EXPECT_TRUE(waitForPixel(*window, 12, railBand(performBand) - 22, plate, 10s)) << program.output();
    shoot(*window, "gig-loaded.png");
    EXPECT_GT(testNotePeak(*window, listener), 0.01f) << program.output();

    // The steps came back with the set: the sequence workspace shows them on, and they play
    // as before; the transport's STOP button ends them this time.
    click(*window, railX, railBand(sequenceBand));
    EXPECT_TRUE(waitForPixel(*window, 12, railBand(sequenceBand) - 22, plate, 10s));
    for (const int step : enteredSteps)
        EXPECT_TRUE(waitUntil([&] { return stepIsOn(*window, step); }, 10s)) << "step " << step + 1;
    shoot(*window, "gig-sequence.png");
    const auto replayed = playTwoRounds(*window, listener, threshold,
                                        [&] { click(*window, transportButton.x, transportButton.y); });
    EXPECT_EQ(replayed.size(), 2 * enteredSteps.size()) << describe(replayed);
    EXPECT_TRUE(gapsFollowTheSteps(replayed, early, late)) << describe(replayed);

    // 6. The close button quits: exit code 0, no sanitizer report.
    const auto status = closeAndWait(*window, program);
    EXPECT_TRUE(exitedCleanly(status)) << program.output();
    EXPECT_TRUE(sanitizerQuiet(program.output())) << program.output();

    // Nothing is left half-written in the set's folder or the program's own.
    EXPECT_EQ(halfWrittenFilesIn(sets).joinIntoString("\n"), "");
    EXPECT_EQ(halfWrittenFilesIn(userDataFolder()).joinIntoString("\n"), "");
}

// Damaged files at start: a browser index cut off in the middle and a saved set whose
// project.json is cut in half. The program starts, the browser shows its empty state, loading
// the set tells why it failed, and the program keeps working.
TEST_F(JourneyTest, StartsWithADamagedIndexAndReportsAHalfSet)
{
    const auto index = userDataFolder().getChildFile("Library").getChildFile("index");
    ASSERT_TRUE(index.createDirectory());
    ASSERT_TRUE(index.getChildFile("browser-index.json")
                    .replaceWithText("{\"cards\": [{\"title\": \"Bright Keys\", \"vendor\": \"Har"));
    const juce::String project =
        "{\n  \"version\": 1,\n  \"name\": \"Broken\",\n  \"tempo\": 120.0,\n"
        "  \"tracks\": [\n    {\"index\": 0, \"name\": \"Lead\", \"source\": "
        "{\"kind\": \"plugin\", \"pluginId\": \"harvo__harvo-test-synth\"}}\n  ]\n}\n";
    const auto set = home.getChildFile("Music")
                         .getChildFile("Harvo Rack")
                         .getChildFile("Sets")
                         .getChildFile("Broken.veskrack");
    ASSERT_TRUE(set.createDirectory());
    ASSERT_TRUE(set.getChildFile("project.json").replaceWithText(project.substring(0, project.length() / 2)));

    auto started = startAlone(home, "damaged.log", environment());
    ASSERT_TRUE(started != nullptr && started->started());
    Program& program = *started;
    const auto window = waitForWindow("Harvo", 1100, 680, startLimit, program);
    ASSERT_TRUE(window.has_value()) << program.output();

    // The browser shows its empty state: nothing but the window's background where the
    // cards would be, and "No sounds yet" in the middle.
    click(*window, railX, railBand(browseBand));
    EXPECT_TRUE(waitForPixel(*window, 300, 200, juce::Colour(windowColour), 10s)) << program.output();
    EXPECT_TRUE(waitForPixel(*window, 800, 500, juce::Colour(windowColour), 5s));
    shoot(*window, "damaged-browse.png");

    // The set panel lists the half-written set; a click on it tries to load it.
    click(*window, railX, railBand(setBand));
    std::this_thread::sleep_for(2s);
    shoot(*window, "damaged-set.png");
    click(*window, railWidth + 40 + 100, 250 + 24);

    // The failed load is logged and changes nothing; the program goes on: "perform" still
    // switches the mode.
    const auto logEnd = std::chrono::steady_clock::now() + 20s;
    while (!program.output().contains("Vesk Rack load failed: ") && std::chrono::steady_clock::now() < logEnd)
        std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(program.output().contains("Vesk Rack load failed: ")) << program.output();
    EXPECT_TRUE(program.isRunning()) << program.output();
    click(*window, railX, railBand(performBand));
    EXPECT_TRUE(waitForPixel(*window, 12, railBand(performBand) - 22, plate, 10s)) << program.output();

    const auto status = closeAndWait(*window, program);
    EXPECT_TRUE(exitedCleanly(status)) << program.output();
    EXPECT_TRUE(sanitizerQuiet(program.output())) << program.output();
}
