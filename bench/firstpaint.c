// Launches a program on the current X display and measures, from outside, how long it takes until
// its window shows text: the time from fork/exec until a top-level window with the given title is
// mapped, and until dark text pixels appear in a strip of that window. About `hold` ms after the
// first paint it reads the program's peak resident memory (VmHWM) and ends it. It knows nothing
// about the program beyond the title and where the strip lies; starting the X server and
// repeating runs are left to the caller (bench/startup.sh).
//
// Usage: firstpaint [-t TITLE] [-s FROM,TO] [-H HOLD_MS] [-T TIMEOUT_MS] -- PROGRAM [ARGS...]
//   -s FROM,TO  the strip spans window rows height-FROM .. height-TO (counted from the bottom, so
//               the menu bar's height does not matter); default: the whole window.
// Prints one line: "map_ms=... first_paint_ms=... vmhwm_kb=... vmrss_kb=... height=..."; exits 0 on
// success and non-zero when the program never painted, died early or the display failed.

#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMinDarkPixels = 10 };

static double NowMs(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static void SleepMs(double ms) {
    struct timespec ts = {(time_t)(ms / 1000), (long)((ms - (time_t)(ms / 1000) * 1000) * 1e6)};
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

static int IgnoreXErrors(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    return 0;  // windows may vanish between the event and our query
}

// The window's title as UTF-8: _NET_WM_NAME, else WM_NAME. The caller frees it with XFree.
static char* WindowTitle(Display* display, Window window) {
    Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format,
                           &count, &after, &data) == Success &&
        data != NULL && type == utf8) {
        return (char*)data;
    }
    if (data != NULL) {
        XFree(data);
    }
    char* name = NULL;
    if (XFetchName(display, window, &name) && name != NULL) {
        return name;
    }
    return NULL;
}

static int TitleMatches(Display* display, Window window, const char* title) {
    if (title == NULL) {
        return 1;
    }
    char* name = WindowTitle(display, window);
    int match = name != NULL && strcmp(name, title) == 0;
    if (name != NULL) {
        XFree(name);
    }
    return match;
}

static double Luminance(unsigned long pixel, const XImage* image) {
    // Scale each channel by its mask so that any TrueColor layout works.
    const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
    const double weights[3] = {0.299, 0.587, 0.114};
    double lum = 0;
    for (int c = 0; c < 3; ++c) {
        unsigned long mask = masks[c];
        if (mask == 0) {
            continue;
        }
        int shift = __builtin_ctzl(mask);
        double value = (double)((pixel & mask) >> shift) / (double)(mask >> shift);
        lum += weights[c] * value * 255.0;
    }
    return lum;
}

// Whether the strip holds text: enough pixels darker than 60% of the strip's most common shade.
// Unpainted areas show the white root (the caller starts Xvfb with -wr), which is never dark.
static int StripHasText(Display* display, Window window, int from_bottom, int to_bottom) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(display, window, &attrs) || attrs.map_state != IsViewable) {
        return 0;
    }
    int top = 0;
    int height = attrs.height;
    if (from_bottom > 0) {
        top = attrs.height - from_bottom;
        height = from_bottom - to_bottom;
        if (top < 0 || height <= 0) {
            return 0;
        }
    }
    XImage* image = XGetImage(display, window, 0, top, attrs.width, height, AllPlanes, ZPixmap);
    if (image == NULL) {
        return 0;
    }
    long histogram[256] = {0};
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            histogram[(int)Luminance(XGetPixel(image, x, y), image)]++;
        }
    }
    int mode = 0;
    for (int i = 1; i < 256; ++i) {
        if (histogram[i] > histogram[mode]) {
            mode = i;
        }
    }
    long dark = 0;
    for (int i = 0; i < 256 && i < mode * 0.6; ++i) {
        dark += histogram[i];
    }
    XDestroyImage(image);
    return dark >= kMinDarkPixels;
}

