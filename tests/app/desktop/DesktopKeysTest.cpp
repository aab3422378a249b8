// The program on a desktop as a musician has it: an X server with a window manager (openbox)
// that frames the windows and gives them the input focus, keys and clicks sent through the X
// server as a keyboard and a mouse send them (XTEST), and the JACK dummy driver as the sound card.
// The shortcuts must work whenever the main window is the active window: at start, after taps on
// a track card, a chain block, a knob and a button, after a chooser and after an editor window.
// Each key's effect is checked from outside: the window's size for F11, the chooser that opens for
// Ctrl+O and Ctrl+P, what the JACK outputs play for Escape (the panic silences a held note), the
// set folder written for Ctrl+S. The choosers run for real: stand-in "zenity" and "kdialog"
// scripts first on PATH answer with the path the test wants chosen, and the framework's own
// chooser is driven with keys where neither is installed. Screenshots of the whole screen, frame
// included, go to the folder named by $HARVO_DESKTOP_SHOTS when it is set.
#include "app/desktop/DesktopFixture.h"
#include "support/JackListener.h"
#include "support/JackServer.h"
#include "support/TempFolder.h"

#include <cctype>
#include <functional>

namespace
{

using namespace harvo::test::realuse;
using vesk::test::Listener;

// The screen of the test's X server.
constexpr int screenWidth = 1280;
constexpr int screenHeight = 800;

// Where things are in the main window (1100 x 680): the rail's bands and actions, track 1's card,
// the chain's first block (the voice), the voice's first knob, the set panel's "New set" card.
const juce::Point<int> performRail{39, 16 + 30};
const juce::Point<int> sequenceRail{39, 16 + 62 + 30};
const juce::Point<int> setRail{39, 16 + 5 * 62 + 30};
const juce::Point<int> setupRail{39, 16 + 6 * 62 + 30};
const juce::Point<int> testNoteRail{39, 680 - 74 - 62 + 30};
const juce::Point<int> firstCard{150, 80};
const juce::Point<int> voiceBlock{160, 325};
const juce::Point<int> levelKnob{164, 453};
// The number under that knob, where one click opens its value box, and the box.
const juce::Point<int> levelValue{164, 504};
const juce::Rectangle<int> levelValueBox{128, 495, 72, 18};
const juce::Point<int> openEditor{707, 281};
const juce::Point<int> newSetCard{78 + 40 + 113, 151};
// The main window's question before a Save As replaces a set: its card is centred in the content
// area (1022 x 680 beside the rail), "Replace" (in the alert colour) and "Cancel" at its bottom.
const juce::Rectangle<int> replaceButton{519, 366, 132, 40};
const juce::Rectangle<int> cancelButton{663, 366, 132, 40};
// The notice of a set action, in the bottom right corner of the content area: 560 wide, 16 from
// the window's right and bottom edges, one line of text high; its stripe in the alert colour is
// along its left edge.
const juce::Rectangle<int> noticeBanner{1100 - 16 - 560, 680 - 16 - 48, 560, 48};

class DesktopKeysTest : public DesktopFixture
{
protected:
    void SetUp() override
    {
        startDesktop({"openbox", {screenWidth, screenHeight}, 1}, {"jackd"});
        if (HasFatalFailure())
            return;
        jack = std::make_unique<vesk::test::JackServer>("harvo-desktop");
        ASSERT_TRUE(jack->started());
        ASSERT_TRUE(jack->waitUntilReady(15s)) << jack->log();
        listener = std::make_unique<Listener>("desktop-listener");
        ASSERT_TRUE(listener->isOpen());
        // The sets and the plug-ins the choosers hand over.
        sets = home.getChildFile("Music").getChildFile("Harvo Rack").getChildFile("Sets");
        synthLibrary = juce::File(juce::String(HARVO_TEST_SYNTH_BINARY));
        synthBundle = synthLibrary.getParentDirectory().getParentDirectory().getParentDirectory();
        ASSERT_TRUE(synthBundle.hasFileExtension(".vst3")) << synthBundle.getFullPathName();
        notASet = home.getChildFile("notes.txt");
        ASSERT_TRUE(notASet.replaceWithText("not a set"));
        // A built library, empty: the program opens in the perform mode.
        const auto index = userDataFolder().getChildFile("Library").getChildFile("index");
        ASSERT_TRUE(index.createDirectory());
        ASSERT_TRUE(index.getChildFile("browser-index.json").replaceWithText("{}\n"));
        tools = home.getChildFile("tools");
        ASSERT_TRUE(tools.createDirectory());
    }

    void TearDown() override
    {
        // A server a test froze answers again, so that the clients it holds can close.
        if (jack != nullptr)
            jack->thaw();
        program.reset();
        listener.reset();
        jack.reset();
        DesktopFixture::TearDown();
    }

    // A stand-in for a desktop chooser: it notes how it was called and answers with the path in
    // the file "answer" (none: the user cancelled, exit code 1). One that waits answers only once
    // the file "go" appears (and takes it away), as a musician who takes their time. It does what
    // the real one does besides: zenity asked to save a folder ("--save --directory") makes the
    // folder it answers with and asks nothing about one that exists; kdialog's "--getsavefilename"
    // makes nothing.
    void writeStandIn(const char* name, bool waits = false)
    {
        const juce::String makes = juce::String(name) == "zenity"
                                       ? "case \" $* \" in *' --save '*) case \" $* \" in *' --directory '*) "
                                         "mkdir -p \"$answer\" ;; esac ;; esac\n"
                                       : "";
        const auto script = tools.getChildFile(name);
        const auto folder = tools.getFullPathName().quoted('\'');
        const juce::String wait = waits ? "i=0\n"
                                          "while [ ! -f " +
                                              folder +
                                              "/go ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done\n"
                                              "rm -f " +
                                              folder + "/go\n"
                                        : juce::String();
        ASSERT_TRUE(script.replaceWithText("#!/bin/sh\n"
                                           "printf '%s\\n' \"" +
                                               juce::String(name) + " $*\" >> " + folder + "/calls\n" + wait +
                                               "answer=''\n"
                                               "[ -f " +
                                               folder + "/answer ] && read -r answer < " + folder +
                                               "/answer\n"
                                               "[ -n \"$answer\" ] || exit 1\n" +
                                               makes + "printf '%s\\n' \"$answer\"\n",
                                           false, false, "\n"));
        ASSERT_TRUE(script.setExecutePermission(true));
    }

