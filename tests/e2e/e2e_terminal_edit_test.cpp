#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tests/e2e/e2e_support.h"

// The program at a terminal in its usual mode (whole lines, echo, output processing), where each
// line is typed through the line editor: the screen bytes of editing keys, recalled lines, keys
// typed ahead, the end-of-input keys and interrupts, and the terminal's settings after them.

namespace {

// What the terminal shows of the program's first lines (its output processing turns each line
// feed into CR LF, so that CR LF arrives as CR CR LF).
std::string start()
{
    std::string menu(e2e::menu_bytes);
    std::string s;
    for (char c : menu) {
        if (c == '\n')
            s += '\r';
        s += c;
    }
    return s + "Input k=";
}

// The editor draws a line from its first column, the program's text on it first.
const std::string redraw_k = "\rInput k=";

// The program on a pseudo-terminal with its usual settings; a copy of the terminal's own side
// stays open for its settings after the program has ended.
struct EditedRun {
    e2e::Pty pty;
    int terminal = -1;
    termios before{};
    pid_t pid = -1;

    // start: the program is started here; without it the test starts it in its own way.
    explicit EditedRun(const char* term = "xterm", bool suspend_key = true, bool start = true)
    {
        if (openpty(&pty.master, &pty.slave, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        if (!suspend_key) {
            termios t;
            tcgetattr(pty.slave, &t);
            t.c_cc[VSUSP] = _POSIX_VDISABLE;
            tcsetattr(pty.slave, TCSANOW, &t);
        }
        tcgetattr(pty.slave, &before);
        terminal = dup(pty.slave);
        if (!start)
            return;
        // The child takes the environment as it is when it starts.
        std::string old = std::getenv("TERM") != nullptr ? std::getenv("TERM") : "";
        setenv("TERM", term, 1);
        pid = e2e::spawn(pty.slave, pty.slave);
        setenv("TERM", old.c_str(), 1);
        close(pty.slave);
    }
    ~EditedRun()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            e2e::wait_exit(pid, 1000);
        }
        close(terminal);
        close(pty.master);
    }
    void type(std::string_view text) { e2e::write_all(pty.master, text); }
    std::string until(std::string_view want, int timeout_ms = 5000)
    {
        return e2e::read_until(pty.master, want, timeout_ms);
    }
    std::string quiet() { return e2e::read_for(pty.master, 400, 300); }
    // Waits until the editor has the terminal (no echo, no line discipline): it draws its line
    // before it sets its mode, and keys that came between would be echoed by the terminal too.
    void editing(int timeout_ms = 5000)
    {
        for (int waited = 0; waited < timeout_ms; ++waited) {
            termios now;
            tcgetattr(terminal, &now);
            if ((now.c_lflag & (ECHO | ICANON)) == 0)
                return;
            usleep(1000);
        }
        ADD_FAILURE() << "the editor did not take the terminal";
    }
    // until, then editing: for bytes that end in the editor's redraw of its line.
    std::string until_editing(std::string_view want, int timeout_ms = 5000)
    {
        std::string got = until(want, timeout_ms);
        editing();
        return got;
    }
    e2e::Exit end()
    {
        e2e::Exit e = e2e::wait_exit(pid, 5000);
        pid = -1;
        return e;
    }
    // Tells whether the terminal's settings are those it had before the program started.
    bool settings_as_before()
    {
        termios now;
        tcgetattr(terminal, &now);
        return now.c_iflag == before.c_iflag && now.c_oflag == before.c_oflag &&
               now.c_cflag == before.c_cflag && now.c_lflag == before.c_lflag &&
               std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(before.c_cc));
    }
};

// Tells whether the editor has started on a line after bytes: the last line ends in its redraw
// of the text the program wrote there, a prompt.
bool editor_waits(std::string_view bytes)
{
    std::size_t line = bytes.rfind('\n');
    std::string_view last = bytes.substr(line == std::string_view::npos ? 0 : line + 1);
    std::size_t cr = last.rfind('\r');
    if (cr == std::string_view::npos || cr + 1 == last.size() || last.back() != '=')
        return false;
    std::string_view redrawn = last.substr(cr + 1);
    std::string_view before = last.substr(0, cr);
    return before.size() >= redrawn.size() && before.substr(before.size() - redrawn.size()) == redrawn;
}

