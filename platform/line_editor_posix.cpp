#include "platform/line_editor.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <cwchar>
#include <histedit.h>
#include <iterator>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

// The editor is libedit in its emacs key map. While it waits for a line, the terminal is in the
// editor's mode, and a signal that ends or stops the program first puts it back exactly as it
// was; after a continue the editor's mode returns and the line is drawn anew. The editor reads no
// start-up file and keeps its history in memory for the session only.

// The terminal's capabilities that the editor asks for are answered in
// terminal_capabilities_posix.cpp, without a terminal database.

namespace platform {

namespace {

// The longest line, in bytes with its line feed, and in characters while it is edited: the
// length of a terminal's own line, and the input stream's chunk.
constexpr std::size_t line_cap = 4096;
// Lines of the session that can be recalled; the oldest go first.
constexpr int history_size = 100;
// The longest text kept of the screen line the program has written.
constexpr std::size_t shown_cap = 200;

// The text on the terminal's current line, as far as the program wrote it.
struct ScreenLine {
    char text[shown_cap];
    std::size_t len = 0;
    bool known = true;  // plain printable ASCII, and not too long to keep
};

// The editor's key reader. The program sets no locale: each byte is a character of the same
// value, and the line comes out as the bytes typed (the editor shows a byte above 0x7E as its
// octal code).
struct KeyReader {
    wchar_t queue[20];  // keys read and not yet handed over
    std::size_t queue_pos = 0;
    std::size_t queue_len = 0;
};

struct Editor {
    int applies = 0;  // 1: the terminal can be edited on, -1: never, 0: not yet known
    bool tried = false;
    EditLine* el = nullptr;
    HistoryW* history = nullptr;
    // The line read but not yet delivered, when a read asked for less than the whole line.
    char line[line_cap];
    std::size_t line_pos = 0;
    std::size_t line_len = 0;
    // Bytes that arrived while the editor had the terminal, which it did not show: the next line
    // is read through the editor even when the terminal already holds it whole.
    bool unshown_pending = false;
    wchar_t prompt[shown_cap + 1];
};

ScreenLine screen;
KeyReader keys;
Editor editor;

// The terminal's settings as the editor found them, and the editor's own, for the signals that
// come while it has the terminal.
termios found_mode;
termios editing_mode;
volatile std::sig_atomic_t editing_mode_known = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t redraw_due = 0;

// The signals that end the program, and those that stop it, by their default.
constexpr int ending_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr int stopping_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr int other_signals[] = {SIGCONT, SIGWINCH};

void on_ending_signal(int signal)
{
    // The handler is reset to the default as it starts (SA_RESETHAND), and the signal is not
    // held while it runs (SA_NODEFER): raising it again ends the program as the signal would.
    int saved = errno;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &found_mode);
    raise(signal);
    errno = saved;
}

void on_stopping_signal(int signal)
{
    int saved = errno;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &found_mode);
    struct sigaction now {};
    struct sigaction mine {};
    now.sa_handler = SIG_DFL;
    sigemptyset(&now.sa_mask);
    sigaction(signal, &now, &mine);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    // Continued: the editor's mode again, and this handler.
    sigaction(signal, &mine, nullptr);
    if (editing_mode_known)
        tcsetattr(STDIN_FILENO, TCSADRAIN, &editing_mode);
    redraw_due = 1;
    errno = saved;
}

void on_other_signal(int signal)
{
    // The line is drawn anew, in a window of another size after SIGWINCH.
    if (signal == SIGWINCH)
        resized = 1;
    redraw_due = 1;
}

// Signal handling while the editor has the terminal; the dispositions found are kept to be put
// back.
struct Handlers {
    struct sigaction ending[std::size(ending_signals)];
    struct sigaction stopping[std::size(stopping_signals)];
    struct sigaction other[std::size(other_signals)];
};

