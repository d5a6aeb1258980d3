/*
 * Measures a program's resident memory once its first window has shown and
 * it has gone idle: starts it on the X display in DISPLAY, waits for a
 * viewable top-level window of the process (_NET_WM_PID), waits SETTLE ms
 * more, reads VmRSS from /proc/PID/status and ends it (SIGTERM). Runs it
 * RUNS times and prints every figure and the median.
 *
 * For the run whose VmRSS is the median it also prints where the memory
 * is, from /proc/PID/smaps: resident kB per mapped file (summed over its
 * mappings) and for the anonymous mappings (heap, stacks, arenas), each
 * split into private and shared pages, largest first.
 *
 *   cc -O2 -o /tmp/idle-memory tools/idle-memory.c -lxcb
 *   DISPLAY=:N /tmp/idle-memory [-s SETTLE] [-n LINES] RUNS program [arguments...]
 *
 * Use a private display server (Xvfb) with nothing else on it. Figures are
 * kB unless marked MiB.
 */
#define _GNU_SOURCE
#include "window-probe.h"

#include <xcb/xcb.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#define MAX_RUNS 100
#define MAX_AREAS 2048
#define REPORT_SIZE (256 * 1024)

struct area {
    char name[256];
    long rss, private_kb, shared_kb, anonymous, mappings;
};

static long status_kb(pid_t pid, const char* key)
{
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* f = fopen(path, "r");
    long value = -1;
    size_t n = strlen(key);
    while (f && fgets(line, sizeof line, f))
        if (!strncmp(line, key, n) && line[n] == ':')
            value = strtol(line + n + 1, NULL, 10);
    if (f)
        fclose(f);
    return value;
}

static int by_rss(const void* a, const void* b)
{
    const struct area *x = a, *y = b;
    return (y->rss > x->rss) - (y->rss < x->rss);
}

/* Appends the smaps breakdown of pid to report. */
static void breakdown(pid_t pid, char* report, size_t size)
{
    static struct area areas[MAX_AREAS];
    int count = 0;
    char path[64], line[1024];
    snprintf(path, sizeof path, "/proc/%d/smaps", (int)pid);
    FILE* f = fopen(path, "r");
    if (!f)
        return;
    struct area* current = NULL;
    long total = 0, total_anon = 0, total_file = 0, total_private = 0, total_shared = 0;
    while (fgets(line, sizeof line, f)) {
        unsigned long from, to;
        char perms[8], name[512] = "";
        unsigned long long offset;
        unsigned major, minor;
        unsigned long inode;
        if (sscanf(line, "%lx-%lx %7s %llx %x:%x %lu %511[^\n]", &from, &to, perms, &offset, &major, &minor, &inode,
                   name) >= 7) {
            char* n = name;
            while (*n == ' ')
                ++n;
            const char* key = *n ? n : "[anonymous]";
            /* Files by their base name; the heap, stacks and the rest as they are. */
            if (*key == '/')
                key = strrchr(key, '/') + 1;
            current = NULL;
            for (int i = 0; i < count; ++i)
                if (!strcmp(areas[i].name, key))
                    current = &areas[i];
            if (!current && count < MAX_AREAS) {
                current = &areas[count++];
                memset(current, 0, sizeof *current);
                snprintf(current->name, sizeof current->name, "%s", key);
            }
            if (current)
                current->mappings++;
            continue;
        }
        long kb;
        char field[64];
        if (!current || sscanf(line, "%63[^:]: %ld kB", field, &kb) != 2)
            continue;
        if (!strcmp(field, "Rss"))
            current->rss += kb;
        else if (!strcmp(field, "Private_Clean") || !strcmp(field, "Private_Dirty"))
            current->private_kb += kb;
        else if (!strcmp(field, "Shared_Clean") || !strcmp(field, "Shared_Dirty"))
            current->shared_kb += kb;
        else if (!strcmp(field, "Anonymous"))
            current->anonymous += kb;
    }
    fclose(f);
    qsort(areas, (size_t)count, sizeof *areas, by_rss);
    size_t used = strlen(report);
    used += snprintf(report + used, size - used, "%8s %8s %8s %8s %4s  %s\n", "rss", "private", "shared", "anon",
                     "maps", "mapping");
    for (int i = 0; i < count; ++i) {
        const struct area* a = &areas[i];
        total += a->rss;
        total_private += a->private_kb;
        total_shared += a->shared_kb;
        total_anon += a->anonymous;
        total_file += a->rss - a->anonymous;
        if (a->rss > 0 && used < size)
            used += snprintf(report + used, size - used, "%8ld %8ld %8ld %8ld %4ld  %s\n", a->rss, a->private_kb,
                             a->shared_kb, a->anonymous, a->mappings, a->name);
    }
    if (used < size)
        snprintf(report + used, size - used,
                 "total rss %ld kB: anonymous %ld, file-backed %ld; private %ld, shared %ld\n", total, total_anon,
                 total_file, total_private, total_shared);
}