// Types each keys in turn and returns all that the terminal received. After a key that ends a
// line (Enter, or Ctrl+D alone on an empty line) the next is typed only once the editor waits again, so that it never arrives while the
// program is busy; the keys inside a line wait for the editor in the terminal's queue.
std::string session(EditedRun& t, const std::vector<std::string_view>& keys)
{
    std::string got = t.until_editing(start() + redraw_k);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        t.type(keys[i]);
        bool ends_line = keys[i].find('\n') != std::string_view::npos || keys[i] == "\x04";
        if (!ends_line || i + 1 == keys.size()) {
            got += t.quiet();
            continue;
        }
        std::size_t before = got.size();
        for (int waited = 0; waited < 100 && !(got.size() > before && editor_waits(got)); ++waited)
            got += e2e::read_for(t.pty.master, 50, 50);
        EXPECT_TRUE(editor_waits(got)) << testing::PrintToString(got);
        t.editing();
    }
    return got;
}

TEST(E2eTerminalEdit, PlainTypingShowsTheScreenOfTheTerminalsOwnEcho)
{
    // The same keys without editing keys, once through the editor and once through the
    // terminal's own line discipline (a terminal without cursor control, which the editor leaves
    // alone): the same screen.
    // Each line, and the prompt the program then waits at ("" for none: it waits on).
    const std::pair<std::string_view, std::string_view> keys[] = {
        {"2 0 1\n", "Input k="}, {"3\n", "x1="}, {"0\n", "x2="}, {"2\n", "Input k="},
        {"\n", ""}, {"1 1 2.5\n", "Input k="}, {"e\n", ""},
    };
    std::vector<std::string> screens;
    for (const char* term : {"xterm", "dumb"}) {
        SCOPED_TRACE(term);
        bool edited = std::string_view(term) != "dumb";
        EditedRun t(term);
        std::string got = edited ? t.until_editing(start() + redraw_k) : t.until(start());
        for (auto [k, prompt] : keys) {
            t.type(k);
            if (prompt.empty())
                got += t.quiet();
            else
                got += edited ? t.until_editing(std::string(prompt) + "\r" + std::string(prompt))
                              : t.until(std::string(prompt));
        }
        e2e::expect_exit(t.end());
        screens.push_back(testing::PrintToString(e2e::screen(got)));
        EXPECT_TRUE(t.settings_as_before());
    }
    EXPECT_EQ(screens[0], screens[1]);
    EditedRun t;
    std::string want = start() + redraw_k + "2 0 1\r\nx1=x2=  Integral=3.141593\r\r\nInput k=" + redraw_k;
    EXPECT_EQ(session(t, {"2 0 1\n"}), want);
}

TEST(E2eTerminalEdit, KeysTypedAsTheLineIsDrawnAreShownOnce)
{
    // Typed the moment the editor has drawn its line, before it need have set its own mode: the
    // terminal no longer echoes by then, so only the editor shows the keys.
    EditedRun t;
    std::string got = t.until(start() + redraw_k);
    t.type("2 0 1\n");
    got += t.until("Input k=" + redraw_k);
    t.type("e\n");
    got += t.quiet();
    e2e::expect_exit(t.end());
    std::vector<std::string> lines = e2e::screen(got);
    ASSERT_GE(lines.size(), 4u) << testing::PrintToString(got);
    EXPECT_EQ(lines[2], "Input k=2 0 1");
    EXPECT_EQ(lines[3], "x1=x2=  Integral=3.141593");
    EXPECT_TRUE(t.settings_as_before());
}

TEST(E2eTerminalEdit, LeftRightAndBackspaceEditTheMiddleOfAnAnswer)
{
    // 5 0 1 typed, then the 5 made a 2 and the 1 a 3: Left four times, BackSpace, 2, End,
    // BackSpace, 3. The editor moves back a cell with BS and draws the rest of a changed line
    // from the column where it changed.
    EditedRun t;
    std::string got = session(t, {"5 0 1", "\x1b[D\x1b[D\x1b[D\x1b[D", "\x7f", "2", "\x1b[F", "\x7f", "3", "\n"});
    EXPECT_EQ(got, start() + redraw_k + "5 0 1" + "\b\b\b\b" + "\r\x1b[9G 0 1\x1b[K\b\b\b\b" +
                       "\r\x1b[9G2 0 1\b\b\b\b" + " 0 1" + "\r\x1b[13G\x1b[K" + "3" +
                       "\r\nx1=x2=  Integral=4.996183\r\r\nInput k=" + redraw_k);
    EXPECT_EQ(e2e::screen(got).at(2), "Input k=2 0 3");
}