    // Lets a waiting stand-in answer.
    void letItAnswer() { ASSERT_TRUE(tools.getChildFile("go").create()); }

    void answer(const juce::File& chosen)
    {
        ASSERT_TRUE(tools.getChildFile("answer").replaceWithText(
            chosen == juce::File() ? juce::String() : chosen.getFullPathName() + "\n", false, false, "\n"));
    }

    juce::StringArray calls() const
    {
        return juce::StringArray::fromLines(tools.getChildFile("calls").loadFileAsString().trim());
    }

    // Starts the program with `path` as its PATH and waits for its window.
    void start(const juce::String& path, std::vector<std::string> environment = {})
    {
        environment.push_back("PATH=" + path.toStdString());
        program = startAlone(home, "program.log", environment);
        ASSERT_TRUE(program != nullptr && program->started());
        const auto found = waitForWindow("Harvo", 1100, 680, startLimit, *program);
        ASSERT_TRUE(found.has_value()) << program->output();
        window = *found;
        // The program opens its audio device once its first scan of the devices has answered,
        // a moment after its window shows.
        ASSERT_TRUE(waitUntil([&] { return listener->connectToProgram(); }, 20s)) << program->output();
        // The desktop gives the new window the focus; nothing in it is clicked first.
        ASSERT_TRUE(waitUntil([&] { return focusIsIn(window); }, 20s)) << program->output();
    }

    void type(const juce::String& text)
    {
        for (const auto c : text)
        {
            if (c == '/')
                key(XK_slash, false, false, false);
            else if (c == '.')
                key(XK_period, false, false, false);
            else if (c == '-')
                key(XK_minus, false, false, false);
            else if (c == '_')
                key(XK_minus, false, true, false);
            else if (c == ' ')
                key(XK_space, false, false, false);
            else if (std::isalnum(static_cast<int>(c)) != 0)
                key(static_cast<KeySym>(std::tolower(static_cast<int>(c))), false,
                    std::isupper(static_cast<int>(c)) != 0, false);
            else
                ADD_FAILURE() << "cannot type " << static_cast<int>(c);
        }
    }

    // F11 fills the screen and F11 again gives the window its size back.
    void expectF11Works(const char* when)
    {
        SCOPED_TRACE(when);
        key(XK_F11);
        // The window takes the whole screen (the window manager's full screen, without its frame).
        EXPECT_TRUE(waitUntil(
            [&]
            {
                const auto size = attributesOf(window);
                return size.width > screenWidth - 40 && size.height > screenHeight - 80;
            },
            10s))
            << "F11 " << when << ": " << attributesOf(window).width << " x " << attributesOf(window).height;
        shoot(juce::String("f11-") + when);
        key(XK_F11);
        EXPECT_TRUE(waitForSize(window, 1100, 680, 10s))
            << "F11 again " << when << ": " << attributesOf(window).width << " x "
            << attributesOf(window).height;
        shoot(juce::String("f11-back-") + when);
    }

    // The test note sounds on track 1 and Escape silences it long before its two seconds end.
    void expectEscapeSilencesTheNote(const char* when, const std::function<void()>& between = {})
    {
        SCOPED_TRACE(when);
        tap(window, testNoteRail);
        EXPECT_GT(listener->peakOver(300ms), 0.01f) << "the test note does not sound " << when;
        if (between)
            between();
        EXPECT_GT(listener->peakOver(100ms), 0.01f) << "the note stopped before Escape " << when;
        key(XK_Escape);
        std::this_thread::sleep_for(400ms);
        EXPECT_LT(listener->peakOver(700ms), 0.001f) << "Escape did not silence the note " << when;
        std::this_thread::sleep_for(1500ms); // the test note's own end passes
    }

    // Whether the outputs fall silent, four short listens on end, before the test note's own end:
    // a loaded machine can leave one short listen without a single audio cycle, which would pass
    // for silence.
    bool fallsSilentBefore(std::chrono::steady_clock::time_point noteEnds)
    {
        int quietListens = 0;
        while (quietListens < 4 && std::chrono::steady_clock::now() < noteEnds)
            quietListens = listener->peakOver(50ms) < 0.001f ? quietListens + 1 : 0;
        return quietListens == 4;
    }

    // How many times the program has built its graph so far.
    int graphBuilds()
    {
        const auto output = program->output();
        const juce::String line("multi-track graph rebuilt");
        int count = 0;
        for (int at = output.indexOf(line); at >= 0; at = output.indexOf(at + line.length(), line))
            ++count;
        return count;
    }

    bool soundsOnTestNote()
    {
        tap(window, testNoteRail);
        const bool sounds = listener->peakOver(800ms) > 0.01f;
        std::this_thread::sleep_for(1500ms);
        return sounds;
    }

    // The chooser the last call of a stand-in asked for holds this title.
    bool calledWithTitle(const juce::String& title, int callsBefore)
    {
        return waitUntil(
            [&] {
                return calls().size() > callsBefore &&
                       calls()[calls().size() - 1].contains("--title=" + title);
            },
            10s);
    }

    // Whether the main window shows its question before a set is replaced: "Replace" is seen.
    bool asksBeforeReplacing()
    {
        const auto image = grab(window);
        const juce::Colour alert(0xffd06a5au);
        int count = 0;
        for (int y = replaceButton.getY() + 4; y < replaceButton.getBottom() - 4; ++y)
            for (int x = replaceButton.getX() + 4; x < replaceButton.getRight() - 4; ++x)
            {
                const auto pixel = image.getPixelAt(x, y);
                count += std::abs(pixel.getRed() - alert.getRed()) <= 12 &&
                                 std::abs(pixel.getGreen() - alert.getGreen()) <= 12 &&
                                 std::abs(pixel.getBlue() - alert.getBlue()) <= 12
                             ? 1
                             : 0;
            }
        return count > replaceButton.getWidth() * replaceButton.getHeight() / 2;
    }

