/* A null-modem cable between two pseudo-terminals, for the Windows tests under
 * wine: each end's device path is linked where wine's COM port mapping points,
 * and every byte written to one end arrives at the other, unchanged.
 *   wine-nullmodem LINK_A LINK_B
 * With --device, there is no second end: a device that records every byte it
 * receives in RECORD and, given REPLY (hexadecimal), answers each 79-byte
 * frame that is not addressed to every station (FFFF) with those bytes:
 *   wine-nullmodem --device LINK RECORD [REPLY]
 * Prints "ready" once the links exist; ends on SIGTERM, SIGINT or SIGHUP and
 * removes the links. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

static volatile sig_atomic_t stopping = 0;
static void on_signal(int sig) { (void)sig; stopping = 1; }

static void catch_stop_signals(void) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);
    sigaction(SIGHUP, &sa, NULL);
}

struct direction {
    int from, to;
    char buffer[65536];
    size_t used;
};

/* A new pseudo-terminal, raw, its slave linked at link. The slave stays open
 * here so the master never sees a hang-up between two opens. */
static int open_linked_pty(const char *link, int *slave) {
    int master;
    char name[256];
    if (openpty(&master, slave, name, NULL, NULL) != 0) {
        perror("openpty");
        return -1;
    }
    struct termios t;
    tcgetattr(*slave, &t);
    cfmakeraw(&t);
    tcsetattr(*slave, TCSANOW, &t);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    unlink(link);
    if (symlink(name, link) != 0) {
        fprintf(stderr, "cannot link %s to %s: %s\n", link, name, strerror(errno));
        return -1;
    }
    return master;
}

static int device_mode(const char *link, const char *recordPath, const char *replyHex);

int main(int argc, char **argv) {
    if (argc >= 4 && argc <= 5 && strcmp(argv[1], "--device") == 0)
        return device_mode(argv[2], argv[3], argc == 5 ? argv[4] : NULL);
    if (argc != 3) {
        fprintf(stderr, "usage: %s LINK_A LINK_B\n       %s --device LINK RECORD [REPLY]\n", argv[0], argv[0]);
        return 2;
    }
    const char *links[2] = {argv[1], argv[2]};
    int master[2], slave[2];
    for (int i = 0; i < 2; ++i)
        if ((master[i] = open_linked_pty(links[i], &slave[i])) < 0) return 1;
    catch_stop_signals();
    printf("ready\n");
    fflush(stdout);

    static struct direction way[2];
    way[0].from = master[0], way[0].to = master[1];
    way[1].from = master[1], way[1].to = master[0];
    while (!stopping) {
        struct pollfd p[4];
        for (int i = 0; i < 2; ++i) {
            p[i].fd = way[i].from;
            p[i].events = way[i].used < sizeof way[i].buffer ? POLLIN : 0;
            p[2 + i].fd = way[i].to;
            p[2 + i].events = way[i].used > 0 ? POLLOUT : 0;
        }
        if (poll(p, 4, 200) < 0) {
            if (errno == EINTR) continue;
            perror("poll");
            break;
        }
        for (int i = 0; i < 2; ++i) {
            struct direction *w = &way[i];
            if (p[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = read(w->from, w->buffer + w->used, sizeof w->buffer - w->used);
                /* That end went away (the device's program ended): stop reading
                 * it, and keep the other end open until told to stop, so a
                 * sender still reads the last answer instead of a hang-up. */
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) w->from = -1;
                if (n > 0) w->used += (size_t)n;
            }
            if (w->used > 0) {
                const ssize_t n = write(w->to, w->buffer, w->used);
                if (n < 0 && errno != EAGAIN && errno != EINTR) w->used = 0; /* nobody to take it */
                if (n > 0) {
                    memmove(w->buffer, w->buffer + n, w->used - (size_t)n);
                    w->used -= (size_t)n;
                }
            }
        }
    }
    unlink(links[0]);
    unlink(links[1]);
    return 0;
}

static int device_mode(const char *link, const char *recordPath, const char *replyHex) {
    unsigned char reply[64];
    size_t replyLength = 0;
    for (const char *h = replyHex; h && h[0] && h[1] && replyLength < sizeof reply; h += 2) {
        unsigned value;
        if (sscanf(h, "%2x", &value) != 1) return 2;
        reply[replyLength++] = (unsigned char)value;
    }
    int slave;
    const int master = open_linked_pty(link, &slave);
    FILE *record = fopen(recordPath, "wb");
    if (master < 0 || !record) return 1;
    catch_stop_signals();
    printf("ready\n");
    fflush(stdout);
    unsigned char frame[79];
    size_t inFrame = 0;
    while (!stopping) {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        unsigned char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) continue;
        fwrite(buffer, 1, (size_t)n, record);
        fflush(record);
        for (ssize_t i = 0; i < n; ++i) {
            frame[inFrame++] = buffer[i];
            if (inFrame < sizeof frame) continue;
            inFrame = 0;
            if (replyLength > 0 && !(frame[1] == 0xFF && frame[2] == 0xFF))
                if (write(master, reply, replyLength) != (ssize_t)replyLength) perror("write");
        }
    }
    unlink(link);
    fclose(record);
    return 0;
}
