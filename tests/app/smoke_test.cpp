// Starts the real program under the test display, waits for its two windows,
// presses 'q' in the render window and expects a clean exit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> run_lines(const std::string& cmd)
{
    std::vector<std::string> lines;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return lines;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) {
        std::string s = buf;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        if (!s.empty()) lines.push_back(s);
    }
    pclose(p);
    return lines;
}

// Windows of process `pid` with the title.
std::vector<std::string> windows_of(pid_t pid, const char* title)
{
    return run_lines("xdotool search --all --pid " + std::to_string(pid) + " --name '" + title +
                     "' 2>/dev/null");
}

std::string read_all(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Smoke, BothWindowsAppearAndQQuitsWithStatusZero)
{
    // CTest names the program in ZEMPH_BINARY; it is built next to this test.
    std::string program;
    if (const char* env = std::getenv("ZEMPH_BINARY"); env && *env) {
        program = env;
    } else {
        char self[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(n, 0);
        program = std::string(self, static_cast<size_t>(n));
        program = program.substr(0, program.rfind('/') + 1) + "zemph";
    }
    const char* binary = program.c_str();
    ASSERT_EQ(access(binary, X_OK), 0) << binary;
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    const char* title = "zemph by Tollemar";

    char dir_templ[] = "/tmp/zemph_smoke_XXXXXX";
    ASSERT_NE(mkdtemp(dir_templ), nullptr);
    const std::string out_path = std::string(dir_templ) + "/stdout";
    const std::string err_path = std::string(dir_templ) + "/stderr";
    const auto launch = [&]() -> pid_t {
        const pid_t child = fork();
        if (child == 0) {
            if (!std::freopen(out_path.c_str(), "w", stdout) || !std::freopen(err_path.c_str(), "w", stderr))
                _exit(126);
            // Fail rather than fall back to a text-mode video driver.
            setenv("SDL_VIDEODRIVER", "x11", 1);
            execl(binary, binary, static_cast<char*>(nullptr));
            _exit(127);
        }
        return child;
    };

    using clock = std::chrono::steady_clock;
    std::vector<std::string> found;
    pid_t pid = -1;
    int status = 0;
    bool exited = false;
    // The shared test display now and then refuses a connection under load;
    // the program then ends at once with its message, and is started again.
    for (int attempt = 0; attempt < 3 && found.size() < 2; ++attempt) {
        pid = launch();
        ASSERT_GE(pid, 0);
        exited = false;
        const auto appear_by = clock::now() + std::chrono::seconds(60);
        while (clock::now() < appear_by && !exited) {
            found = windows_of(pid, title);
            if (found.size() >= 2) break;
            exited = waitpid(pid, &status, WNOHANG) == pid;
            if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        if (exited && read_all(err_path).find("Couldn't open X11 display") == std::string::npos) break;
    }
    if (found.size() < 2 && !exited) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    ASSERT_GE(found.size(), 2u) << "the render window and the control panel\n" << read_all(err_path);

    // The render window is the one of 512 x 512 pixels.
    std::string render_window;
    for (const std::string& id : found) {
        for (const std::string& line : run_lines("xdotool getwindowgeometry " + id))
            if (line.find("Geometry: 512x512") != std::string::npos) render_window = id;
    }
    if (render_window.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    ASSERT_FALSE(render_window.empty());

    // The program reads held keys, so 'q' is held down across a few polls.
    const auto exit_by = clock::now() + std::chrono::seconds(60);
    while (!exited && clock::now() < exit_by) {
        (void)std::system(
            ("xdotool windowfocus " + render_window + " keydown q sleep 0.3 keyup q 2>/dev/null").c_str());
        for (int i = 0; i < 50 && !exited; ++i) {
            exited = waitpid(pid, &status, WNOHANG) == pid;
            if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(exited) << read_all(err_path);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_all(err_path);
    EXPECT_NE(read_all(err_path).find("<ESC> or <q> pressed. clean up!"), std::string::npos)
        << read_all(err_path);
    EXPECT_EQ(read_all(out_path).rfind("zemph by Tollemar\n\n", 0), 0u);
}

}  // namespace