static long StatusKb(pid_t pid, const char* key) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* file = fopen(path, "r");
    if (file == NULL) {
        return -1;
    }
    char line[256];
    long value = -1;
    size_t key_len = strlen(key);
    while (fgets(line, sizeof line, file) != NULL) {
        if (strncmp(line, key, key_len) == 0 && line[key_len] == ':') {
            value = strtol(line + key_len + 1, NULL, 10);
            break;
        }
    }
    fclose(file);
    return value;
}

// Whether the child has exited; reaps it.
static int ChildGone(pid_t pid) {
    int status;
    return waitpid(pid, &status, WNOHANG) == pid;
}

static void EndChild(pid_t pid) {
    if (ChildGone(pid)) {
        return;
    }
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (ChildGone(pid)) {
            return;
        }
        SleepMs(10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
}

static void Usage(void) {
    fprintf(stderr,
            "usage: firstpaint [-t TITLE] [-s FROM,TO] [-H HOLD_MS] [-T TIMEOUT_MS] -- PROGRAM "
            "[ARGS...]\n");
    exit(2);
}

int main(int argc, char** argv) {
    const char* title = NULL;
    int from_bottom = 0, to_bottom = 0;
    double hold_ms = 1500, timeout_ms = 20000;
    int opt;
    while ((opt = getopt(argc, argv, "+t:s:H:T:")) != -1) {
        switch (opt) {
            case 't':
                title = optarg;
                break;
            case 's':
                if (sscanf(optarg, "%d,%d", &from_bottom, &to_bottom) != 2 ||
                    from_bottom <= to_bottom || to_bottom < 0) {
                    Usage();
                }
                break;
            case 'H':
                hold_ms = atof(optarg);
                break;
            case 'T':
                timeout_ms = atof(optarg);
                break;
            default:
                Usage();
        }
    }
    if (optind >= argc) {
        Usage();
    }

    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "firstpaint: cannot open display %s\n", getenv("DISPLAY"));
        return 1;
    }
    XSetErrorHandler(IgnoreXErrors);
    Window root = DefaultRootWindow(display);
    // Listen before the program starts, so its window's MapNotify cannot slip past.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double start = NowMs();
    pid_t pid = fork();
    if (pid < 0) {
        perror("firstpaint: fork");
        return 1;
    }
    if (pid == 0) {
        close(ConnectionNumber(display));
        execvp(argv[optind], argv + optind);
        perror("firstpaint: exec");
        _exit(127);
    }

    Window window = None;
    double map_ms = -1, paint_ms = -1;
    while (paint_ms < 0) {
        const double elapsed = NowMs() - start;
        if (elapsed > timeout_ms) {
            fprintf(stderr, "firstpaint: no %s within %.0f ms\n",
                    window == None ? "window" : "text", timeout_ms);
            EndChild(pid);
            return 1;
        }
        if (ChildGone(pid)) {
            fprintf(stderr, "firstpaint: the program exited before painting\n");
            return 1;
        }
        if (window == None) {
            // Sleep in poll() until the server says something, but wake now and then to notice a
            // child that died without a window.
            if (XPending(display) == 0) {
                struct pollfd pfd = {ConnectionNumber(display), POLLIN, 0};
                poll(&pfd, 1, 50);
            }
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == MapNotify && window == None &&
                    TitleMatches(display, event.xmap.window, title)) {
                    window = event.xmap.window;
                    map_ms = NowMs() - start;
                }
            }
            if (window == None) {
                continue;
            }
        }
        if (StripHasText(display, window, from_bottom, to_bottom)) {
            paint_ms = NowMs() - start;
            break;
        }
        SleepMs(1);
    }

    SleepMs(hold_ms);
    XWindowAttributes attrs;
    const int height = XGetWindowAttributes(display, window, &attrs) ? attrs.height : -1;
    const long hwm = StatusKb(pid, "VmHWM");
    const long rss = StatusKb(pid, "VmRSS");
    EndChild(pid);
    XCloseDisplay(display);
    if (hwm < 0) {
        fprintf(stderr, "firstpaint: could not read the program's memory (did it exit?)\n");
        return 1;
    }
    printf("map_ms=%.1f first_paint_ms=%.1f vmhwm_kb=%ld vmrss_kb=%ld height=%d\n", map_ms,
           paint_ms, hwm, rss, height);
    return 0;
}