    // Whether the notice of a set action shows: its plate edged in the alert colour, and light
    // text on it.
    bool showsNotice()
    {
        const auto image = grab(window);
        const juce::Colour alert(0xffd06a5au);
        const juce::Colour text(0xffeef0f4u);
        const auto near = [](juce::Colour a, juce::Colour b, int tolerance)
        {
            return std::abs(a.getRed() - b.getRed()) <= tolerance &&
                   std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
                   std::abs(a.getBlue() - b.getBlue()) <= tolerance;
        };
        int edge = 0;
        int letters = 0;
        for (int y = noticeBanner.getY(); y < noticeBanner.getBottom(); ++y)
            for (int x = noticeBanner.getX(); x < noticeBanner.getRight(); ++x)
            {
                const auto pixel = image.getPixelAt(x, y);
                edge += near(pixel, alert, 12) ? 1 : 0;
                letters += near(pixel, text, 40) ? 1 : 0;
            }
        return edge > 2 * noticeBanner.getWidth() && letters > 150;
    }

    // Whether the row of pixels a margin above the notice's place is the window's own colour across
    // the content area: the view shown ends above the notice's strip, as it does while a notice
    // shows, and not at the window's bottom edge.
    bool viewEndsAboveTheNotice()
    {
        const auto image = grab(window);
        const juce::Colour background(windowColour);
        const int y = noticeBanner.getY() - 8;
        for (int x = 78 + 4; x < 1100 - 4; ++x)
        {
            const auto pixel = image.getPixelAt(x, y);
            if (std::abs(pixel.getRed() - background.getRed()) > 2 ||
                std::abs(pixel.getGreen() - background.getGreen()) > 2 ||
                std::abs(pixel.getBlue() - background.getBlue()) > 2)
                return false;
        }
        return true;
    }

    // The window as the X server shows it, kept beside the test binary.
    void keepWindowShot(const juce::String& name)
    {
        const auto folder = juce::File(juce::String(HARVO_DESKTOP_ARTEFACTS));
        ASSERT_TRUE(folder.createDirectory());
        const auto file = folder.getChildFile(shotPrefix + "-" + name + ".png");
        file.deleteFile();
        juce::FileOutputStream stream(file);
        ASSERT_TRUE(stream.openedOk());
        EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(grab(window), stream));
    }

    juce::String projectIdOf(const juce::File& set) const
    {
        return juce::JSON::parse(set.getChildFile("project.json"))["project_id"].toString();
    }

    // The set panel's "New set": an empty rack.
    void newSet()
    {
        tap(window, setRail);
        std::this_thread::sleep_for(500ms);
        tap(window, newSetCard);
        std::this_thread::sleep_for(1s);
    }

    juce::File savedPluginPath(const juce::File& set) const
    {
        const auto project = juce::JSON::parse(set.getChildFile("project.json"));
        return juce::File(project["tracks"][0]["voice"]["identity"]["path"].toString());
    }

    void quit()
    {
        const auto status = closeAndWait(window, *program);
        EXPECT_TRUE(exitedCleanly(status)) << program->output();
        const auto output = program->output();
        EXPECT_FALSE(output.contains("AddressSanitizer") || output.contains("LeakSanitizer") ||
                     output.contains("runtime error:"))
            << output;
    }

    // The choices every chooser must take, through `choose` (which answers the chooser the key
    // opens with the given path, or cancels it for the empty file).
    void chooseSetsAndPlugins(const std::function<void(const juce::File&)>& chooseSet,
                              const std::function<void(const juce::File&)>& choosePlugin)
    {
        // Ctrl+P: the ".so" inside the instrument's bundle loads the instrument into track 1,
        // and the saved set names the bundle.
        EXPECT_FALSE(soundsOnTestNote());
        // The graph was built once already, as the device opened: the instrument is in once the
        // graph is built again, however long a loaded machine takes to load it.
        const int builtBefore = graphBuilds();
        choosePlugin(synthLibrary);
        EXPECT_TRUE(waitUntil([&] { return graphBuilds() > builtBefore; }, 20s)) << program->output();
        EXPECT_TRUE(soundsOnTestNote()) << program->output();
        shoot("plugin-loaded");
        // Ctrl+S: the first save asks where ("Save set as") and writes the set folder.
        const auto gig = sets.getChildFile("Gig.veskrack");
        chooseSet(gig);
        ASSERT_TRUE(waitUntil([&] { return gig.getChildFile("project.json").existsAsFile(); }, 20s))
            << program->output();
        EXPECT_EQ(savedPluginPath(gig).getFullPathName(), synthBundle.getFullPathName());

        // Ctrl+O: the set's "project.json" opens the set; so does the set folder.
        for (const auto& choice : {gig.getChildFile("project.json"), gig})
        {
            SCOPED_TRACE(choice.getFullPathName());
            newSet();
            EXPECT_FALSE(soundsOnTestNote());
            chooseSet(choice);
            EXPECT_TRUE(waitUntil([&] { return soundsOnTestNote(); }, 20s)) << program->output();
        }
        shoot("set-loaded");
        // A file that is not a set fails as a folder without a set does, and leaves the set.
        chooseSet(notASet);
        EXPECT_TRUE(waitUntil(
            [&] { return program->output().contains("Vesk Rack load failed: no project.json in"); }, 10s))
            << program->output();
        EXPECT_TRUE(soundsOnTestNote());
        // A cancelled choice changes nothing.
        chooseSet({});
        EXPECT_TRUE(soundsOnTestNote());

        // Ctrl+P: the bundle folder itself; a cancelled choice keeps the instrument.
        newSet();
        EXPECT_FALSE(soundsOnTestNote());
        choosePlugin(synthBundle);
        EXPECT_TRUE(waitUntil([&] { return soundsOnTestNote(); }, 20s)) << program->output();
        choosePlugin({});
        EXPECT_TRUE(soundsOnTestNote());
    }

    std::unique_ptr<vesk::test::JackServer> jack;
    std::unique_ptr<Listener> listener;
    std::unique_ptr<Program> program;
    Window window = 0;
    juce::File sets;
    juce::File synthLibrary;
    juce::File synthBundle;
    juce::File notASet;
    juce::File tools;
};