void set_handlers(Handlers& old)
{
    struct sigaction a {};
    sigemptyset(&a.sa_mask);
    // No SA_RESTART: the editor's read returns when a signal has come.
    a.sa_handler = on_ending_signal;
    a.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
        sigaction(ending_signals[i], nullptr, &old.ending[i]);
        // A signal the program was started ignoring stays ignored.
        if (old.ending[i].sa_handler != SIG_IGN)
            sigaction(ending_signals[i], &a, nullptr);
    }
    a.sa_handler = on_stopping_signal;
    a.sa_flags = 0;
    for (std::size_t i = 0; i < std::size(stopping_signals); ++i) {
        sigaction(stopping_signals[i], nullptr, &old.stopping[i]);
        if (old.stopping[i].sa_handler != SIG_IGN)
            sigaction(stopping_signals[i], &a, nullptr);
    }
    a.sa_handler = on_other_signal;
    for (std::size_t i = 0; i < std::size(other_signals); ++i)
        sigaction(other_signals[i], &a, &old.other[i]);
}

void restore_handlers(const Handlers& old)
{
    for (std::size_t i = 0; i < std::size(ending_signals); ++i)
        sigaction(ending_signals[i], &old.ending[i], nullptr);
    for (std::size_t i = 0; i < std::size(stopping_signals); ++i)
        sigaction(stopping_signals[i], &old.stopping[i], nullptr);
    for (std::size_t i = 0; i < std::size(other_signals); ++i)
        sigaction(other_signals[i], &old.other[i], nullptr);
}

// Tells whether byte b, typed, is dropped: once the line is full,
// nothing more is inserted into it, as a terminal drops what is typed beyond its line's length.
bool dropped(EditLine* el, unsigned char b)
{
    const LineInfoW* li = el_wline(el);
    bool full = static_cast<std::size_t>(li->lastchar - li->buffer) >= line_cap - 1;
    // Printable bytes insert themselves; Ctrl+V inserts the next key.
    return full && ((b >= 0x20 && b != 0x7F) || b == 0x16);
}

// The key that redraws the line, bound for the editor's own use.
constexpr wchar_t redraw_key = 0x1D;

// Reads one byte of standard input: 1, 0 at its end, -1 on an error; 2, reading nothing, when
// the line is due to be drawn anew (after a continue or a change of the window's size). Those
// signals are held while the flag is looked at and let in only while the read waits, so that none
// comes between the two unseen.
int read_byte(unsigned char& b)
{
    sigset_t waking, old;
    sigemptyset(&waking);
    for (int signal : stopping_signals)
        sigaddset(&waking, signal);
    for (int signal : other_signals)
        sigaddset(&waking, signal);
    for (;;) {
        sigprocmask(SIG_BLOCK, &waking, &old);
        if (redraw_due) {
            redraw_due = 0;
            sigprocmask(SIG_SETMASK, &old, nullptr);
            return 2;
        }
        pollfd p{STDIN_FILENO, POLLIN, 0};
        int r = ppoll(&p, 1, nullptr, &old);
        int error = errno;
        sigprocmask(SIG_SETMASK, &old, nullptr);
        if (r < 0 && error == EINTR)
            continue;
        if (r < 0)
            return -1;
        ssize_t got = read(STDIN_FILENO, &b, 1);
        if (got >= 0)
            return static_cast<int>(got);
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
    }
}

