// Talvor on the sample data in a window of a virtual X server of each
// test's own. A second connection plays the user: XTEST keys and clicks,
// the window manager's close request, and the window's pixels read back.
// The sample's controller binds F1 and the left button to the screenshot
// command, so a binding that ran leaves a picture of the device's frame.

#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Polls the condition every 20 ms until it holds or the time runs out. The last call after the
// deadline counts a condition that came true during the final sleep, and gives a wait of 0 seconds
// one check.
bool WaitFor(const std::function<bool()>& done, int seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// A file that cannot be opened gives an empty string, so callers see it as a failed size or text
// check.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads four bytes, lowest first: 36 10 00 00 (hex) gives 0x1036 = 4150. Each char passes through
// uint8_t so that one above 0x7F is not sign-extended over the higher bytes. The caller must make
// sure that at + 3 lies inside the string.
uint32_t Le32(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16
        | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

class TalvorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
        // The process id keeps test processes running side by side apart. Tests within one process
        // share the name, hence the removal before the copy.
        work = fs::temp_directory_path() / ("talvor-window-" + std::to_string(getpid()));
        fs::remove_all(work);
        fs::copy(TALVOR_SAMPLE, work, fs::copy_options::recursive);
        // Both streams are temporaries, closed at the end of their statement, so the files are
        // complete before Start launches the program that reads them.
        std::ofstream(work / "ClassConfig" / "KGameEngine.ini") << "keyCmdTableName=keys.txt\r\n";
        std::ofstream(work / "keys.txt") << "IK_F1=shot\r\nIK_LeftMouse=shot\r\n";
        user = XOpenDisplay(server.Name().c_str());
        ASSERT_NE(user, nullptr);
        Start();
        // FindWindow stores the window that Drawn then reads, so this wait must come first.
        ASSERT_TRUE(WaitFor([&] { return FindWindow(); }, 30)) << "no Talvor window";
        // Frames are shown once the window holds more than its black background.
        ASSERT_TRUE(WaitFor([&] { return Drawn(); }, 30)) << "no frame shown";
    }
    void TearDown() override
    {
        // Ended resets child to -1 once the process is reaped. Passing -1 to kill would signal
        // every process the user may signal.
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (user)
            XCloseDisplay(user);
        fs::remove_all(work);
    }

    void Start()
    {
        // The environment array points into these local strings, so they must stay alive until
        // exec has copied them. It is built before the fork, leaving the child little to do but
        // change folder and exec.
        std::string folder = work.string();
        std::string display = "DISPLAY=" + server.Name();
        std::vector<char*> environment;
        // The inherited DISPLAY is dropped, as a lookup could otherwise find it before the one of
        // the test's own server.
        for (char** variable = environ; *variable; ++variable)
            if (strncmp(*variable, "DISPLAY=", 8) != 0)
                environment.push_back(*variable);
        environment.push_back(display.data());
        std::string software = "LIBGL_ALWAYS_SOFTWARE=1", driver = "GALLIUM_DRIVER=llvmpipe";
        environment.push_back(software.data());
        environment.push_back(driver.data());
        // Fatal signals go to the sanitizers themselves: under the crash
        // handler, LeakSanitizer's check at exit fails.
        std::string noHandler = "TALVOR_NO_CRASH_HANDLER=1";
        environment.push_back(noHandler.data());
        environment.push_back(nullptr);
        const char* arguments[] = { "timeout", "-s", "KILL", "60", TALVOR_PROGRAM, nullptr };
        // The child becomes timeout, which runs the program and passes on its exit status; child
        // is therefore timeout's process id.
        child = fork();
        if (child == 0) {
            if (chdir(folder.c_str()) != 0)
                _exit(126);
            // A bounded life, whatever the test does.
            execvpe("timeout", const_cast<char**>(arguments), environment.data());
            // _exit rather than exit: the forked copy must not run the test process's exit
            // handlers or flush its buffered output a second time.
            _exit(127);
        }
    }

    // Searches the direct children of the root window for the exact title. Only a viewable window
    // is accepted, because XGetImage fails on an unmapped one. Once found, window is kept and
    // later calls do not replace it.
    bool FindWindow()
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(user, DefaultRootWindow(user), &root, &parent, &children, &count))
            return false;
        for (unsigned int i = 0; i < count && !window; ++i) {
            char* name = nullptr;
            XWindowAttributes attributes {};
            if (XFetchName(user, children[i], &name) && name) {
                if (std::string(name) == "Talvor" && XGetWindowAttributes(user, children[i], &attributes)
                    && attributes.map_state == IsViewable)
                    window = children[i];
                XFree(name);
            }
        }
        if (children)
            XFree(children);
        return window != 0;
    }

    // Also records the window's current size in width and height, which the pixel loops rely on.
    // The caller frees the image with XDestroyImage.
    XImage* Picture()
    {
        XWindowAttributes attributes {};
        if (!XGetWindowAttributes(user, window, &attributes))
            return nullptr;
        width = attributes.width;
        height = attributes.height;
        return XGetImage(user, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    }

    // Compares every third pixel of every third row with the top-left one; a picture of a single
    // colour counts as not drawn.
    bool Drawn()
    {
        XImage* image = Picture();
        if (!image)
            return false;
        bool varied = false;
        unsigned long first = XGetPixel(image, 0, 0);
        for (int y = 0; y < height && !varied; y += 3)
            for (int x = 0; x < width && !varied; x += 3)
                varied = XGetPixel(image, x, y) != first;
        XDestroyImage(image);
        return varied;
    }

    // XTEST motion takes screen coordinates, so the point (20, 20) of the window is translated to
    // the root first. Clicks go to the window under the pointer and keys to the focused one, so
    // both are set before any input is faked.
    void PointAndFocus()
    {
        int x = 0, y = 0;
        ::Window ignored = 0;
        XTranslateCoordinates(user, window, DefaultRootWindow(user), 20, 20, &x, &y, &ignored);
        XTestFakeMotionEvent(user, 0, x, y, 0);
        XSetInputFocus(user, window, RevertToParent, CurrentTime);
        XSync(user, False);
    }

    void Close()
    {
        XEvent close {};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = XInternAtom(user, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        // Format 32 messages are passed as longs, whatever the size of long.
        close.xclient.data.l[0] = long(XInternAtom(user, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server delivers the event to the client that created the
        // window.
        XSendEvent(user, window, False, NoEventMask, &close);
        XSync(user, False);
    }

    // The exit status once the program ended; -1 when it did not within the time.
    int Ended(int seconds)
    {
        int status = 0;
        bool ended = WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, seconds);
        if (!ended)
            return -1;
        child = -1;
        // A death by signal is reported the way shells do: SIGKILL, 9, gives 137, which cannot be
        // mistaken for a clean 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The first screenshot, once it is written whole.
    bool ShotWritten()
    {
        fs::path shot = work / "shot" / "c0.bmp";
        std::error_code error;
        if (!fs::exists(shot, error))
            return false;
        std::string bytes = ReadAll(shot);
        // The file can exist while it is still being written. A BMP stores its total size at
        // offset 2, so the picture is whole when that equals the bytes read; 54 is the size of the
        // two headers before the pixels.
        return bytes.size() > 54 && Le32(bytes, 2) == bytes.size();
    }

    // Declared first, so destroyed last, after TearDown has ended the program and closed the
    // user's connection.
    testing_x11::XvfbServer server { 90 };
    fs::path work;
    Display* user { nullptr };
    pid_t child { -1 };
    ::Window window { 0 };
    int width { 0 };
    int height { 0 };
};

TEST_F(TalvorWindowTest, AKeyRunsItsBindingAndTheWindowShowsTheDevicesFrame)
{
    PointAndFocus();
    KeyCode f1 = XKeysymToKeycode(user, XK_F1);
    XTestFakeKeyEvent(user, f1, True, 0);
    XTestFakeKeyEvent(user, f1, False, 0);
    XSync(user, False);
    ASSERT_TRUE(WaitFor([&] { return ShotWritten(); }, 10)) << "F1's binding did not run";
    // The login screen stands still: the window keeps the frame the shot was taken of.
    XImage* image = Picture();
    ASSERT_NE(image, nullptr);
    std::string bmp = ReadAll(work / "shot" / "c0.bmp");
    int shotWidth = int(Le32(bmp, 18));
    int shotHeight = int(Le32(bmp, 22));
    // The loop below indexes both pictures with the window's size, so a mismatch has to stop the
    // test here.
    ASSERT_EQ(shotWidth, width);
    ASSERT_EQ(shotHeight, height);
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
    size_t rowBytes = (size_t(width) * 3 + 3) & ~size_t(3);
    int worst = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Bottom row first, blue green red.
            const char* pixel = &bmp[54 + size_t(height - 1 - y) * rowBytes + size_t(x) * 3];
            unsigned long shown = XGetPixel(image, x, y);
            for (int channel = 0; channel < 3; ++channel)
                worst = std::max(worst, std::abs(int(shown >> (8 * channel) & 0xFF) - int(uint8_t(pixel[channel]))));
        }
    XDestroyImage(image);
    // Each channel may differ by up to 2 of 255 levels.
    EXPECT_LE(worst, 2);
    Close();
    EXPECT_EQ(Ended(20), 0);
}

TEST_F(TalvorWindowTest, AClickReachesTheInputDispatch)
{
    PointAndFocus();
    XTestFakeButtonEvent(user, 1, True, 0);
    XTestFakeButtonEvent(user, 1, False, 0);
    XSync(user, False);
    EXPECT_TRUE(WaitFor([&] { return ShotWritten(); }, 10)) << "the left button's binding did not run";
    Close();
    EXPECT_EQ(Ended(20), 0);
}

TEST_F(TalvorWindowTest, ClosingTheWindowEndsTheProgramWithZero)
{
    Close();
    EXPECT_EQ(Ended(20), 0);
    // Read after Ended, when the program has finished writing its log.
    std::string log = ReadAll(work / "Talvor.ef");
    EXPECT_NE(log.find("Game engine shut down"), std::string::npos) << log;
}

} // namespace