TEST(E2eTerminalEdit, UpRecallsTheLastLineAndEnterAnswersWithIt)
{
    // Up, Enter: the same pass again. Up, BackSpace, 3, Enter: the last limit changed. Up twice
    // and Down: the line before the last and back.
    EditedRun t;
    std::string got = session(t, {"2 0 1\n", "\x1b[A", "\n", "\x1b[A", "\x7f" "3\n", "\x1b[A\x1b[A\x1b[B", "\n"});
    const std::string result1 = "\r\nx1=x2=  Integral=3.141593\r\r\nInput k=" + redraw_k;
    const std::string result3 = "\r\nx1=x2=  Integral=4.996183\r\r\nInput k=" + redraw_k;
    EXPECT_EQ(got, start() + redraw_k + "2 0 1" + result1 + "\r\x1b[9G2 0 1" + result1 + "\r\x1b[9G2 0 1" +
                       "\r\x1b[13G\x1b[K3" + result3 + "\r\x1b[9G2 0 3" + "\r\x1b[13G1" + "\r\x1b[13G3" + result3);
    std::vector<std::string> lines = e2e::screen(got);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[4], "Input k=2 0 1");
    EXPECT_EQ(lines[6], "Input k=2 0 3");
    EXPECT_EQ(lines[8], "Input k=2 0 3");
}

TEST(E2eTerminalEdit, CtrlRFindsAnEarlierLine)
{
    EditedRun t;
    std::string got = session(t, {"2 0 1\n", "4 0 3\n", "\x12", "2 0", "\n"});
    std::vector<std::string> lines = e2e::screen(got);
    // The line found stands after the prompt, and the search's own line is gone.
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[6], "Input k=2 0 1");
    EXPECT_EQ(lines[7], "x1=x2=  Integral=3.141593");
    EXPECT_EQ(lines[8], "Input k=");
}

TEST(E2eTerminalEdit, LineTypedAheadDuringALongPassArrivesAsTheTerminalShowedIt)
{
    // Function 4 over 2*10^8 panels takes seconds. The program is stopped while it computes, so
    // that the next line is surely typed while the program is busy: the terminal shows it at
    // once, and it answers the next prompts without being shown again.
    EditedRun t;
    EXPECT_EQ(t.until_editing(start() + redraw_k), start() + redraw_k);
    t.type("4 0 2e7\n");
    EXPECT_EQ(t.until("x2="), "4 0 2e7\r\nx1=x2=");
    kill(t.pid, SIGSTOP);
    t.type("2 0 1\n");
    EXPECT_EQ(t.until("\r\n"), "2 0 1\r\n");
    kill(t.pid, SIGCONT);
    // However long the pass takes on this build (a sanitizer's is many times slower).
    EXPECT_EQ(t.until_editing("x1=x2=  Integral=3.141593\r\r\nInput k=" + redraw_k, 300000),
              "  Integral=-12925583.379956\r\r\nInput k=x1=x2=  Integral=3.141593\r\r\nInput k=" + redraw_k);
    t.type("e\n");
    EXPECT_EQ(t.until("\r\n"), "e\r\n");
    e2e::expect_exit(t.end());
    EXPECT_TRUE(t.settings_as_before());
}

TEST(E2eTerminalEdit, CtrlDOnAnEmptyLineEndsTheInputOfOneRead)
{
    // At "Input k=" the pass goes on with k still 0, then at "x1=" with x1 unset.
    EditedRun t;
    std::string got = session(t, {"\x04", "\x04", "1\n", "2\n", "\x04", "1\n", "e\n"});
    EXPECT_EQ(got, start() + redraw_k + "x1=" + "\rInput k=x1=" + "x2=" + "\rInput k=x1=x2=" + "1" +
                       "\r\n  Integral=0.000000\r\r\nInput k=" + redraw_k + "2\r\nx1=" + "\rx1=" + "x2=" +
                       "\rx1=x2=" + "1\r\n  Integral=0.000000\r\r\nInput k=" + redraw_k + "e\r\n");
    e2e::expect_exit(t.end());
}