// With a stand-in zenity first on PATH: every shortcut works at start and after taps, choosers
// and an editor window, and zenity's answers pick sets and plug-ins.
TEST_F(DesktopKeysTest, KeysWorkAfterEveryTapAndZenityPicksSetsAndBundles)
{
    shotPrefix = "zenity";
    writeStandIn("zenity");
    start(tools.getFullPathName() + ":" + juce::String(std::getenv("PATH")));
    if (HasFatalFailure())
        return;
    shoot("start");

    // At start, before any click: F11, then Ctrl+P with zenity's answer (the instrument).
    expectF11Works("at start");
    answer(synthBundle);
    key(XK_p, true);
    EXPECT_TRUE(calledWithTitle("Load a VST3 into the selected slot (VOICE or FX)", 0))
        << calls().joinIntoString("\n");
    EXPECT_TRUE(waitUntil([&] { return soundsOnTestNote(); }, 20s)) << program->output();

    // Escape after a tap on a button (the rail's "test"), and after a tap on track 1's card.
    expectEscapeSilencesTheNote("after a tap on the test button");
    expectEscapeSilencesTheNote("after a tap on a track card", [&] { tap(window, firstCard); });
    shoot("after-card");

    // After a tap on a chain block and on a knob: Ctrl+O opens the set chooser (cancelled here).
    answer({});
    for (const auto& [what, where] : {std::pair{"chain block", voiceBlock}, std::pair{"knob", levelKnob}})
    {
        SCOPED_TRACE(what);
        tap(window, where);
        const int before = calls().size();
        key(XK_o, true);
        EXPECT_TRUE(calledWithTitle("Load set", before)) << calls().joinIntoString("\n");
        expectEscapeSilencesTheNote(what);
    }
    // After the cancelled chooser: F11.
    expectF11Works("after a cancelled chooser");

    // The instrument's editor window opened and closed by its close button: Escape, F11.
    XWarpPointer(display, None, window, 0, 0, 0, 0, openEditor.x, openEditor.y);
    tap(window, openEditor);
    ASSERT_TRUE(waitUntil([&] { return !windowsNamed("Harvo Test Synth").empty(); }, 10s))
        << program->output();
    std::this_thread::sleep_for(1s);
    shoot("editor-open");
    requestClose(windowsNamed("Harvo Test Synth").front());
    ASSERT_TRUE(waitUntil([&] { return windowsNamed("Harvo Test Synth").empty(); }, 10s));
    // The window manager gives the focus back to the main window.
    EXPECT_TRUE(waitUntil([&] { return focusIsIn(window); }, 10s));
    expectEscapeSilencesTheNote("after the editor window closed");
    expectF11Works("after the editor window closed");

    // The choices, each through the key that opens its chooser.
    newSet();
    const auto viaKey = [&](KeySym symbol)
    {
        return [this, symbol](const juce::File& chosen)
        {
            answer(chosen);
            const int before = calls().size();
            key(symbol, true);
            EXPECT_TRUE(waitUntil([&] { return calls().size() > before; }, 10s));
            std::this_thread::sleep_for(1s);
        };
    };
    // Ctrl+S asks where only for the first save; later choices of a set go through Ctrl+O.
    bool saved = false;
    const auto chooseSet = [&](const juce::File& chosen)
    {
        viaKey(saved ? XK_o : XK_s)(chosen);
        saved = true;
    };
    chooseSetsAndPlugins(chooseSet, viaKey(XK_p));
    EXPECT_TRUE(calls().joinIntoString("\n").contains("--title=Save set as")) << calls().joinIntoString("\n");
    // zenity is asked for a folder: it cannot offer files and folders at once.
    EXPECT_TRUE(calls()[calls().size() - 1].contains("--directory")) << calls().joinIntoString("\n");
    shoot("end");
    quit();
}

// The chooser leaves the main window usable, and a musician may take their time: a Save As answer
// that comes after another set was shown is dropped. An answer that names an existing set, with
// its extension or without ("Gig", as the set panel lists it), is asked about in the main window
// before anything is written; Escape and "Cancel" leave the set on disk as it was, "Replace"
// replaces it. The empty folder the chooser makes for "Gig" does not stay.
TEST_F(DesktopKeysTest, SaveAsAnswersLandOnlyWhereTheyWereAimed)
{
    shotPrefix = "late";
    writeStandIn("zenity", true);
    start(tools.getFullPathName() + ":" + juce::String(std::getenv("PATH")));
    if (HasFatalFailure())
        return;
    const auto asked = [&](int before)
    { return calledWithTitle("Save set as", before) && !tools.getChildFile("go").exists(); };

    // Ctrl+S of a new set asks where; a New set from the set panel comes before the answer.
    answer(sets.getChildFile("Late"));
    key(XK_s, true);
    ASSERT_TRUE(asked(0)) << calls().joinIntoString("\n");
    newSet();
    letItAnswer();
    EXPECT_TRUE(waitUntil([&] { return program->output().contains("Save As dropped"); }, 20s))
        << program->output();
    EXPECT_FALSE(sets.getChildFile("Late.veskrack").exists());
    EXPECT_FALSE(sets.getChildFile("Late").exists());
    shoot("late-answer-dropped");

    // "Gig" is saved as Gig.veskrack, and the folder "Gig" the chooser made goes again.
    const auto gig = sets.getChildFile("Gig.veskrack");
    answer(sets.getChildFile("Gig"));
    int before = calls().size();
    key(XK_s, true);
    ASSERT_TRUE(asked(before));
    letItAnswer();
    ASSERT_TRUE(waitUntil([&] { return gig.getChildFile("project.json").existsAsFile(); }, 20s))
        << program->output();
    EXPECT_TRUE(waitUntil([&] { return !sets.getChildFile("Gig").exists(); }, 10s));
    const auto first = gig.getChildFile("project.json").loadFileAsString();

    // A new set saved as "Gig", then as "Gig.veskrack": asked about each time, answered "no".
    // Escape, the stage's safety key, silences the instrument while the question shows, and
    // answers it "no" too.
    const std::pair<const char*, std::function<void()>> noes[] = {
        {"Escape", [&] { expectEscapeSilencesTheNote("while Harvo asks"); }},
        {"Cancel", [&] { tap(window, cancelButton.getCentre()); }},
    };
    for (const auto& chosen : {sets.getChildFile("Gig"), gig})
        for (const auto& [no, say] : noes)
        {
            SCOPED_TRACE(chosen.getFileName() + ", then " + no);
            newSet();
            if (juce::String(no) == "Escape")
            {
                answer(synthBundle);
                before = calls().size();
                key(XK_p, true);
                ASSERT_TRUE(calledWithTitle("Load a VST3 into the selected slot (VOICE or FX)", before));
                letItAnswer();
                ASSERT_TRUE(waitUntil([&] { return soundsOnTestNote(); }, 20s)) << program->output();
            }
            answer(chosen);
            before = calls().size();
            key(XK_s, true);
            ASSERT_TRUE(asked(before));
            letItAnswer();
            ASSERT_TRUE(waitUntil([&] { return asksBeforeReplacing(); }, 20s)) << program->output();
            shoot(juce::String("asked-") + chosen.getFileName() + "-" + no);
            EXPECT_EQ(gig.getChildFile("project.json").loadFileAsString(), first);
            say();
            EXPECT_TRUE(waitUntil([&] { return !asksBeforeReplacing(); }, 10s)) << no;
            std::this_thread::sleep_for(500ms);
            EXPECT_EQ(gig.getChildFile("project.json").loadFileAsString(), first);
            EXPECT_FALSE(sets.getChildFile("Gig").exists());
        }

    // "Replace" replaces it.
    answer(sets.getChildFile("Gig"));
    before = calls().size();
    key(XK_s, true);
    ASSERT_TRUE(asked(before));
    letItAnswer();
    ASSERT_TRUE(waitUntil([&] { return asksBeforeReplacing(); }, 20s)) << program->output();
    tap(window, replaceButton.getCentre());
    EXPECT_TRUE(waitUntil([&] { return gig.getChildFile("project.json").loadFileAsString() != first; }, 20s))
        << program->output();
    // The question went before the save began; the window shows that once the save is done.
    EXPECT_TRUE(waitUntil([&] { return !asksBeforeReplacing(); }, 10s));
    quit();
}

