/* Runs a program and prints its peak resident memory in KiB on standard
 * error ("peak_kib N"), then exits with its exit code. The program is
 * started from this small process, so the peak counted is the program's
 * own and not that of a larger parent copied by fork.
 *
 * usage: peak_memory PROGRAM [ARGUMENTS...]
 */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: peak_memory PROGRAM [ARGUMENTS...]\n");
        return 127;
    }
    pid_t child = fork();
    if (child < 0) return 127;
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) < 0) return 127;
    fprintf(stderr, "peak_kib %ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