// Reads the rest of a key that began with ESC and queues it: the cursor and editing keys as the
// control keys of the same commands, so that each is one key to the editor (also where it
// searches, which a key ends), any other sequence as it came.
int read_sequence()
{
    unsigned char seq[16];
    std::size_t n = 0;
    bool redraw = false;
    int r = 0;
    while ((r = read_byte(seq[n])) == 2)
        redraw = true;
    if (r <= 0)
        return r;
    ++n;
    if (seq[0] == '[' || seq[0] == 'O') {
        // Parameters and intermediates up to the final byte.
        do {
            while ((r = read_byte(seq[n])) == 2)
                redraw = true;
            if (r <= 0)
                return r;
        } while (!(seq[n] >= 0x40 && seq[n] <= 0x7E) && ++n < sizeof seq);
        if (n < sizeof seq)
            ++n;
    }
    struct Key {
        const char* seq;    // after ESC
        const char* keys;   // the same command's keys
    };
    static constexpr Key keys_of[] = {
        {"[A", "\x10"}, {"OA", "\x10"}, {"[B", "\x0E"}, {"OB", "\x0E"},  // Up, Down: Ctrl+P, Ctrl+N
        {"[C", "\x06"}, {"OC", "\x06"}, {"[D", "\x02"}, {"OD", "\x02"},  // Right, Left: Ctrl+F, Ctrl+B
        {"[H", "\x01"}, {"OH", "\x01"}, {"[1~", "\x01"}, {"[7~", "\x01"},  // Home: Ctrl+A
        {"[F", "\x05"}, {"OF", "\x05"}, {"[4~", "\x05"}, {"[8~", "\x05"},  // End: Ctrl+E
        {"[1;5C", "\033f"}, {"[1;3C", "\033f"},  // Ctrl+Right, Alt+Right: Alt+F
        {"[1;5D", "\033b"}, {"[1;3D", "\033b"},  // Ctrl+Left, Alt+Left: Alt+B
    };
    for (const Key& k : keys_of) {
        if (std::strlen(k.seq) != n || std::memcmp(k.seq, seq, n) != 0)
            continue;
        for (const char* c = k.keys; *c != '\0'; ++c)
            keys.queue[keys.queue_len++] = static_cast<unsigned char>(*c);
        n = 0;
        break;
    }
    if (n > 0) {
        keys.queue[keys.queue_len++] = 0x1B;
        for (std::size_t i = 0; i < n; ++i)
            keys.queue[keys.queue_len++] = seq[i];
    }
    if (redraw)
        keys.queue[keys.queue_len++] = redraw_key;
    return 1;
}

// Learns the editor's mode once it has set it, for a continue after a stop; keys that the
// terminal has turned off are turned off in it, should the editor have turned them on.
void settle_editing_mode()
{
    if (editing_mode_known)
        return;
    // Asked before the editor has set its mode, the terminal is still in the mode found.
    if (tcgetattr(STDIN_FILENO, &editing_mode) != 0 || (editing_mode.c_lflag & ICANON) != 0)
        return;
    bool changed = false;
    for (int key : {VINTR, VQUIT, VSUSP, VSTART, VSTOP}) {
        if (found_mode.c_cc[key] == _POSIX_VDISABLE && editing_mode.c_cc[key] != _POSIX_VDISABLE) {
            editing_mode.c_cc[key] = _POSIX_VDISABLE;
            changed = true;
        }
    }
    if (changed)
        tcsetattr(STDIN_FILENO, TCSADRAIN, &editing_mode);
    editing_mode_known = 1;
}

// The editor's way to read a key: one byte at a time, so that nothing after the line is taken
// from the terminal.
int read_key(EditLine* el, wchar_t* out)
{
    settle_editing_mode();
    while (keys.queue_pos == keys.queue_len) {
        keys.queue_pos = keys.queue_len = 0;
        unsigned char b;
        int r = read_byte(b);
        if (r <= 0)
            return r;
        if (r == 2) {
            // After a stop and continue, or a change of the window's size, the screen line may
            // no longer be the editor's: it draws the line anew.
            if (resized) {
                resized = 0;
                el_resize(el);
            }
            keys.queue[keys.queue_len++] = redraw_key;
        } else if (b == 0x1B) {
            r = read_sequence();
            if (r <= 0)
                return r;
        } else if (!dropped(el, b)) {
            keys.queue[keys.queue_len++] = b;
        }
    }
    *out = keys.queue[keys.queue_pos++];
    return 1;
}

// Ctrl+D: on an empty line the end of input, as at the terminal, without a mark on the screen;
// otherwise deletes the character under the cursor.
unsigned char delete_or_end(EditLine* el, int)
{
    const LineInfoW* li = el_wline(el);
    if (li->lastchar == li->buffer)
        return CC_EOF;
    if (li->cursor == li->lastchar)
        return CC_ERROR;
    el_cursor(el, 1);
    el_wdeletestr(el, 1);
    return CC_REFRESH;
}

wchar_t* prompt_of(EditLine*)
{
    // The editor asks for its prompt when it draws the line, first right after it has set its mode.
    settle_editing_mode();
    return editor.prompt;
}