// The desktop's real zenity, driven by keys as a musician drives it. In folder mode it makes the
// folder it returns and asks nothing about one that exists: the main window asks before the set
// saved there is replaced, and no empty folder stays beside the set saved.
TEST_F(DesktopKeysTest, TheRealZenitysSaveAsAsksBeforeReplacingAndLeavesNoEmptyFolder)
{
    shotPrefix = "real-zenity";
    if (const auto missing = vesk::test::missingTool({"zenity"}); !missing.empty())
        FAIL() << missing;
    start(juce::String(std::getenv("PATH")));
    if (HasFatalFailure())
        return;
    // Ctrl+S opens zenity; the name typed over the one it offers, then Return.
    const auto saveAs = [&](const juce::String& name)
    {
        key(XK_s, true);
        std::optional<Window> dialog;
        ASSERT_TRUE(waitUntil(
            [&]
            {
                for (auto w : windowsNamed("Save set as"))
                    if (attributesOf(w).width > 200)
                        dialog = w;
                return dialog.has_value();
            },
            20s))
            << "zenity did not open";
        ASSERT_TRUE(waitUntil([&] { return focusIsIn(*dialog); }, 10s));
        std::this_thread::sleep_for(1s);
        key(XK_a, true);
        type(name);
        shoot("typed-" + name);
        key(XK_Return);
        ASSERT_TRUE(waitUntil([&] { return windowsNamed("Save set as").empty(); }, 20s))
            << "zenity stayed open";
        EXPECT_TRUE(waitUntil([&] { return focusIsIn(window); }, 10s));
    };

    // The set Encore, saved before.
    const auto encore = sets.getChildFile("Encore.veskrack");
    saveAs("Encore");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitUntil([&] { return encore.getChildFile("project.json").existsAsFile(); }, 20s))
        << program->output();
    EXPECT_TRUE(waitUntil([&] { return !sets.getChildFile("Encore").exists(); }, 10s))
        << "the folder zenity made for \"Encore\" stayed";
    const auto encoreId = projectIdOf(encore);
    ASSERT_TRUE(encoreId.isNotEmpty());

    // An untitled set saved as "Encore.veskrack", which the list shows: asked about; "Cancel"
    // keeps Encore, "Replace" replaces it.
    for (const bool replace : {false, true})
    {
        SCOPED_TRACE(replace ? "Replace" : "Cancel");
        newSet();
        saveAs("Encore.veskrack");
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitUntil([&] { return asksBeforeReplacing(); }, 20s)) << program->output();
        shoot(replace ? "asked-before-replace" : "asked-before-cancel");
        EXPECT_EQ(projectIdOf(encore), encoreId);
        tap(window, (replace ? replaceButton : cancelButton).getCentre());
        EXPECT_TRUE(waitUntil([&] { return !asksBeforeReplacing(); }, 10s));
        if (replace)
            EXPECT_TRUE(waitUntil([&] { return projectIdOf(encore) != encoreId; }, 20s)) << program->output();
        else
        {
            std::this_thread::sleep_for(500ms);
            EXPECT_EQ(projectIdOf(encore), encoreId);
        }
        shoot(replace ? "replaced" : "cancelled");
    }

    // A fresh name: the set lands in "Gig.veskrack", and no empty "Gig" stays.
    newSet();
    saveAs("Gig");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitUntil([&] { return sets.getChildFile("Gig.veskrack/project.json").existsAsFile(); }, 20s))
        << program->output();
    EXPECT_TRUE(waitUntil([&] { return !sets.getChildFile("Gig").exists(); }, 10s));
    EXPECT_FALSE(asksBeforeReplacing());
    shoot("fresh-name-saved");
    quit();
}