TEST(E2eTerminalEdit, CtrlDInsideALineDeletesTheCharacterUnderTheCursor)
{
    EditedRun t;
    // Home and Ctrl+D: the first 2 goes. End and Ctrl+D: nothing to delete, a bell.
    std::string got = session(t, {"22 0 1", "\x01\x04", "\x05\x04", "\n"});
    std::vector<std::string> lines = e2e::screen(got);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Input k=2 0 1");
    EXPECT_EQ(lines[3], "x1=x2=  Integral=3.141593");
}

TEST(E2eTerminalEdit, ByteEndOfInputEndsTheLineThere)
{
    // With the terminal's stop key off, Ctrl+Z is the byte 0x1A: a line that begins with it is
    // the end of input of one read, and text before it comes without its line end.
    EditedRun t("xterm", false);
    // The last two lines together: after the first, the editor starts on a line with nothing on
    // the screen to redraw.
    std::string got = session(t, {"\x1a\n", "0 1\n", "7\x1a" "9\nx\n"});
    EXPECT_EQ(got, start() + redraw_k + "^Z\r\nx1=" + "\rx1=" + "0 1\r\nx2=  Integral=0.000000\r\r\nInput k=" +
                       redraw_k + "7^Z9\r\n" + "x\r\nx1=x2=  Integral=0.000000\r\r\nInput k=");
    e2e::expect_exit(t.end());
    EXPECT_TRUE(t.settings_as_before());
}

TEST(E2eTerminalEdit, BytesAboveAsciiArriveAsTyped)
{
    // The byte 0xE9 after the 0 is no digit: x2 keeps its unset value, and the next "Input k="
    // meets the byte and ends the dialogue. Dropped, it would have let 1 answer x2.
    EditedRun t;
    std::string got = session(t, {"2 0\xe9 1\n"});
    EXPECT_EQ(got, start() + redraw_k + "2 0\\U+00E9 1\r\nx1=x2=  Integral=0.000000\r\r\nInput k=");
    e2e::expect_exit(t.end());
}

TEST(E2eTerminalEdit, CtrlCEndsTheProgramAndLeavesTheTerminalAsItWas)
{
    // At a prompt, where the editor has the terminal, and during a long pass, where it has not.
    for (bool during_pass : {false, true}) {
        SCOPED_TRACE(during_pass ? "during a pass" : "at a prompt");
        EditedRun t;
        EXPECT_EQ(t.until_editing(start() + redraw_k), start() + redraw_k);
        if (during_pass) {
            t.type("4 0 1e12\n");
            EXPECT_EQ(t.until("x2="), "4 0 1e12\r\nx1=x2=");
        } else {
            t.type("2 0");
            EXPECT_EQ(t.until("2 0"), "2 0");
        }
        t.type("\x03");
        e2e::Exit e = t.end();
        EXPECT_FALSE(e.exited);
        EXPECT_EQ(e.signal, SIGINT);
        EXPECT_TRUE(t.settings_as_before());
    }
}

// The program as a job of a shell with job control: a session leader that starts it in a process
// group of its own in the terminal's foreground, waits for it and tells the test through a pipe
// when it has stopped (byte 's') or ended (byte 'e', then its wait status); a byte from the test
// puts it in the foreground again and continues it (fg).
struct Job {
    EditedRun& t;
    pid_t shell = -1;
    int events = -1;  // from the shell
    int orders = -1;  // to the shell