bool set_up(Editor& e)
{
    e.el = el_init("simpson", stdin, stdout, stderr);
    if (e.el == nullptr)
        return false;
    e.history = history_winit();
    if (e.history == nullptr)
        return false;
    HistEventW event;
    history_w(e.history, &event, H_SETSIZE, history_size);
    history_w(e.history, &event, H_SETUNIQUE, 1);
    el_wset(e.el, EL_EDITOR, L"emacs");
    el_wset(e.el, EL_GETCFN, read_key);
    el_wset(e.el, EL_PROMPT, prompt_of);
    el_wset(e.el, EL_HIST, history_w, e.history);
    el_wset(e.el, EL_ADDFN, L"delete-or-end", L"Ctrl+D", delete_or_end);
    struct Binding {
        const wchar_t* key;
        const wchar_t* command;
    };
    static constexpr Binding bindings[] = {
        {L"^D", L"delete-or-end"},
        {L"^]", L"ed-redisplay"},
        {L"^R", L"em-inc-search-prev"},
        {L"^W", L"ed-delete-prev-word"},
        {L"\\e[3~", L"ed-delete-next-char"},
        // 0x1A goes into the line as the terminal would deliver it (when it does not stop the
        // program); the input stream ends the line there.
        {L"^Z", L"ed-insert"},
        // The commands that insert text other than the keys typed, which could grow a line
        // without end.
        {L"^Y", L"ed-unassigned"},
        {L"\\e^_", L"ed-unassigned"},
    };
    for (const Binding& b : bindings)
        el_wset(e.el, EL_BIND, b.key, b.command, nullptr);
    // The editor's mode takes the terminal's keys, but would turn on again those that the
    // terminal has turned off: they stay off.
    struct Key {
        int index;
        const wchar_t* off;
    };
    static constexpr Key signal_keys[] = {
        {VINTR, L"-intr"}, {VQUIT, L"-quit"}, {VSUSP, L"-susp"}, {VSTART, L"-start"}, {VSTOP, L"-stop"},
    };
    for (const Key& k : signal_keys)
        if (found_mode.c_cc[k.index] == _POSIX_VDISABLE)
            el_wset(e.el, EL_SETTY, L"-d", k.off, nullptr);
    // Bytes above 0x7F are characters typed, not the editor's Alt keys.
    for (int b = 0x80; b <= 0xFF; ++b) {
        wchar_t key[8];
        std::swprintf(key, 8, L"\\%03o", b);
        el_wset(e.el, EL_BIND, key, L"ed-insert", nullptr);
    }
    return true;
}

// Tells whether reads of standard input go through the editor now.
bool applies(Editor& e)
{
    if (e.applies == 0) {
        e.applies = -1;
        struct stat in, out;
        const char* term = std::getenv("TERM");
        if (isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1 && fstat(STDIN_FILENO, &in) == 0 &&
            fstat(STDOUT_FILENO, &out) == 0 && in.st_rdev == out.st_rdev && term != nullptr && *term != '\0' &&
            std::strcmp(term, "dumb") != 0 && std::strcmp(term, "emacs") != 0)
            e.applies = 1;
    }
    if (e.applies < 0 || !screen.known)
        return false;
    termios t;
    return tcgetattr(STDIN_FILENO, &t) == 0 && (t.c_lflag & ICANON) != 0 && (t.c_lflag & ECHO) != 0;
}

// Tells whether the terminal holds a whole line typed ahead, which it has shown already, or an
// end of input.
bool line_waiting()
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

long read_plain(char* buf, std::size_t cap)
{
    for (;;) {
        ssize_t got = read(STDIN_FILENO, buf, cap);
        if (got >= 0 || errno != EINTR)
            return static_cast<long>(got);
    }
}

// Copies the entered line, as the bytes typed, into e.line: at most a line's length, and its
// line feed.
void keep_line(Editor& e, const wchar_t* line, int count)
{
    e.line_pos = 0;
    e.line_len = 0;
    // The line ends in the line feed of Enter; a line feed inserted literally stays in it.
    if (count > 0 && line[count - 1] == L'\n')
        --count;
    for (int i = 0; i < count && e.line_len < line_cap - 1; ++i)
        e.line[e.line_len++] = static_cast<char>(static_cast<unsigned char>(line[i]));
    e.line[e.line_len++] = '\n';
}