// The chooser leaves the main window usable: an answer that comes after another set was opened
// is dropped, and says so, instead of loading into the new set. The same answer for the set still
// shown loads.
TEST_F(DesktopKeysTest, AChoosersLateAnswerLandsOnlyInTheSetItWasAskedFor)
{
    shotPrefix = "late-load";
    writeStandIn("zenity", true);
    start(tools.getFullPathName() + ":" + juce::String(std::getenv("PATH")));
    if (HasFatalFailure())
        return;
    answer(synthBundle);
    key(XK_p, true);
    ASSERT_TRUE(calledWithTitle("Load a VST3 into the selected slot (VOICE or FX)", 0))
        << calls().joinIntoString("\n");
    newSet();
    shoot("new-set-while-choosing");
    letItAnswer();
    EXPECT_TRUE(waitUntil(
        [&] {
            return program->output().contains("Not loaded: the set changed while the file was being chosen.");
        },
        20s))
        << program->output();
    EXPECT_FALSE(soundsOnTestNote());

    key(XK_p, true);
    letItAnswer();
    EXPECT_TRUE(waitUntil([&] { return soundsOnTestNote(); }, 20s)) << program->output();
    quit();
}

// One click on the number under a knob opens its value box for an edit, and the box takes the
// keys; Escape there ends the edit and silences the note at the first press.
TEST_F(DesktopKeysTest, EscapeInAKnobsValueBoxEndsTheEditAndSilencesAtTheFirstPress)
{
    shotPrefix = "value-box";
    writeStandIn("zenity");
    start(tools.getFullPathName() + ":" + juce::String(std::getenv("PATH")));
    if (HasFatalFailure())
        return;
    answer(synthBundle);
    key(XK_p, true);
    ASSERT_TRUE(waitUntil([&] { return soundsOnTestNote(); }, 20s)) << program->output();

    // The box is seen from outside: open, it is drawn as a text field with its text selected.
    const auto box = [&] { return grab(window).getClippedImage(levelValueBox).createCopy(); };
    const auto looksLike = [](const juce::Image& a, const juce::Image& b)
    {
        int differing = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt(x, y);
                const auto q = b.getPixelAt(x, y);
                if (std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen()) +
                        std::abs(p.getBlue() - q.getBlue()) >
                    24)
                    ++differing;
            }
        return differing < 20;
    };
    const auto closed = box();
    tap(window, levelValue);
    ASSERT_TRUE(waitUntil([&] { return !looksLike(box(), closed); }, 10s)) << "the click opened no box";
    shoot("value-box-open");
    key(XK_Escape);
    EXPECT_TRUE(waitUntil([&] { return looksLike(box(), closed); }, 10s)) << "Escape did not end the edit";

    // Now with the test note sounding. It ends by itself two seconds after its tap, with a tail of
    // a tenth of a second: a silence before then is Escape's.
    const auto noteTapped = std::chrono::steady_clock::now();
    tap(window, testNoteRail, 100ms);
    tap(window, levelValue, 100ms);
    EXPECT_GT(listener->peakOver(100ms), 0.01f) << "the test note does not sound with the box open";
    key(XK_Escape, false, false, false);
    EXPECT_TRUE(fallsSilentBefore(noteTapped + 2s)) << "the first Escape in the box did not silence the note";
    EXPECT_TRUE(waitUntil([&] { return looksLike(box(), closed); }, 10s)) << "Escape did not end the edit";
    shoot("value-box-after-escape");
    quit();
}

// A note hangs while the musician is in an effect's editor window, the framework's generic editor
// for an effect without one of its own: Escape there silences it at the first press, as in the main
// window, without a trip back to it first.
TEST_F(DesktopKeysTest, EscapeInAGenericEditorWindowSilencesAtTheFirstPress)
{
    shotPrefix = "generic-editor";
    writeStandIn("zenity");
    // A set whose track 1 plays the instrument through the effect, the effect selected.
    const auto set = sets.getChildFile("Through.veskrack");
    ASSERT_TRUE(set.createDirectory());
    const auto slot = [](const char* name, const char* type, const juce::File& bundle)
    {
        auto* object = new juce::DynamicObject();
        auto* identity = new juce::DynamicObject();
        identity->setProperty("format", "VST3");
        identity->setProperty("path", bundle.getFullPathName());
        object->setProperty("identity", juce::var(identity));
        object->setProperty("name", name);
        object->setProperty("target_type", type);
        return juce::var(object);
    };
    const auto effectBundle = juce::File(juce::String(HARVO_TEST_EFFECT_BINARY))
                                  .getParentDirectory()
                                  .getParentDirectory()
                                  .getParentDirectory();
    auto* selected = new juce::DynamicObject();
    selected->setProperty("kind", "Fx");
    selected->setProperty("fx_index", 0);
    auto* track = new juce::DynamicObject();
    track->setProperty("index", 0);
    track->setProperty("voice", slot("Harvo Test Synth", "VstInstrument", synthBundle));
    track->setProperty("fx", juce::Array<juce::var>{slot("Harvo Test Effect", "VstFx", effectBundle)});
    track->setProperty("selected_slot", juce::var(selected));
    auto* project = new juce::DynamicObject();
    project->setProperty("schema_version", 1);
    project->setProperty("name", "Through");
    project->setProperty("tracks", juce::Array<juce::var>{juce::var(track)});
    ASSERT_TRUE(set.getChildFile("project.json").replaceWithText(juce::JSON::toString(juce::var(project))));

    start(tools.getFullPathName() + ":" + juce::String(std::getenv("PATH")));
    if (HasFatalFailure())
        return;
    answer(set);
    key(XK_o, true);
    ASSERT_TRUE(waitUntil([&] { return soundsOnTestNote(); }, 20s)) << program->output();

    // "Open editor" opens the selected effect's editor: the generic one, in a window of its own
    // that the desktop gives the focus.
    tap(window, openEditor);
    ASSERT_TRUE(waitUntil([&] { return !windowsNamed("Harvo Test Effect").empty(); }, 10s))
        << program->output();
    const auto editor = windowsNamed("Harvo Test Effect").front();
    ASSERT_TRUE(waitUntil([&] { return focusIsIn(editor); }, 10s));
    std::this_thread::sleep_for(500ms);
    shoot("generic-editor-open");

    // The test note (a tap on the main window's rail, which the desktop then raises over the editor),
    // then the editor window brought back as a taskbar brings it back. The note ends by itself two
    // seconds after its tap, with a tail of a tenth of a second: a silence before then is Escape's.
    const auto noteTapped = std::chrono::steady_clock::now();
    tap(window, testNoteRail, 100ms);
    activate(editor);
    ASSERT_TRUE(waitUntil([&] { return focusIsIn(editor); }, 1s))
        << "the editor window did not get the focus";
    EXPECT_GT(listener->peakOver(100ms), 0.01f) << "the test note does not sound in the editor window";
    key(XK_Escape, false, false, false);
    EXPECT_TRUE(fallsSilentBefore(noteTapped + 2s)) << "Escape in the editor window did not silence the note";
    shoot("generic-editor-after-escape");
    // The window stays open, and the effect's gain is where it was: the note sounds as before.
    EXPECT_FALSE(windowsNamed("Harvo Test Effect").empty());
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(soundsOnTestNote());
    quit();
}