    explicit Job(EditedRun& run) : t(run)
    {
        int to_test[2], to_shell[2];
        if (pipe(to_test) != 0 || pipe(to_shell) != 0)
            throw std::runtime_error("pipe failed");
        shell = fork();
        if (shell == 0) {
            close(to_test[0]);
            close(to_shell[1]);
            setsid();
            ioctl(t.terminal, TIOCSCTTY, 0);
            signal(SIGTTOU, SIG_IGN);
            pid_t program = fork();
            if (program == 0) {
                setpgid(0, 0);
                signal(SIGTTOU, SIG_DFL);
                dup2(t.terminal, 0);
                dup2(t.terminal, 1);
                for (int fd = 3; fd < 1024; ++fd)
                    close(fd);
                setenv("TERM", "xterm", 1);
                execv(e2e::native()[0].c_str(), std::vector<char*>{const_cast<char*>(e2e::native()[0].c_str()), nullptr}.data());
                _exit(127);
            }
            setpgid(program, program);
            tcsetpgrp(t.terminal, program);
            for (;;) {
                int status = 0;
                if (waitpid(program, &status, WUNTRACED) != program)
                    _exit(1);
                if (WIFSTOPPED(status)) {
                    tcsetpgrp(t.terminal, getpgrp());
                    e2e::write_all(to_test[1], "s");
                    char go;
                    if (read(to_shell[0], &go, 1) != 1)
                        _exit(1);
                    tcsetpgrp(t.terminal, program);
                    kill(-program, SIGCONT);
                    continue;
                }
                e2e::write_all(to_test[1], "e");
                e2e::write_all(to_test[1], std::string_view(reinterpret_cast<const char*>(&status), sizeof status));
                _exit(0);
            }
        }
        close(to_test[1]);
        close(to_shell[0]);
        events = to_test[0];
        orders = to_shell[1];
    }
    ~Job()
    {
        close(events);
        close(orders);
        if (shell > 0)
            e2e::wait_exit(shell, 5000);
    }
    // Waits for the shell's next event and returns it (0 if none came), with the program's wait
    // status after its end.
    char next(int* status = nullptr)
    {
        pollfd p{events, POLLIN, 0};
        char e = '\0';
        if (poll(&p, 1, 10000) != 1 || read(events, &e, 1) != 1)
            return '\0';
        if (e == 'e' && status != nullptr && read(events, status, sizeof *status) != sizeof *status)
            return '\0';
        return e;
    }
    void fg() { e2e::write_all(orders, "g"); }
};

TEST(E2eTerminalEdit, CtrlZStopsWithTheTerminalAsItWasAndFgGoesOnWithTheLine)
{
    EditedRun t("xterm", true, false);
    Job job(t);
    EXPECT_EQ(t.until_editing(start() + redraw_k), start() + redraw_k);
    t.type("2 0");
    EXPECT_EQ(t.until("2 0"), "2 0");
    t.type("\x1a");
    ASSERT_EQ(job.next(), 's');
    EXPECT_TRUE(t.settings_as_before());
    job.fg();
    // The line is drawn anew where the cursor is, and the editing goes on.
    EXPECT_EQ(t.until("Input k=2 0"), "\r\x1b[KInput k=2 0");
    t.type(" 1\n");
    EXPECT_EQ(t.until_editing("Input k=" + redraw_k), " 1\r\nx1=x2=  Integral=3.141593\r\r\nInput k=" + redraw_k);
    t.type("e\n");
    EXPECT_EQ(t.until("\r\n"), "e\r\n");
    int status = -1;
    ASSERT_EQ(job.next(&status), 'e');
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(t.settings_as_before());
}

TEST(E2eTerminalEdit, LinesPastedTogetherAreEachShownAtTheirPrompt)
{
    // The editor reads only its line; the next, which arrived while it had the terminal and was
    // not shown, is shown at the next prompt.
    EditedRun t;
    std::string got = session(t, {"2 0 1\n3 0 1\ne\n"});
    EXPECT_EQ(got, start() + redraw_k + "2 0 1\r\nx1=x2=  Integral=3.141593\r\r\nInput k=" + redraw_k +
                       "3 0 1\r\nx1=x2=  Integral=-1.666667\r\r\nInput k=" + redraw_k + "e\r\n");
    e2e::expect_exit(t.end());
}

TEST(E2eTerminalEdit, ALineStopsGrowingAtTheTerminalsLineLength)
{
    // A line of 5099 characters keeps its first 4095, as a terminal's own line would: "7 0 0",
    // blanks, and the 2 in the 4095th place; the " 0 1" after it is lost. So the first pass
    // integrates function 7, and the second, function 2, waits at "x1=".
    EditedRun t;
    EXPECT_EQ(t.until_editing(start() + redraw_k), start() + redraw_k);
    t.type("7 0 0" + std::string(4089, ' ') + "2 0 1\n");
    std::string got = t.until("Input k=x1=\rInput k=x1=", 20000);
    const std::string tail = "\r\nx1=x2=  Integral=0.000000\r\r\nInput k=x1=\rInput k=x1=";
    ASSERT_GE(got.size(), tail.size());
    EXPECT_EQ(got.substr(got.size() - tail.size()), tail);
    t.type("0 1\n");
    EXPECT_EQ(t.until_editing("Input k=" + redraw_k), "0 1\r\nx2=  Integral=3.141593\r\r\nInput k=" + redraw_k);
}

}  // namespace