// Adds the line to those that can be recalled, unless it is blank.
void remember(Editor& e, const wchar_t* line, int count)
{
    static wchar_t text[line_cap];
    std::size_t n = 0;
    bool blank = true;
    for (int i = 0; i < count && line[i] != L'\n' && n < line_cap - 1; ++i) {
        blank = blank && (line[i] == L' ' || line[i] == L'\t');
        text[n++] = line[i];
    }
    text[n] = L'\0';
    if (blank)
        return;
    HistEventW event;
    history_w(e.history, &event, H_ENTER, text);
}

long deliver(Editor& e, char* buf, std::size_t cap)
{
    std::size_t n = e.line_len - e.line_pos < cap ? e.line_len - e.line_pos : cap;
    std::memcpy(buf, e.line + e.line_pos, n);
    e.line_pos += n;
    return static_cast<long>(n);
}

}  // namespace

void note_shown(const char* p, std::size_t n)
{
    // Only a terminal's screen line is ever redrawn: output to a file or a pipe is not looked at.
    static const bool on_terminal = isatty(STDOUT_FILENO) == 1;
    if (!on_terminal)
        return;
    std::size_t from = n;
    while (from > 0 && p[from - 1] != '\n' && p[from - 1] != '\r')
        --from;
    if (from > 0) {
        screen.len = 0;
        screen.known = true;
    }
    for (std::size_t i = from; i < n && screen.known; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (c < 0x20 || c > 0x7E || screen.len == shown_cap) {
            screen.known = false;
            break;
        }
        screen.text[screen.len++] = static_cast<char>(c);
    }
}

bool read_edited(char* buf, std::size_t cap, long& got)
{
    Editor& e = editor;
    if (e.line_pos < e.line_len) {
        got = deliver(e, buf, cap);
        return true;
    }
    if (!applies(e))
        return false;
    if (!e.unshown_pending && line_waiting()) {
        // Typed ahead while the program was busy: the terminal has shown it already.
        got = read_plain(buf, cap);
        if (got > 0 && buf[got - 1] == '\n')
            screen.len = 0;
        return true;
    }
    // The editor puts the terminal in a mode of its own making when it is set up and after each
    // line, which can differ from the one it found (keys the terminal had turned off come back):
    // the mode found is put back each time.
    if (tcgetattr(STDIN_FILENO, &found_mode) != 0)
        return false;
    if (!e.tried) {
        e.tried = true;
        bool ready = set_up(e);
        tcsetattr(STDIN_FILENO, TCSADRAIN, &found_mode);
        if (!ready) {
            e.applies = -1;
            return false;
        }
    }
    // The editor draws the line from its first column, the program's text on it first.
    for (std::size_t i = 0; i < screen.len; ++i)
        e.prompt[i] = static_cast<unsigned char>(screen.text[i]);
    e.prompt[screen.len] = L'\0';
    if (screen.len > 0 && write(STDOUT_FILENO, "\r", 1) != 1)
        return false;
    editing_mode_known = 0;
    redraw_due = 0;
    resized = 0;
    Handlers old;
    set_handlers(old);
    // The editor draws its line before it sets its mode: keys typed in between would be echoed by
    // the terminal and drawn by the editor too. Quiet from here, they wait unshown for the editor.
    termios quiet = found_mode;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    int count = 0;
    const wchar_t* line = el_wgets(e.el, &count);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &found_mode);
    restore_handlers(old);
    if (line == nullptr) {
        got = count < 0 ? -1 : 0;
        return true;
    }
    screen.len = 0;
    keep_line(e, line, count);
    remember(e, line, count);
    int left = 0;
    e.unshown_pending = ioctl(STDIN_FILENO, FIONREAD, &left) == 0 && left > 0;
    got = deliver(e, buf, cap);
    return true;
}

}  // namespace platform
