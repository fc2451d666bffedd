/* A null-modem cable between two pseudo-terminals, for the Windows tests under
 * wine: each end's device path is linked where wine's COM port mapping points,
 * and every byte written to one end arrives at the other, unchanged.
 *   wine-nullmodem LINK_A LINK_B
 * Prints "ready" once both links exist; ends on SIGTERM, SIGINT or SIGHUP and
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

struct direction {
    int from, to;
    char buffer[65536];
    size_t used;
};

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s LINK_A LINK_B\n", argv[0]);
        return 2;
    }
    int master[2], slave[2];
    for (int i = 0; i < 2; ++i) {
        char name[256];
        if (openpty(&master[i], &slave[i], name, NULL, NULL) != 0) {
            perror("openpty");
            return 1;
        }
        /* Raw until wine applies its own line settings; the slave stays open
         * here so the master never sees a hang-up between two opens. */
        struct termios t;
        tcgetattr(slave[i], &t);
        cfmakeraw(&t);
        tcsetattr(slave[i], TCSANOW, &t);
        fcntl(master[i], F_SETFL, fcntl(master[i], F_GETFL) | O_NONBLOCK);
        unlink(argv[1 + i]);
        if (symlink(name, argv[1 + i]) != 0) {
            fprintf(stderr, "cannot link %s to %s: %s\n", argv[1 + i], name, strerror(errno));
            return 1;
        }
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);
    sigaction(SIGHUP, &sa, NULL);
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
            if (p[i].revents & POLLIN) {
                const ssize_t n = read(w->from, w->buffer + w->used, sizeof w->buffer - w->used);
                if (n > 0) w->used += (size_t)n;
            }
            if (w->used > 0) {
                const ssize_t n = write(w->to, w->buffer, w->used);
                if (n > 0) {
                    memmove(w->buffer, w->buffer + n, w->used - (size_t)n);
                    w->used -= (size_t)n;
                }
            }
        }
    }
    unlink(argv[1]);
    unlink(argv[2]);
    return 0;
}