static int compare(const void* a, const void* b)
{
    long x = *(const long*)a, y = *(const long*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv)
{
    int settle = 2000, lines = 40, opt;
    while ((opt = getopt(argc, argv, "+s:n:")) != -1) {
        if (opt == 's')
            settle = atoi(optarg);
        else if (opt == 'n')
            lines = atoi(optarg);
        else
            return 2;
    }
    if (argc - optind < 2) {
        fprintf(stderr, "usage: idle-memory [-s SETTLE] [-n LINES] RUNS program [arguments...]\n");
        return 2;
    }
    int runs = atoi(argv[optind]);
    if (runs < 1 || runs > MAX_RUNS || settle < 0 || settle > 600000)
        return 2;
    char** command = argv + optind + 1;
    xcb_window_t root;
    xcb_atom_t pid_atom;
    xcb_connection_t* c = connect_display(&root, &pid_atom);
    if (!c)
        return 1;
    long rss[MAX_RUNS];
    static char reports[MAX_RUNS][REPORT_SIZE];
    for (int run = 0; run < runs; ++run) {
        double start = now_ms();
        pid_t pid = fork();
        if (pid == 0) {
            execvp(command[0], command);
            _exit(127);
        }
        int shown = 0;
        while (now_ms() - start < 60000) {
            xcb_window_t window;
            if (windows_of(c, root, pid_atom, pid, &window, 1) > 0) {
                shown = 1;
                break;
            }
            if (waitpid(pid, NULL, WNOHANG) == pid)
                break;
            usleep(2000);
        }
        rss[run] = -1;
        reports[run][0] = 0;
        if (shown) {
            usleep((useconds_t)settle * 1000);
            rss[run] = status_kb(pid, "VmRSS");
            snprintf(reports[run], REPORT_SIZE, "VmRSS %ld kB, RssAnon %ld, RssFile %ld, RssShmem %ld, VmHWM %ld, threads %ld\n",
                     rss[run], status_kb(pid, "RssAnon"), status_kb(pid, "RssFile"), status_kb(pid, "RssShmem"),
                     status_kb(pid, "VmHWM"), status_kb(pid, "Threads"));
            breakdown(pid, reports[run], REPORT_SIZE);
        }
        kill(pid, SIGTERM);
        waitpid(pid, NULL, 0);
        printf("run %d: %.1f MiB\n", run + 1, rss[run] / 1024.0);
        fflush(stdout);
        usleep(300000);
    }
    long sorted[MAX_RUNS];
    memcpy(sorted, rss, sizeof(long) * (size_t)runs);
    qsort(sorted, (size_t)runs, sizeof *sorted, compare);
    long median = sorted[runs / 2];
    printf("median of %d: %.1f MiB (%ld kB)\n", runs, median / 1024.0, median);
    for (int run = 0; run < runs; ++run)
        if (rss[run] == median) {
            /* The totals and the largest LINES mappings. */
            char* p = reports[run];
            for (int i = 0; *p && i < lines + 2 && strncmp(p, "total rss", 9) != 0; ++i) {
                char* end = strchr(p, '\n');
                if (!end)
                    break;
                fwrite(p, 1, (size_t)(end - p + 1), stdout);
                p = end + 1;
            }
            const char* totals = strstr(reports[run], "total rss");
            if (totals)
                fputs(totals, stdout);
            break;
        }
    return 0;
}