// With a stand-in kdialog (a KDE session): kdialog's answers pick sets and plug-ins.
TEST_F(DesktopKeysTest, KdialogPicksSetsAndBundles)
{
    shotPrefix = "kdialog";
    writeStandIn("kdialog");
    start(tools.getFullPathName() + ":" + juce::String(std::getenv("PATH")), {"KDE_FULL_SESSION=true"});
    if (HasFatalFailure())
        return;
    expectF11Works("at start");
    const auto viaKey = [&](KeySym symbol)
    {
        return [this, symbol](const juce::File& chosen)
        {
            answer(chosen);
            const int before = calls().size();
            key(symbol, true);
            EXPECT_TRUE(waitUntil([&] { return calls().size() > before; }, 10s));
            std::this_thread::sleep_for(1s);
        };
    };
    bool saved = false;
    const auto chooseSet = [&](const juce::File& chosen)
    {
        viaKey(saved ? XK_o : XK_s)(chosen);
        saved = true;
    };
    chooseSetsAndPlugins(chooseSet, viaKey(XK_p));
    const auto all = calls().joinIntoString("\n");
    EXPECT_TRUE(all.contains("--title=Load set") && all.contains("--getexistingdirectory")) << all;
    EXPECT_TRUE(all.contains("--title=Load a VST3 into the selected slot (VOICE or FX)")) << all;
    quit();
}

// Where neither zenity nor kdialog is installed, the framework's own chooser opens in a window of
// its own; keys type the path into it, and the main window has the keys again once it closes.
TEST_F(DesktopKeysTest, TheFrameworksOwnChooserPicksSetsAndBundles)
{
    shotPrefix = "own";
    // A PATH that holds nothing but "which", with which the framework looks for the desktop
    // choosers, whatever this machine has installed.
    ASSERT_TRUE(juce::File("/usr/bin/which").createSymbolicLink(tools.getChildFile("which"), true));
    start(tools.getFullPathName());
    if (HasFatalFailure())
        return;
    const auto viaDialog = [&](KeySym symbol, const char* title)
    {
        return [this, symbol, title](const juce::File& chosen)
        {
            key(symbol, true);
            std::optional<Window> dialog;
            EXPECT_TRUE(waitUntil(
                [&]
                {
                    for (auto w : windowsNamed(title))
                        if (attributesOf(w).width > 200)
                            dialog = w;
                    return dialog.has_value();
                },
                10s))
                << title;
            if (!dialog)
                return;
            // The keys go where the window manager has put the focus: into the new dialog.
            EXPECT_TRUE(waitUntil([&] { return focusIsIn(*dialog); }, 10s)) << title;
            if (chosen == juce::File())
                key(XK_Escape);
            else
            {
                // The file name box, its text replaced by the full path. Return shows the path's
                // folder with a file picked, and Return again takes the file; a folder is shown
                // open, and its "Open" button (bottom right) takes it.
                const auto size = attributesOf(*dialog);
                tap(*dialog, {size.width / 2, size.height - 70});
                key(XK_a, true);
                type(chosen.getFullPathName());
                shoot(juce::String("typed-") + title);
                key(XK_Return);
                if (chosen.isDirectory())
                    tap(*dialog, {size.width - 60, size.height - 28});
                else
                    key(XK_Return);
            }
            EXPECT_TRUE(waitUntil([&] { return windowsNamed(title).empty(); }, 10s)) << title;
            EXPECT_TRUE(waitUntil([&] { return focusIsIn(window); }, 10s)) << title;
        };
    };
    expectF11Works("at start");
    // A cancelled chooser gives the keys back to the main window.
    viaDialog(XK_o, "Load set")({});
    expectF11Works("after a cancelled chooser");

    bool saved = false;
    const auto chooseSet = [&](const juce::File& chosen)
    {
        if (saved)
            viaDialog(XK_o, "Load set")(chosen);
        else
            viaDialog(XK_s, "Save set as")(chosen);
        saved = true;
    };
    chooseSetsAndPlugins(chooseSet, viaDialog(XK_p, "Load a VST3 into the selected slot (VOICE or FX)"));
    expectF11Works("after a confirmed chooser");
    quit();
}

