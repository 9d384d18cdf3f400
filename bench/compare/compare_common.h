/*
 * What the C programs of the comparison share: reading an input into memory
 * before the clock starts, the clock, the peak resident size, and the one
 * result line that scripts/bench reads:
 *
 *     total=BYTES items=N seconds=S peak_kib=K
 *
 * total is the number of decoded (or encoded) bytes, items the number of
 * messages handled, seconds the time of the work alone, peak_kib the peak
 * resident size of the whole process (VmHWM: unlike getrusage's maximum,
 * which survives exec and so starts at the size of the parent that
 * spawned the program).
 *
 * With COMPARE_CHECK set in the environment a program also reads back what
 * it decoded and prints a second line, normalised=BYTES: the decoded bytes
 * with every CR LF counted as one byte. Python's parser turns the CR LF line
 * ends of text into LF, so only that figure can agree across all three
 * tools; the plain totals of the C programs must agree exactly.
 */
#ifndef QVMIME_BENCH_COMPARE_COMMON_H
#define QVMIME_BENCH_COMPARE_COMMON_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

static inline double compare_now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static inline void compare_fail(const char* what, const char* detail) {
    fprintf(stderr, "%s: %s\n", what, detail);
    exit(2);
}

/* The peak resident size in KiB since the program started. */
static inline long compare_peak_kib(void) {
    char line[256];
    long peak = -1;
    FILE* status = fopen("/proc/self/status", "r");
    if (status != NULL) {
        while (fgets(line, sizeof line, status) != NULL) {
            if (strncmp(line, "VmHWM:", 6) == 0) peak = strtol(line + 6, NULL, 10);
        }
        fclose(status);
    }
    if (peak < 0) {
        struct rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        peak = usage.ru_maxrss;
    }
    return peak;
}

/* Reads a whole file into a new buffer; *size receives its length. */
static inline unsigned char* compare_read_file(const char* path, size_t* size) {
    FILE* file = fopen(path, "rb");
    unsigned char* data;
    long length;
    if (file == NULL) compare_fail("cannot open", path);
    if (fseek(file, 0, SEEK_END) != 0 || (length = ftell(file)) < 0 || fseek(file, 0, SEEK_SET) != 0) {
        compare_fail("cannot measure", path);
    }
    data = (unsigned char*)malloc((size_t)length + 1);
    if (data == NULL) compare_fail("out of memory reading", path);
    if (fread(data, 1, (size_t)length, file) != (size_t)length) compare_fail("cannot read", path);
    fclose(file);
    *size = (size_t)length;
    return data;
}

/* The messages of a container: the concatenated texts and their lengths. */
typedef struct CompareMessages {
    unsigned char* data;
    size_t* lengths;
    size_t count;
} CompareMessages;

/* Reads DATA and its index (one length a line) into memory. */
static inline CompareMessages compare_read_messages(const char* dataPath, const char* indexPath) {
    CompareMessages messages;
    size_t size = 0, sum = 0, room = 64;
    unsigned long length;
    FILE* index = fopen(indexPath, "r");
    messages.data = compare_read_file(dataPath, &size);
    messages.lengths = (size_t*)malloc(room * sizeof(size_t));
    messages.count = 0;
    if (index == NULL || messages.lengths == NULL) compare_fail("cannot read", indexPath);
    while (fscanf(index, "%lu", &length) == 1) {
        if (messages.count == room) {
            room *= 2;
            messages.lengths = (size_t*)realloc(messages.lengths, room * sizeof(size_t));
            if (messages.lengths == NULL) compare_fail("out of memory reading", indexPath);
        }
        messages.lengths[messages.count++] = length;
        sum += length;
    }
    fclose(index);
    if (sum != size) compare_fail("index does not match its data", indexPath);
    return messages;
}

/* The memory copy that stands for the limit: the input's bytes copied once
 * into new memory (its page faults included, as decoding into memory has). */
static inline int compare_memory_copy(const char* path) {
    size_t size = 0;
    unsigned char* source = compare_read_file(path, &size);
    double start = compare_now();
    unsigned char* target = (unsigned char*)malloc(size + 1);
    double seconds;
    if (target == NULL) compare_fail("out of memory copying", path);
    memcpy(target, source, size);
    seconds = compare_now() - start;
    /* The copy must not be optimised away: its last byte decides the exit. */
    printf("total=%zu items=1 seconds=%.6f peak_kib=%ld\n", size, seconds, compare_peak_kib());
    free(source);
    return size > 0 && target[size - 1] == 0xFFu && target[0] == 0xFEu ? 3 : 0;
}

/* Whether this run also reads back and counts what it decoded. */
static inline int compare_checking(void) { return getenv("COMPARE_CHECK") != NULL; }

/* The number of CR LF pairs in data. */
static inline unsigned long long compare_crlf_pairs(const unsigned char* data, size_t size) {
    unsigned long long pairs = 0;
    size_t index;
    for (index = 0; index + 1 < size; ++index) {
        if (data[index] == '\r' && data[index + 1] == '\n') ++pairs;
    }
    return pairs;
}

static inline void compare_report(unsigned long long total, size_t items, double seconds) {
    printf("total=%llu items=%zu seconds=%.6f peak_kib=%ld\n", total, items, seconds, compare_peak_kib());
}

static inline void compare_report_check(unsigned long long normalised) {
    if (compare_checking()) printf("normalised=%llu\n", normalised);
}

#endif