// A set action's notice shows in front of the view it arose in, and stays there until the musician
// taps it: a set chosen with Ctrl+O in the sequence view that does not load, a Ctrl+S in Setup
// that cannot save. Neither changes the view, where the perform view's status line is not seen.
TEST_F(DesktopKeysTest, ASetNoticeShowsInTheViewItAroseIn)
{
    shotPrefix = "notice";
    writeStandIn("zenity");
    const auto broken = sets.getChildFile("Broken.veskrack");
    ASSERT_TRUE(broken.getChildFile("project.json").create());
    ASSERT_TRUE(broken.getChildFile("project.json").replaceWithText("{\"tracks\": [1, 2"));
    start(tools.getFullPathName() + ":" + juce::String(std::getenv("PATH")));
    if (HasFatalFailure())
        return;
    const auto plate = juce::Colour(railColour).overlaidWith(juce::Colour(0x33f08a6eu));
    const auto shows = [&](juce::Point<int> railEntry)
    { return waitForPixel(window, 12, railEntry.y - 30 + 8, plate, 20s); };

    tap(window, sequenceRail);
    ASSERT_TRUE(shows(sequenceRail)) << "the sequence view did not open";
    EXPECT_FALSE(showsNotice());
    // The step editor reaches down to where the notice goes.
    EXPECT_FALSE(viewEndsAboveTheNotice());
    answer(broken);
    key(XK_o, true);
    EXPECT_TRUE(waitUntil([&] { return program->output().contains("Vesk Rack load failed"); }, 20s))
        << program->output();
    EXPECT_TRUE(waitUntil([&] { return showsNotice(); }, 10s)) << "no notice in the sequence view";
    // The view makes room for the notice: nothing of it lies under the notice.
    EXPECT_TRUE(viewEndsAboveTheNotice()) << "the view was not laid out above the notice";
    keepWindowShot("load-failed-in-sequence");
    EXPECT_TRUE(shows(sequenceRail)) << "the view changed";
    // It does not go by itself; a tap takes it away.
    std::this_thread::sleep_for(3s);
    EXPECT_TRUE(showsNotice()) << "the notice went by itself";
    tap(window, noticeBanner.getCentre());
    EXPECT_TRUE(waitUntil([&] { return !showsNotice(); }, 10s)) << "a tap did not dismiss the notice";
    EXPECT_TRUE(waitUntil([&] { return !viewEndsAboveTheNotice(); }, 10s))
        << "the view did not take its room back";

    // Setup, and a Save As into a folder whose name a file takes.
    tap(window, setupRail);
    ASSERT_TRUE(shows(setupRail)) << "Setup did not open";
    answer(notASet.getChildFile("Gig.veskrack"));
    key(XK_s, true);
    EXPECT_TRUE(waitUntil([&] { return program->output().contains("Vesk Rack save failed"); }, 20s))
        << program->output();
    EXPECT_TRUE(waitUntil([&] { return showsNotice(); }, 10s)) << "no notice in Setup";
    keepWindowShot("save-failed-in-setup");
    shoot("save-failed-in-setup");
    quit();
}

// The audio server stops answering (its process stopped) while the program plays: a tap on Setup
// still opens the page at once, which soon says beside the output box that the audio devices do
// not answer, and the window takes the next tap. Once the server goes on, the program quits as ever.
TEST_F(DesktopKeysTest, SetupAnswersWhileTheAudioServerIsFrozen)
{
    shotPrefix = "frozen-server";
    start(juce::String(std::getenv("PATH")));
    if (HasFatalFailure())
        return;
    const auto plate = juce::Colour(railColour).overlaidWith(juce::Colour(0x33f08a6eu));
    ASSERT_TRUE(waitForPixel(window, 12, 16 + 8, plate, 20s)) << program->output();

    ASSERT_TRUE(jack->freeze());
    tap(window, setupRail);
    EXPECT_TRUE(waitForPixel(window, 12, 16 + 6 * 62 + 8, plate, 20s))
        << "Setup did not open while the audio server was frozen";
    EXPECT_TRUE(waitUntil([&] { return audioNoteAlertPixels(window) > 20; }, 20s))
        << "Setup does not say that the audio devices do not answer";
    shoot("setup-frozen");
    tap(window, performRail);
    EXPECT_TRUE(waitForPixel(window, 12, 16 + 8, plate, 20s)) << "the window no longer answers";

    ASSERT_TRUE(jack->thaw());
    quit();
}

// A box's list opens at a tap however long the window has rested: the framework lets go of a
// window's image after 3 s without a paint, and the window manager's answer to the new image's
// first paint closed the list the same tap had opened. A mouse rests on the box before it presses;
// a touch screen's tap puts the pointer there and presses at once, after the window and the pointer
// have been left alone for longer than anything the pointer's last use keeps going.
TEST_F(DesktopKeysTest, TheOutputBoxsListOpensAfterTheWindowHasRested)
{
    shotPrefix = "rested-list";
    start(juce::String(std::getenv("PATH")));
    if (HasFatalFailure())
        return;
    const auto plate = juce::Colour(railColour).overlaidWith(juce::Colour(0x33f08a6eu));
    ASSERT_TRUE(waitForPixel(window, 12, 16 + 8, plate, 20s)) << program->output();
    tap(window, setupRail);
    ASSERT_TRUE(waitForPixel(window, 12, 16 + 6 * 62 + 8, plate, 20s)) << "Setup did not open";

    // The list is the framework's popup: a window of its own, named "menu".
    const auto listShown = [this]
    {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
            return false;
        bool shown = false;
        for (unsigned i = 0; i < count && !shown; ++i)
        {
            // The framework names its windows in UTF-8, which XFetchName does not read.
            XTextProperty name{};
            XWindowAttributes attributes{};
            if (XGetWMName(display, children[i], &name) != 0 && name.value != nullptr &&
                std::string(reinterpret_cast<const char*>(name.value), name.nitems) == "menu" &&
                XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable)
                shown = true;
            if (name.value != nullptr)
                XFree(name.value);
        }
        if (children != nullptr)
            XFree(children);
        return shown;
    };
    const juce::Point<int> outputBox{290, 335};
    struct Round
    {
        const char* name;
        bool touch;
        std::chrono::milliseconds rest;
    };
    // The list closed in most rounds, not in all (a touch screen's in about half): the window
    // manager's answer raced the list's opening. The touch screen's rest starts with the pointer off the
    // window, in the screen's corner, so that its tap brings it over the window and presses in the same
    // moment.
    const Round rounds[] = {{"mouse-1", false, 4500ms},
                            {"mouse-2", false, 4500ms},
                            {"touch-1", true, 12s},
                            {"touch-2", true, 12s},
                            {"touch-3", true, 12s}};
    for (const auto& round : rounds)
    {
        if (round.touch)
        {
            XTestFakeMotionEvent(display, -1, screenWidth - 1, screenHeight - 1, CurrentTime);
            XFlush(display);
        }
        else
            pointAt(window, outputBox);
        std::this_thread::sleep_for(round.rest);
        if (round.touch)
            touch(window, outputBox);
        else
            tap(window, outputBox, 0ms);
        std::this_thread::sleep_for(600ms);
        const bool shown = listShown();
        shoot(juce::String("list-") + round.name);
        EXPECT_TRUE(shown) << "the OUTPUT box's list did not stay open after a rest (" << round.name << ")";
        if (shown)
            key(XK_Escape);
        EXPECT_TRUE(waitUntil([&] { return !listShown(); }, 5s)) << "the list did not close";
    }
    quit();
}

} // namespace
